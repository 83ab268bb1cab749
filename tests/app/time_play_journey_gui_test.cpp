// ctest: realtime
// Play by time in the real korvane-player process, as a user meets it: a recorder disk of
// eight channels, each with two consecutive one-minute recordings (the last channel's second
// one five seconds late, a gap), played from the search page's pickers and from a double
// click on a row. Every pane is read from the pictures, whose frames carry their number on
// the disk's common time line (25 a second from the first recording's start), so that the
// panes show whether they play in step, hold, step, change speed, seek across a boundary and
// end with the range.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <algorithm>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kChannels = 8;
constexpr int kMinute = 60 * kJourneyFps;    // frames of one recording
constexpr int kGapFrames = 5 * kJourneyFps;  // the last channel's late start
constexpr int kLastFrame = 2 * kMinute + kGapFrames;

// The panes' numbers, -1 where a pane shows no counter picture; the ninth pane stays empty.
struct Panes {
    std::vector<int> numbers;
    int Playing() const {
        return static_cast<int>(std::count_if(numbers.begin(), numbers.begin() + kChannels,
                                              [](int n) { return n >= 0; }));
    }
    // The spread of the numbers of the panes that show one.
    int Spread() const {
        int low = kLastFrame, high = 0;
        for (int i = 0; i < kChannels; ++i)
            if (numbers[i] >= 0) low = std::min(low, numbers[i]), high = std::max(high, numbers[i]);
        return high - low;
    }
    int Lowest() const {
        int low = kLastFrame;
        for (int i = 0; i < kChannels; ++i)
            if (numbers[i] >= 0) low = std::min(low, numbers[i]);
        return low;
    }
    int Highest() const {
        int high = -1;
        for (int i = 0; i < kChannels; ++i) high = std::max(high, numbers[i]);
        return high;
    }
    std::string Text() const {
        std::string text;
        for (int n : numbers) text += std::to_string(n) + " ";
        return text;
    }
};

class TimePlayJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        // The last recording ends a few seconds before now.
        t0_ = RecorderNow() - 2 * 60 - 5 - 10;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kChannels;
        for (int c = 1; c <= kChannels; ++c) {
            const auto channel = static_cast<std::uint8_t>(c);
            const int late = c == kChannels ? kGapFrames : 0;
            spec.recordings.push_back(CounterRecording(c - 1, channel, t0_, 60, 0, 176, 144));
            spec.recordings.push_back(CounterRecording(
                c - 1, channel, t0_ + 60 + late / kJourneyFps, 60, kMinute + late, 176, 144));
        }
        fixtures::WriteRecorderDisk(disk_.path(), spec);
    }

    // The journey; with `seekBack`, Left after the gap seeks back across the boundary.
    void Journey(bool seekBack);

    std::uint32_t t0_ = 0;
    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

