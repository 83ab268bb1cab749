// ctest: realtime
// Slider clicks in play by time in the real korvane-player, read from the pictures, whose
// frames carry their moment on the disk's time line: a click back into a gap of every channel
// jumps the gap at once, as one forward does, a click back into a gap of one channel empties
// its pane, and neither leaves a picture from before the click on screen; a click near the end
// of an hour's recordings ends play with every pane at the recordings' end.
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
// A click has every pane at the clock's moment this soon: the panes' workers start afresh
// in well under a second, and a pane left with its picture waits for the clock for 15 s and
// more.
constexpr int kAfterClickMs = 10000;

std::string Text(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) text += std::to_string(n) + " ";
    return text;
}

// The player on one disk, the search page's Play by time pressed, with the helpers the
// journeys read the panes and click the slider with.
class SeekJourney {
  public:
    SeekJourney(PlayerFolder& folder, const std::string& disk, const char* name)
        : log_(folder.File("prompts.log")),
          player_(folder, InstanceName(name), 1080,
                  {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk),
                   "KORVANE_PROMPT_LOG=" + log_, "SDL_AUDIODRIVER=dummy"}) {}

    bool PlayByTime() {
        const std::optional<xcb_window_t> found = player_.WaitForWindow(x_);
        if (!found) return false;
        window_ = *found;
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        if (!WaitUntil([&] { return screen_.LitPixels(window_, list) > 1000; }, kPatience))
            return false;
        const QImage emptyList = screen_.Grab(window_, list);
        if (!ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch))) return false;
        if (!WaitUntil(
                [&] { return DifferentPixels(screen_.Grab(window_, list), emptyList) > 1000; },
                kPatience))
            return false;
        return ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime));
    }
    // Play by time again over the search's results.
    bool PlayAgain() {
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        return ClickAndRest(window_, TabCentre(0)) &&
               WaitUntil([&] { return screen_.LitPixels(window_, list) > 1000; }, kPatience) &&
               ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime));
    }

    QRect Control(int id) { return ControlIn(screen_.Geometry(window_).size(), id); }
    std::vector<int> Panes() {
        return ReadPaneCounters(screen_.Grab(window_, Control(kIdVideoArea).adjusted(4, 4, -4, -4)),
                                2);
    }
    // A click at `fraction` of the slider's width.
    bool ClickSlider(double fraction) {
        const QRect slider = Control(kIdProgressSlider);
        return ClickAndRest(window_,
                            QPoint(slider.left() + static_cast<int>(slider.width() * fraction),
                                   slider.center().y()));
    }
    // Waits until the panes read as `wanted` says; false (with the last reading in `seen`)
    // after `ms`.
    template <typename Wanted>
    bool PanesUntil(Wanted wanted, int ms, std::vector<int>* seen) {
        return WaitUntil(
            [&] {
                *seen = Panes();
                return wanted(*seen);
            },
            ms);
    }
    void Save(const QString& name) { screen_.Save(window_, name); }

    void Close() {
        const qint64 took = CloseAndTime(x_, player_, window_, kPatience);
        ASSERT_GE(took, 0) << "the window goes";
        ASSERT_TRUE(player_.WaitForExit(kPatience));
        EXPECT_FALSE(player_.Crashed());
        EXPECT_TRUE(LogLines(log_).isEmpty()) << LogLines(log_).join('\n').toStdString();
    }

  private:
    QString log_;
    XServer x_;
    Screen screen_;
    PlayerProcess player_;
    xcb_window_t window_ = 0;
};

