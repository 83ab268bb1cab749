// ctest: realtime
// The speed commands against real workers playing a fixture recording in pane 0: the fast,
// slow and normal buttons, the hot keys and the wheel reach x 1/32 and x 32, and every return
// to x 1 brings sound and picture back together at the pane's own position.
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <map>

#include "playback/grid/video_grid.h"
#include "shell/lang_text.h"
#include "tests/playback/panel/player_panel_fixture.h"

namespace {

RecordingEntry LongRecording() {
    playtest::RecordingShape shape;
    shape.width = 176;
    shape.height = 144;
    shape.seconds = 240;  // long enough not to end at x 32 while the commands run
    shape.gps = false;
    return playtest::MakeRecording("speed_play_rec.qbv", shape);
}

class SpeedPlay : public PlayerPanelTest {
  protected:
    void Click(int id) { QTest::mouseClick(Panel()->Button(id), Qt::LeftButton); }
    void HotKey(Qt::Key key) { QTest::keyClick(dlg_->windowHandle(), key); }
    // A wheel turn on the panel (button 4 of a mouse, away from the user, is a positive turn).
    // Sent to the panel itself: a turn over the grid reaches it only when it comes from the
    // window system, and the real pointer is shared with the other tests on the screen.
    void Wheel(int delta) {
        const QPointF at(Panel()->width() / 2.0, Panel()->height() / 2.0);
        QWheelEvent event(at, Panel()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Panel(), &event);
        EXPECT_TRUE(event.isAccepted());
    }
};

TEST_F(SpeedPlay, ButtonsWithNoPanePlayingHoldButChangeNothing) {
    dlg_->OnTabPlayback();
    ASSERT_NE(Panel(), nullptr);
    SetSpeedHoldMs(300);
    const QString label = SpeedLabel();
    for (int id : {kIdFast, kIdSlow, kIdNormal}) {
        SCOPED_TRACE(id);
        Click(id);
        EXPECT_FALSE(g_speedReady) << "the command is queued and held";
        Click(kIdFast);  // within the hold: dropped
        EXPECT_EQ(SettledSpeedLabel(), label);
        EXPECT_EQ(Pane0().speedExponent, 0);
    }
}

TEST_F(SpeedPlay, ButtonsHotKeysAndWheelReachBothEndsAndComeBackAtThePanesPosition) {
    const RecordingEntry recording = LongRecording();
    ASSERT_NO_FATAL_FAILURE(OpenAndPlay(recording, 2000));
    ASSERT_TRUE(dlg_->HotKeysRegistered());
    // A slider that is off the pane's position, as it is by up to one 600 ms tick (19 s at
    // x 32): frozen far ahead, so a return that used it would seek there.
    for (QTimer* timer : Panel()->findChildren<QTimer*>()) timer->stop();
    constexpr int kSliderMs = 200000;
    Panel()->ProgressSlider()->setValue(kSliderMs);

    const auto click = [this](int id) { return [this, id] { Click(id); }; };
    const auto key = [this](Qt::Key k) { return [this, k] { HotKey(k); }; };
    const auto wheel = [this](int delta) { return [this, delta] { Wheel(delta); }; };
    const std::function<void()> away = wheel(120), towards = wheel(-120);
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* label;
        int exponent;
    };
    const std::vector<Step> steps = {
        {"fast", click(kIdFast), "x 2", 1},
        {"fast", click(kIdFast), "x 4", 2},
        {"fast", click(kIdFast), "x 8", 3},
        {"fast", click(kIdFast), "x 16", 4},
        {"fast", click(kIdFast), "x 32", 5},
        {"fast from x 32 wraps", click(kIdFast), "x 1", 0},
        {"slow", click(kIdSlow), "x 1/2", -1},
        {"slow", click(kIdSlow), "x 1/4", -2},
        {"slow", click(kIdSlow), "x 1/8", -3},
        {"slow", click(kIdSlow), "x 1/16", -4},
        {"slow", click(kIdSlow), "x 1/32", -5},
        {"slow from x 1/32 wraps", click(kIdSlow), "x 1", 0},
        {"slow", click(kIdSlow), "x 1/2", -1},
        {"slow", click(kIdSlow), "x 1/4", -2},
        {"fast button from x 1/4", click(kIdFast), "x 1", 0},
        {"wheel away", away, "x 2", 1},
        {"wheel away", away, "x 4", 2},
        {"wheel away", away, "x 8", 3},
        {"wheel away", away, "x 16", 4},
        {"wheel away", away, "x 32", 5},
        {"wheel towards from x 32", towards, "x 16", 4},
        {"normal button", click(kIdNormal), "x 1", 0},
        {"wheel towards", towards, "x 1/2", -1},
        {"wheel towards", towards, "x 1/4", -2},
        {"wheel away from x 1/4", away, "x 1/2", -1},
        {"wheel away from x 1/2", away, "x 1", 0},
        {"wheel towards", towards, "x 1/2", -1},
        {"wheel towards", towards, "x 1/4", -2},
        {"wheel towards", towards, "x 1/8", -3},
        {"wheel towards", towards, "x 1/16", -4},
        {"wheel towards", towards, "x 1/32", -5},
        {"Down", key(Qt::Key_Down), "x 1", 0},
        {"Right", key(Qt::Key_Right), "x 16", 4},
        {"Right at x 16", key(Qt::Key_Right), "x 16", 4},
        {"normal button at x 16", click(kIdNormal), "x 1", 0},
    };
    const DWORD start = recording.result.start;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.what) + " -> " + step.label);
        const std::uint32_t before = Pane0().position;
        step.act();
        EXPECT_EQ(SettledSpeedLabel(), step.label);
        EXPECT_EQ(Pane0().speedExponent, step.exponent);
        ASSERT_TRUE(Pane0().HasVideoWorker()) << "the recording still plays";
        // The tooltips at both ends and at x 1.
        const std::map<int, std::pair<const char*, const char*>> tips = {
            {5, {"BtFast32", "BtSlow"}}, {0, {"BtFast", "BtSlow"}}, {-5, {"BtFast", "BtSlow32"}}};
        if (const auto tip = tips.find(step.exponent); tip != tips.end()) {
            EXPECT_EQ(Panel()->Button(kIdFast)->toolTip(), GetLangText(tip->second.first));
            EXPECT_EQ(Panel()->Button(kIdSlow)->toolTip(), GetLangText(tip->second.second));
        }
        if (step.exponent != 0) {
            EXPECT_EQ(Pane0().audioHold, 1) << "silent at other speeds";
            continue;
        }
        // Back at x 1: both workers asked to seek to where the pane itself was.
        EXPECT_EQ(Pane0().audioHold, 0);
        const std::uint32_t after = Pane0().position;
        const std::uint32_t target = Pane0().seekTarget - start;
        EXPECT_GE(target, before / 1000);
        EXPECT_LE(target, after / 1000 + 1) << "not the slider's " << kSliderMs / 1000 << " s";
    }
    EXPECT_EQ(Panel()->ProgressSlider()->value(), kSliderMs);
}

