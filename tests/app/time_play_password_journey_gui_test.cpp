// ctest: realtime
// Play by time of protected recordings in the real korvane-player process: four channels, the
// first and the third protected by a video password, each two recordings of 10 s. While the
// question is open the plain panes play on at x 1 and the protected ones show nothing; after
// the right password every pane shows the clock's moment, none jumps, and the group crosses
// the boundary without a second question. Cancel and the close box stop every pane, and the
// question does not come back. Panes are read from the pictures, whose frames carry their
// number on the disk's time line.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <algorithm>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/sei_builder.h"

using namespace player_test;

namespace {

constexpr int kPatience = 20000;
constexpr int kChannels = 4;
constexpr int kSeconds = 10;  // of each recording
constexpr int kHalf = kSeconds * kJourneyFps;
const bool kProtected[kChannels] = {true, false, true, false};
const char kPassword[] = "4711";

// The centre of a control of the password prompt, in the prompt's own coordinates.
QPoint PromptControl(int x, int y, int width, int height) {
    return QPoint(x + width / 2, y + height / 2);
}

class TimePlayPasswordJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        const std::uint32_t t0 = RecorderNow() - 2 * kSeconds - 10;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kChannels * 2;
        for (int half = 0; half < 2; ++half)
            for (int c = 0; c < kChannels; ++c) {
                fixtures::DiskRecording r =
                    CounterRecording(static_cast<std::uint32_t>(half * kChannels + c),
                                     static_cast<std::uint8_t>(c + 1), t0 + half * kSeconds,
                                     kSeconds, half * kHalf, 176, 144);
                if (kProtected[c])
                    r.spec.videoFilter = [](int, std::vector<std::uint8_t> frame) {
                        return fixtures::ProtectFrame(frame, kPassword);
                    };
                spec.recordings.push_back(r);
            }
        fixtures::WriteRecorderDisk(disk_.path(), spec);
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

TEST_F(TimePlayPasswordJourney, PlainPanesPlayOnWhileAskedAndTheAnswerHoldsForTheWholePlay) {
    const QString log = folder_.File("prompts.log");
    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    const QPoint searchButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch);
    const QPoint playByTimeButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime);
    XServer x;
    Screen screen;
    PlayerProcess player(folder_, InstanceName("password-journey"), 1080,
                         {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path()),
                          "KORVANE_PROMPT_LOG=" + log, "SDL_AUDIODRIVER=dummy"});
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto video = [&] {
        return ControlIn(screen.Geometry(window).size(), kIdVideoArea).adjusted(4, 4, -4, -4);
    };
    auto panes = [&] { return ReadPaneCounters(screen.Grab(window, video()), 2); };
    // The lowest number of the plain panes, -1 while one of them shows none.
    auto plain = [&](const std::vector<int>& n) { return std::min(n[1], n[3]); };
    // The prompt: the player's second window, moved off the panes so that they can be read.
    xcb_window_t prompt = 0;
    int questions = 0;
    auto promptShown = [&] {
        for (xcb_window_t w : x.WindowsOf(player.Pid()))
            if (w != window) return prompt = w, true;
        return false;
    };
    auto ask = [&] {
        if (!WaitUntil(promptShown, kPatience)) return false;
        ++questions;
        return Xdotool({"windowmove", "--sync", QString::number(prompt), "1500", "700"});
    };
    auto clickPrompt = [&](const QPoint& at) { return ClickAt(prompt, at); };
    auto playByTime = [&] {
        return click(TabCentre(0)) &&
               WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience) &&
               click(playByTimeButton);
    };

    const QImage emptyList = screen.Grab(window, list);
    ASSERT_TRUE(click(searchButton));
    ASSERT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen.Grab(window, list), emptyList) > 2000; }, kPatience));
    QElapsedTimer started;
    started.start();
    ASSERT_TRUE(click(playByTimeButton));
    ASSERT_TRUE(ask());
    const qint64 askedAfterMs = started.elapsed();

    // While asked: the plain panes at x 1 from their first picture on, which comes at once,
    // and the protected ones without a picture.
    QElapsedTimer asked;
    asked.start();
    std::vector<int> now;
    ASSERT_TRUE(WaitUntil([&] { return plain(now = panes()) >= 0; }, kPatience));
    const qint64 firstMs = asked.elapsed();
    const int firstPlain = plain(now);
    QTest::qWait(static_cast<int>(std::max<qint64>(3000 - firstMs, 1500)));
    now = panes();
    const qint64 lastMs = asked.elapsed();
    const double askedPace = (plain(now) - firstPlain) * 1000.0 / (lastMs - firstMs);
    screen.Save(window, "password-asked");
    std::printf(
        "asked %lld ms after the click; the plain panes' first picture %lld ms later, "
        "then %.1f pictures a second; at %d after %lld ms\n",
        static_cast<long long>(askedAfterMs), static_cast<long long>(firstMs), askedPace,
        plain(now), static_cast<long long>(lastMs));
    EXPECT_NEAR(askedPace, kJourneyFps, kJourneyFps * 0.15);
    EXPECT_GE(plain(now), 2 * kJourneyFps) << "the plain panes wait for nothing";
    EXPECT_EQ(now[0], -1);
    EXPECT_EQ(now[2], -1);

    // The right password: every pane on the clock's moment, the plain ones without a jump.
    const int plainAtAnswer = plain(panes());
    QElapsedTimer answered;
    answered.start();
    ASSERT_TRUE(clickPrompt(PromptControl(104, 28, 190, 24)));  // the edit
    ASSERT_TRUE(Type(QString::fromLatin1(kPassword)));
    ASSERT_TRUE(clickPrompt(PromptControl(60, 80, 84, 28)));  // OK
    ASSERT_TRUE(WaitUntil([&] { return x.WindowsOf(player.Pid()).size() == 1; }, kPatience));
    ASSERT_TRUE(WaitUntil(
        [&] {
            now = panes();
            return *std::min_element(now.begin(), now.end()) >= 0;
        },
        kPatience));
    QTest::qWait(1000);
    now = panes();
    const int expected = plainAtAnswer + static_cast<int>(answered.elapsed() * kJourneyFps / 1000);
    const auto [low, high] = std::minmax_element(now.begin(), now.end());
    screen.Save(window, "password-answered");
    std::printf("after the answer: panes %d %d %d %d, %d apart, %d expected\n", now[0], now[1],
                now[2], now[3], *high - *low, expected);
    EXPECT_LE(*high - *low, 2);
    EXPECT_NEAR(*low, expected, kJourneyFps / 2) << "no pane jumps";

    // Over the boundary into the next recordings with no second question.
    bool askedAgain = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            askedAgain = askedAgain || promptShown();
            now = panes();
            return *std::min_element(now.begin(), now.end()) > kHalf + kJourneyFps;
        },
        kPatience + kSeconds * 1000));
    EXPECT_FALSE(askedAgain);
    const auto [low2, high2] = std::minmax_element(now.begin(), now.end());
    EXPECT_LE(*high2 - *low2, 2);

    // Cancel, then the close box: every pane stops and the question does not come back.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "cancel");
        ASSERT_TRUE(playByTime());
        ASSERT_TRUE(ask());
        ASSERT_TRUE(WaitUntil([&] { return plain(panes()) >= 0; }, kPatience));
        if (closeBox) {
            x.Close(prompt);
        } else {
            ASSERT_TRUE(clickPrompt(PromptControl(166, 80, 84, 28)));  // Cancel
        }
        ASSERT_TRUE(WaitUntil([&] { return x.WindowsOf(player.Pid()).size() == 1; }, kPatience));
        // Once a picture already on its way has landed, nothing moves for two seconds.
        std::vector<int> stopped;
        ASSERT_TRUE(WaitUntil([&] { return HoldsFor(panes, stopped, 300); }, kPatience));
        QTest::qWait(2000);
        EXPECT_EQ(panes(), stopped) << "every pane stands";
        EXPECT_EQ(x.WindowsOf(player.Pid()).size(), 1u) << "no second question";
    }
    EXPECT_EQ(questions, 3);

    const qint64 took = CloseAndTime(x, player, window, kPatience);
    ASSERT_GE(took, 0);
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_FALSE(player.Crashed());
    EXPECT_TRUE(LogLines(log).isEmpty()) << LogLines(log).join('\n').toStdString();
}

}  // namespace