// Four channels over two minutes: every channel idle from 30 to 60 s, channel 3 also from 75
// to 100 s; frame numbers count 25 a second from the first recording's start.
class TimePlaySeekBackJourney : public ::testing::Test {
  protected:
    static constexpr int kChannels = 4;
    static constexpr int kSeconds = 120;

    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        const std::uint32_t t0 = RecorderNow() - kSeconds - 10;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kChannels;
        for (int c = 1; c <= kChannels; ++c) {
            std::vector<std::pair<int, int>> spans = {{0, 30}, {60, 120}};
            if (c == 3) spans = {{0, 30}, {60, 75}, {100, 120}};
            for (const auto& [from, to] : spans)
                spec.recordings.push_back(CounterRecording(
                    static_cast<std::uint32_t>(c - 1), static_cast<std::uint8_t>(c),
                    t0 + static_cast<std::uint32_t>(from), to - from, from * kJourneyFps, 176,
                    144));
        }
        fixtures::WriteRecorderDisk(disk_.path(), spec);
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

TEST_F(TimePlaySeekBackJourney, AClickBackIntoAGapShowsEveryPaneAtTheClock) {
    SeekJourney journey(folder_, disk_.path(), "time-seek-back");
    ASSERT_TRUE(journey.PlayByTime());
    std::vector<int> seen;
    auto near = [](int n, int second) {
        // A click lands within 2 % of the slider's width (its groove is a little narrower).
        return std::abs(n - second * kJourneyFps) <= 4 * kJourneyFps;
    };
    ASSERT_TRUE(journey.PanesUntil(
        [&](const std::vector<int>& p) {
            return std::all_of(p.begin(), p.end(), [](int n) { return n >= 0; });
        },
        kPatience, &seen))
        << Text(seen);

    // Forward to 110 s: every channel plays.
    ASSERT_TRUE(journey.ClickSlider(110.0 / kSeconds));
    ASSERT_TRUE(journey.PanesUntil(
        [&](const std::vector<int>& p) {
            return std::all_of(p.begin(), p.end(), [&](int n) { return near(n, 110); });
        },
        kPatience, &seen))
        << Text(seen);
    std::printf("at 110 s: %s\n", Text(seen).c_str());

    struct Case {
        double second;  // where the click lands
        int shown[4];   // the second each pane shows at once; -1: none
    };
    // Back into channel 3's gap: its pane empties, the others at the clock. Back into the
    // gap of every channel: the clock jumps to its end, every pane there.
    const Case cases[] = {{82, {82, 82, -1, 82}}, {40, {60, 60, 60, 60}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        QElapsedTimer sinceClick;
        sinceClick.start();
        ASSERT_TRUE(journey.ClickSlider(c.second / kSeconds));
        const bool atClock = journey.PanesUntil(
            [&](const std::vector<int>& p) {
                for (int pane = 0; pane < kChannels; ++pane)
                    if (c.shown[pane] < 0 ? p[pane] != -1 : !near(p[pane], c.shown[pane]))
                        return false;
                return true;
            },
            kAfterClickMs, &seen);
        std::printf("a click at %.0f s: %s after %lld ms\n", c.second, Text(seen).c_str(),
                    static_cast<long long>(sinceClick.elapsed()));
        journey.Save(QString("time-seek-back-%1").arg(c.second));
        EXPECT_TRUE(atClock) << Text(seen);
        // And play goes on from there, in step.
        const int from = *std::max_element(seen.begin(), seen.end());
        EXPECT_TRUE(journey.PanesUntil(
            [&](const std::vector<int>& p) {
                int low = 1 << 20, high = -1;
                for (int pane = 0; pane < kChannels; ++pane)
                    if (c.shown[pane] >= 0)
                        low = std::min(low, p[pane]), high = std::max(high, p[pane]);
                return low > from + 5 && high - low <= 3;
            },
            kPatience, &seen))
            << Text(seen);
    }
    journey.Close();
}

// Two channels of one long recording each, 400 s at ten pictures a second (frame n shows
// n), key frames 10 s apart, so that a pane takes a while to decode its way to a moment.
class TimePlayLongJourney : public ::testing::Test {
  protected:
    static constexpr int kSeconds = 400;
    static constexpr int kFps = 10;

    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(2));
        const std::uint32_t t0 = RecorderNow() - kSeconds - 10;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = 2;
        for (std::uint8_t c = 1; c <= 2; ++c) {
            fixtures::DiskRecording r = CounterRecording(c - 1, c, t0, 1, 0, 176, 144);
            r.spec.fps = kFps;
            r.spec.keyInterval = 10 * kFps;
            r.spec.videoFrames = kSeconds * kFps;
            fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726,
                                        kSeconds * kJourneyFps);
            spec.recordings.push_back(r);
        }
        fixtures::WriteRecorderDisk(disk_.path(), spec);
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

TEST_F(TimePlayLongJourney, AClickNearTheEndEndsWithEveryPaneAtTheEnd) {
    SeekJourney journey(folder_, disk_.path(), "time-seek-long");
    ASSERT_TRUE(journey.PlayByTime());
    std::vector<int> seen;
    auto both = [&](int from, int to) {
        return [from, to](const std::vector<int>& p) {
            return p[0] >= from && p[0] <= to && p[1] >= from && p[1] <= to;
        };
    };
    ASSERT_TRUE(journey.PanesUntil(both(0, 5 * kFps), kPatience, &seen)) << Text(seen);
    for (double fraction : {0.5, 0.75, 0.9}) {
        SCOPED_TRACE(fraction);
        const int at = static_cast<int>(kSeconds * kFps * fraction);
        ASSERT_TRUE(journey.ClickSlider(fraction));
        // The slider's groove is a little narrower than the control: a click lands within 2 %.
        ASSERT_TRUE(journey.PanesUntil(both(at - kSeconds * kFps / 50, at + kSeconds * kFps / 50),
                                       kPatience, &seen))
            << Text(seen);
        std::printf("a click at %.1f %%: %s\n", fraction * 100, Text(seen).c_str());
        ASSERT_TRUE(journey.ClickSlider(0.999));
        // Play ends at the recordings' end: both panes end on their last pictures and hold them.
        const auto last = both(kSeconds * kFps - 2, kSeconds * kFps - 1);
        const bool atEnd = journey.PanesUntil(last, kPatience, &seen) &&
                           WaitUntilSteady([&] { return journey.Panes(); }, seen, 1000, kPatience);
        std::printf("then at 99.9 %%: %s\n", Text(seen).c_str());
        journey.Save(QString("time-seek-long-%1").arg(fraction));
        EXPECT_TRUE(atEnd && last(seen)) << Text(seen);
        if (fraction < 0.9) {
            ASSERT_TRUE(journey.PlayAgain());
            ASSERT_TRUE(journey.PanesUntil(both(0, 5 * kFps), kPatience, &seen)) << Text(seen);
        }
    }
    journey.Close();
}

}  // namespace
