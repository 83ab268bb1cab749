// The player panel's commands while play by time runs, against a stand-in of its link that
// counts what the panel asks of it: every start by file ends play by time first, after which
// the commands act on the file, and a Cancel of the file's choice leaves it as it was; a new play
// by time starts at "x 1" whatever the label showed; hiding the cut-mark strip drops its marks.
#include "platform/window_messages.h"
#include "playback/panel/cut_slider_ctrl.h"
#include "playback/panel/time_play_link.h"
#include "shell/private_messages.h"
#include "tests/playback/panel/player_panel_fixture.h"

namespace {

// What the panel asked of the stand-in; written and read by the UI thread.
struct Asked {
    bool running = true, paused = false;
    int stops = 0, pauses = 0, plays = 0;
    int exponent = 0;
} g_asked;

constexpr std::uint32_t kFrom = 1700000000;

class TimePlayCommands : public PlayerPanelTest {
  protected:
    void SetUp() override {
        PlayerPanelTest::SetUp();
        g_asked = Asked{};
        link_.running = [] { return g_asked.running; };
        link_.stop = [] {
            ++g_asked.stops;
            g_asked.running = false;
        };
        link_.pause = [] {
            ++g_asked.pauses;
            g_asked.paused = true;
        };
        link_.paused = [] { return g_asked.paused; };
        link_.play = [] {
            ++g_asked.plays;
            g_asked.paused = false;
        };
        link_.step = [] {};
        link_.exponent = [] { return g_asked.exponent; };
        link_.setExponent = [](int e) { g_asked.exponent = e; };
        link_.clockSeconds = [] { return kFrom + 10; };
        link_.clockMs = [] { return std::int64_t{kFrom + 10} * 1000; };
        link_.seek = [](std::uint32_t) {};
        link_.window = [](std::uint32_t* f, std::uint32_t* t) {
            *f = kFrom;
            *t = kFrom + 180;
        };
        SetTimePlayLink(&link_);
    }
    void TearDown() override {
        SetTimePlayLink(nullptr);
        PlayerPanelTest::TearDown();
    }
    void Click(int id) { QTest::mouseClick(Panel()->Button(id), Qt::LeftButton); }

    TimePlayLink link_;
};

RecordingEntry Recording() {
    playtest::RecordingShape shape;
    shape.width = 176;
    shape.height = 144;
    shape.seconds = 30;
    shape.gps = false;
    return playtest::MakeRecording("time_play_commands.qbv", shape);
}

TEST_F(TimePlayCommands, EveryStartByFileEndsPlayByTimeAndTheCommandsThenActOnTheFile) {
    const RecordingEntry recording = Recording();
    // Open file: play by time stands while the file is chosen, then ends; the file plays.
    ASSERT_NO_FATAL_FAILURE(OpenAndPlay(recording));
    EXPECT_EQ(g_asked.pauses, 1);
    EXPECT_EQ(g_asked.stops, 1);
    Click(kIdPause);
    EXPECT_EQ(Pane0().playState, kPlayPaused) << "Pause holds the file";
    Click(kIdPlay);
    EXPECT_EQ(Pane0().playState, kPlayPlaying);
    EXPECT_EQ(g_asked.pauses, 1);
    EXPECT_EQ(g_asked.plays, 0);

    // A recording played by file from a page, and a stop of every window, end it too.
    for (int start = 0; start < 2; ++start) {
        g_asked.running = true;
        const int stops = g_asked.stops;
        if (start == 0) {
            RecordingEntry copy = recording;
            platform::SendMessage(Panel(), WM_PLAY_RECORDING, reinterpret_cast<WPARAM>(&copy), 0);
        } else {
            Panel()->StopWindows(0);
        }
        EXPECT_EQ(g_asked.stops, stops + 1) << "start " << start;
    }

    // Cancel in the open dialog while play by time runs: it goes on; paused, it stays paused.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        g_asked.running = true;
        g_asked.paused = paused;
        openPath_.clear();
        const int stops = g_asked.stops, plays = g_asked.plays;
        Click(kIdOpen);
        EXPECT_EQ(g_asked.stops, stops);
        EXPECT_EQ(g_asked.plays, plays + (paused ? 0 : 1));
    }
}

TEST_F(TimePlayCommands, ANewPlayByTimeStartsAtX1AndAHiddenStripKeepsNoMarks) {
    dlg_->OnTabPlayback();
    ASSERT_NE(Panel(), nullptr);
    for (int n = 0; n < 2; ++n) {
        Click(kIdFast);
        SettledSpeedLabel();
    }
    ASSERT_EQ(SpeedLabel(), QStringLiteral("x 4"));
    ASSERT_EQ(g_asked.exponent, 2);
    platform::SendMessage(Panel(), WM_PLAY_STARTED, 0, 0);
    EXPECT_EQ(SpeedLabel(), QStringLiteral("x 1"));
    // The slider spans the window at once, the thumb at the clock.
    EXPECT_EQ(Panel()->ProgressSlider()->minimum(), static_cast<int>(kFrom));
    EXPECT_EQ(Panel()->ProgressSlider()->maximum(), static_cast<int>(kFrom + 180));
    EXPECT_EQ(Panel()->ProgressSlider()->value(), static_cast<int>(kFrom + 10));

    CCutSliderCtrl* strip = Panel()->CutSlider();
    Click(kIdCut);
    ASSERT_TRUE(strip->isVisible());
    strip->OnAddCutPoint();
    ASSERT_NE(strip->GetItemTime(1), 0u);
    Click(kIdCut);
    EXPECT_FALSE(strip->isVisible());
    Click(kIdCut);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->GetItemTime(1), 0u) << "the mark went with the hidden strip";
    EXPECT_FALSE(strip->Item(CCutSliderCtrl::kIdBegin)->visible);
}

}  // namespace