TEST_F(SpeedPlay, RightWithinTheHoldLeavesX8AndTheLabel) {
    ASSERT_NO_FATAL_FAILURE(OpenAndPlay(LongRecording()));
    SetSpeedHoldMs(60000);  // ended below by the thread's end, which cuts the hold
    QTest::keyClick(dlg_->windowHandle(), Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([] { return SpeedLabel() == "x 16"; }, kStepPatienceMs));
    EXPECT_EQ(Pane0().speedExponent, 4);
    ASSERT_FALSE(g_speedReady);
    QTest::keyClick(dlg_->windowHandle(), Qt::Key_Right);
    // The key is taken as it is delivered: dropped, it is not queued for the thread's next
    // pass, and nothing it posted is left to apply.
    EXPECT_FALSE(SpeedCommandQueued()) << "the faster command dropped, not queued";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Pane0().speedExponent, 3) << "x 8, the faster command dropped";
    EXPECT_EQ(SpeedLabel(), "x 16");
    EXPECT_EQ(Pane0().audioHold, 1);
    ASSERT_TRUE(EndSpeedThread());
    SetSpeedHoldMs(kTestSpeedHoldMs);
    QTest::keyClick(dlg_->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(SettledSpeedLabel(), "x 1");
    EXPECT_EQ(Pane0().speedExponent, 0);
}

TEST_F(SpeedPlay, LeftGoesBackAMinuteFromTheSliderAndPlaysAtX1) {
    const RecordingEntry recording = LongRecording();
    ASSERT_NO_FATAL_FAILURE(OpenAndPlay(recording));
    QTest::mouseClick(Panel()->Button(kIdFast), Qt::LeftButton);
    ASSERT_EQ(SettledSpeedLabel(), "x 2");
    for (QTimer* timer : Panel()->findChildren<QTimer*>()) timer->stop();
    struct Case {
        int sliderMs;
        std::uint32_t backToMs;
    };
    // 90.5 s back a minute; 40 s back to the recording's start.
    for (const Case& c : {Case{90500, 30500}, Case{40000, 0}}) {
        SCOPED_TRACE(c.sliderMs);
        Panel()->ProgressSlider()->setValue(c.sliderMs);
        QTest::keyClick(dlg_->windowHandle(), Qt::Key_Left);
        EXPECT_EQ(Pane0().seekTarget, recording.result.start + c.backToMs / 1000);
        EXPECT_EQ(SettledSpeedLabel(), "x 1");
        EXPECT_EQ(Pane0().speedExponent, 0);
        ASSERT_TRUE(QTest::qWaitFor([&c] { return Pane0().position >= c.backToMs + 500; },
                                    kStepPatienceMs));
        EXPECT_LT(Pane0().position, c.backToMs + 20000) << "played on from a minute back";
    }
}

}  // namespace