void TimePlayJourney::Journey(bool seekBack) {
    const QString log = folder_.File("prompts.log");
    // The search page's controls where the page shows them.
    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    const QPoint searchButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch);
    const QPoint playByTimeButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime);
    // The ninth row, below the list's header (rows 15 pixels high): sorted by start, the
    // last channel's first recording.
    const QPoint ninthRow(list.left() + 200, list.top() + 32 + 8 * 15);
    XServer x;
    Screen screen;
    // The end picker shows the moment the player started, this or a little later.
    const std::uint32_t started = RecorderNow();
    PlayerProcess player(folder_, InstanceName("time-journey"), 1080,
                         {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path()),
                          "KORVANE_PROMPT_LOG=" + log, "SDL_AUDIODRIVER=dummy"});
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    auto rest = [&] { return RestPointer(window); };
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto control = [&](int id) { return ControlIn(screen.Geometry(window).size(), id); };
    auto clickControl = [&](int id) { return click(control(id).center()); };
    auto video = [&] { return control(kIdVideoArea).adjusted(4, 4, -4, -4); };
    auto panes = [&] { return Panes{ReadPaneCounters(screen.Grab(window, video()), 3)}; };
    // The panes, once every channel that has a recording at the clock shows one.
    Panes now;
    auto allShown = [&](int expected) {
        return WaitUntil(
            [&] {
                now = panes();
                return now.Playing() == expected;
            },
            kPatience);
    };
    // The frames shown per second of wall time over `ms`, from the lowest pane.
    auto pace = [&](int ms) {
        QElapsedTimer clock;
        clock.start();
        int first = -1, last = -1;
        qint64 firstMs = 0, lastMs = 0;
        while (clock.elapsed() < ms || lastMs == firstMs) {
            if (clock.elapsed() > kPatience) return 0.0;
            const Panes seen = panes();
            if (seen.Playing() == 0) continue;
            last = seen.Lowest(), lastMs = clock.elapsed();
            if (first < 0) first = last, firstMs = lastMs;
        }
        return (last - first) * 1000.0 / (lastMs - firstMs);
    };
    // Holds still: the same numbers over 300 ms.
    auto held = [&] {
        Panes before;
        return WaitUntil(
            [&] {
                before = panes();
                QTest::qWait(300);
                now = panes();
                return now.Playing() > 0 && now.numbers == before.numbers;
            },
            kPatience);
    };
    // The new pace counts from a few pictures past a speed change.
    auto movedOn = [&] {
        const int from = panes().Lowest();
        return WaitUntil([&] { return panes().Lowest() > from + 3; }, kPatience);
    };
    // A speed change holds the speed buttons for two seconds, where a click is not taken: as
    // a user does, click again until the speed label shows the change.
    auto speed = [&](int id, int times) {
        for (int n = 0; n < times; ++n)
            if (!ClickUntilChanged(screen, window, control(kIdSpeedLabel), control(id).center(),
                                   kPatience))
                return false;
        return true;
    };

    // A click on the position slider at `second` of a play from the first recordings' start
    // to the end picker (a little past the recordings' end at 125 s), until every pane shows
    // a picture from `least` seconds on.
    auto clickSlider = [&](double second, int least) {
        const QRect slider = control(kIdProgressSlider);
        const double range = started - t0_;
        return click(QPoint(slider.left() + static_cast<int>(slider.width() * second / range),
                            slider.center().y())) &&
               WaitUntil(
                   [&] {
                       now = panes();
                       return now.Playing() == kChannels && now.Lowest() > least * kJourneyFps;
                   },
                   kPatience);
    };

    // Search with the default criteria, then Play by time over the pickers' range: the clock
    // jumps to the first recording, every channel in its pane of a nine-pane grid, in step.
    const QImage emptyList = screen.Grab(window, list);
    ASSERT_TRUE(click(searchButton));
    ASSERT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen.Grab(window, list), emptyList) > 2000; }, kPatience));
    ASSERT_TRUE(click(playByTimeButton));
    ASSERT_TRUE(allShown(kChannels)) << now.Text();
    screen.Save(window, "time-play");
    EXPECT_LT(now.Lowest(), 10 * kJourneyFps) << "from the first recording's start";
    EXPECT_LE(now.Spread(), 3) << now.Text();
    EXPECT_NEAR(pace(2000), kJourneyFps, kJourneyFps * 0.15);
    const QImage pauseLook = screen.Grab(window, control(kIdPlay));

    // Pause: every pane holds the picture due at the frozen clock. Step: each moves one frame.
    ASSERT_TRUE(clickControl(kIdPause));
    ASSERT_TRUE(held()) << now.Text();
    const Panes paused = now;
    EXPECT_LE(paused.Spread(), 1) << paused.Text();
    ASSERT_TRUE(WaitUntil([&] { return panes().numbers == paused.numbers; }, 1000));
    const QImage playLook = screen.Grab(window, control(kIdPlay));
    EXPECT_GT(DifferentPixels(playLook, pauseLook), 0) << "the play button while paused";
    ASSERT_TRUE(clickControl(kIdStep));
    ASSERT_TRUE(WaitUntil([&] { return panes().Lowest() > paused.Lowest(); }, kPatience));
    ASSERT_TRUE(held());
    EXPECT_LE(now.Lowest() - paused.Lowest(), 2) << now.Text() << "after " << paused.Text();
    EXPECT_LE(now.Spread(), 1) << now.Text();

    // Play on; x4 and back to x1 (slower from a fast speed is x1), the panes in step.
    ASSERT_TRUE(clickControl(kIdPlay));
    ASSERT_TRUE(WaitUntil([&] { return panes().Lowest() > paused.Lowest() + 5; }, kPatience));
    const double normal = pace(2000);
    ASSERT_TRUE(speed(kIdFast, 2));
    ASSERT_TRUE(movedOn());
    const double fast = pace(3000);
    EXPECT_NEAR(fast / normal, 4.0, 0.6) << fast << " against " << normal;
    now = panes();
    EXPECT_LE(now.Spread(), 8) << "in step at x4: " << now.Text();
    ASSERT_TRUE(speed(kIdSlow, 1));
    ASSERT_TRUE(movedOn());
    EXPECT_NEAR(pace(2000) / normal, 1.0, 0.2);
    now = panes();
    EXPECT_LE(now.Spread(), 3) << now.Text();

    // A double click on a row plays from its start to the end picker: from the first
    // recordings' start.
    ASSERT_TRUE(click(TabCentre(0)));
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    ASSERT_TRUE(ClickAt(window, ninthRow, 2));
    ASSERT_TRUE(rest());
    const bool fromRow = WaitUntil([&] { return panes().Playing() >= kChannels - 1; }, kPatience);
    screen.Save(window, "time-play-row");
    ASSERT_TRUE(fromRow) << panes().Text();
    // A click on the slider at about 44 s, then at x4 to just before the boundary and at x1
    // over it: the last channel's pane is empty in its gap and plays again when the clock
    // reaches its second recording ...
    ASSERT_TRUE(clickSlider(44, 40)) << "at the click: " << now.Text();
    ASSERT_TRUE(speed(kIdFast, 2));
    ASSERT_TRUE(WaitUntil([&] { return panes().Lowest() > kMinute - 4 * kJourneyFps; }, kPatience));
    ASSERT_TRUE(speed(kIdSlow, 1));
    ASSERT_TRUE(WaitUntil(
        [&] {
            now = panes();
            return now.Lowest() > kMinute + kJourneyFps;
        },
        kPatience))
        << "over the boundary: " << now.Text();
    now = panes();
    screen.Save(window, "time-play-gap");
    if (now.Lowest() < kMinute + kGapFrames - kJourneyFps) {
        EXPECT_EQ(now.Playing(), kChannels - 1) << "the last channel in its gap: " << now.Text();
        EXPECT_EQ(now.numbers[kChannels - 1], -1) << now.Text();
        EXPECT_LE(now.Spread(), 3) << now.Text();
    }
    EXPECT_TRUE(WaitUntil([&] { return panes().Playing() == kChannels; }, kPatience))
        << "the last channel after its gap: " << panes().Text();
    if (seekBack) {
        // ... Left seeks a minute back, across the boundary: all eight in their first recording.
        ASSERT_TRUE(ClickAt(window, video().center()));
        ASSERT_TRUE(rest());
        // The key goes to the window that has the keyboard focus.
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(window)}));
        QElapsedTimer sinceKey;
        sinceKey.start();
        ASSERT_TRUE(Xdotool({"key", "Left"}));
        const bool back = WaitUntil(
            [&] {
                now = panes();
                return now.Playing() == kChannels && now.Highest() < kMinute;
            },
            kPatience);
        const qint64 tookMs = sinceKey.elapsed();
        screen.Save(window, "time-play-back");
        ASSERT_TRUE(back) << now.Text();
        std::printf("every pane back in its first recording %lld ms after the key\n",
                    static_cast<long long>(tookMs));
        // In step again once the clock, held for the panes to get ready, goes on.
        EXPECT_TRUE(WaitUntil(
            [&] {
                now = panes();
                return now.Playing() == kChannels && now.Spread() <= 3;
            },
            3000))
            << now.Text();
        // The journey without the key plays the second recordings to their end at x4; this one
        // goes near the end by a click on the slider.
        EXPECT_TRUE(clickSlider(110, 100)) << "near the end: " << now.Text();
    }

    // x4 to the end of the recordings: the play button comes back.
    ASSERT_TRUE(speed(kIdFast, 2));
    ASSERT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen.Grab(window, control(kIdPlay)), playLook) == 0; },
        2 * 60 * 1000 / 4 + kPatience))
        << "the play button after the end: " << panes().Text();

    // The close ends the player within 5 s.
    const qint64 took = CloseAndTime(x, player, window, kPatience);
    ASSERT_GE(took, 0) << "the window goes";
    EXPECT_LT(took, 5000) << "the close took " << took << " ms";
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_FALSE(player.Crashed());
    EXPECT_TRUE(LogLines(log).isEmpty()) << LogLines(log).join('\n').toStdString();
}

TEST_F(TimePlayJourney, FromThePickersAndARowInStepThroughPauseStepSpeedAGapAndTheEnd) {
    Journey(false);
}

TEST_F(TimePlayJourney, LeftSeeksEveryPaneBackAcrossTheBoundary) {
    Journey(true);
}

}  // namespace
