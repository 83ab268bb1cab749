// ctest: realtime
// Slider clicks in play by time in the real korvane-player, read from the pictures, whose
// frames carry their moment on the disk's time line: a click back into a gap of every channel
// jumps the gap at once, as one forward does; a click back into a gap of one channel empties
// its pane at once; neither leaves a picture from before the click on screen.
#include "tests/app/time_play_session.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
// A click has every pane at the clock's moment this soon: the panes' workers start afresh
// in well under a second, and a pane left with its picture waits for the clock for 15 s and
// more.
constexpr int kAfterClickMs = 10000;
// A click back into one channel's gap has the other panes at the clock's moment this soon:
// their workers start afresh in well under a second; a pane whose former worker outlived its
// stop takes 5 s and more.
constexpr int kAfterGapClickMs = 4000;

// Four channels over two minutes: every channel idle from 30 to 60 s, channel 3 also from 75
// to 100 s; frame numbers count 25 a second from the first recording's start.
class TimePlaySeekBackJourney : public ::testing::Test {
  protected:
    static constexpr int kChannels = 4;
    static constexpr int kSeconds = 120;

    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        WriteSpanDisk(disk_.path(), kChannels, kSeconds, [](int c) {
            return c == 3 ? std::vector<std::pair<int, int>>{{0, 30}, {60, 75}, {100, 120}}
                          : std::vector<std::pair<int, int>>{{0, 30}, {60, 120}};
        });
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

TEST_F(TimePlaySeekBackJourney, AClickBackIntoAGapShowsEveryPaneAtTheClock) {
    TimePlaySession journey(folder_, disk_.path(), "time-seek-back");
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
        << NumbersText(seen);

    // Forward to 110 s: every channel plays.
    ASSERT_TRUE(journey.ClickSlider(110.0 / kSeconds));
    ASSERT_TRUE(journey.PanesUntil(
        [&](const std::vector<int>& p) {
            return std::all_of(p.begin(), p.end(), [&](int n) { return near(n, 110); });
        },
        kPatience, &seen))
        << NumbersText(seen);
    std::printf("at 110 s: %s\n", NumbersText(seen).c_str());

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
        std::printf("a click at %.0f s: %s after %lld ms\n", c.second, NumbersText(seen).c_str(),
                    static_cast<long long>(sinceClick.elapsed()));
        journey.Save(QString("time-seek-back-%1").arg(c.second));
        EXPECT_TRUE(atClock) << NumbersText(seen);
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
            << NumbersText(seen);
    }
    journey.Close();
}

// Four channels over 175 s, channel 3 without a recording from 60 to 120 s; the others in
// recordings of a minute (each pane changes recording at the click) or in one recording each
// (they seek within it).
class TimePlayOneGapJourney : public ::testing::TestWithParam<bool> {
  protected:
    static constexpr int kChannels = 4;
    static constexpr int kSeconds = 175;

    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        const bool minutes = GetParam();
        WriteSpanDisk(disk_.path(), kChannels, kSeconds, [minutes](int c) {
            using Spans = std::vector<std::pair<int, int>>;
            if (c == 3) return Spans{{0, 60}, {120, kSeconds}};
            return minutes ? Spans{{0, 60}, {60, 120}, {120, kSeconds}} : Spans{{0, kSeconds}};
        });
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

// From 150 s back to 90 s, in channel 3's gap: as soon as the panes with a recording show the
// clock's moment, pane 3 is empty; and they show it within moments of the click, the selected
// pane too (it is the one heard).
TEST_P(TimePlayOneGapJourney, AClickBackIntoOneChannelsGapEmptiesItsPaneAtOnce) {
    TimePlaySession journey(folder_, disk_.path(), "time-seek-one-gap");
    ASSERT_TRUE(journey.PlayByTime());
    std::vector<int> seen;
    auto near = [](int n, int second) {
        return std::abs(n - second * kJourneyFps) <= 4 * kJourneyFps;
    };
    ASSERT_TRUE(journey.PanesUntil(
        [&](const std::vector<int>& p) {
            return std::all_of(p.begin(), p.end(), [](int n) { return n >= 0; });
        },
        kPatience, &seen))
        << NumbersText(seen);
    ASSERT_TRUE(journey.ClickSlider(150.0 / kSeconds));
    ASSERT_TRUE(journey.PanesUntil(
        [&](const std::vector<int>& p) {
            return std::all_of(p.begin(), p.end(), [&](int n) { return near(n, 150); });
        },
        kPatience, &seen))
        << NumbersText(seen);

    QElapsedTimer sinceClick;
    sinceClick.start();
    ASSERT_TRUE(journey.ClickSlider(90.0 / kSeconds));
    const bool atClock = journey.PanesUntil(
        [&](const std::vector<int>& p) {
            return near(p[0], 90) && near(p[1], 90) && near(p[3], 90);
        },
        kPatience, &seen);
    const qint64 took = sinceClick.elapsed();
    std::printf("a click at 90 s from 150 s (%s): %s after %lld ms\n",
                GetParam() ? "minutes" : "one recording", NumbersText(seen).c_str(),
                static_cast<long long>(took));
    journey.Save("time-seek-one-gap");
    ASSERT_TRUE(atClock) << NumbersText(seen);
    EXPECT_EQ(seen[2], -1) << "pane 3 keeps its picture from before the click";
    EXPECT_LT(took, kAfterGapClickMs);
    journey.Close();
}
INSTANTIATE_TEST_SUITE_P(Recordings, TimePlayOneGapJourney, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Minutes" : "OneEach"; });

// Four channels over 3 minutes in recordings of a minute, channel 3 without a recording from
// 60 to 120 s; the first pane, selected, is the one heard. A click at 150 s, the Left key
// back to about 90 s, a click at 150 s again, then back to 90 s once more (a click, or the
// Left key): after each command every pane with a recording at the clock's moment shows it,
// the heard pane as every other, and channel 3's pane is empty in its gap.
class TimePlayJumpsJourney : public ::testing::TestWithParam<bool> {
  protected:
    static constexpr int kChannels = 4;
    static constexpr int kSeconds = 180;
    static constexpr int kRuns = 10;

    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        WriteSpanDisk(disk_.path(), kChannels, kSeconds, [](int c) {
            using Spans = std::vector<std::pair<int, int>>;
            if (c == 3) return Spans{{0, 60}, {120, kSeconds}};
            return Spans{{0, 60}, {60, 120}, {120, kSeconds}};
        });
    }

    // Pane p (0-based) has a recording at `second` of the disk's time line.
    static bool Covered(int pane, double second) {
        return pane != 2 || second < 60 || second >= 120;
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

// Every pane shows the clock's moment, `second` (a click lands within 2 % of the slider's
// width): the panes with a recording there within a second of each other, the others empty.
bool PanesAt(const std::vector<int>& p, double second, bool (*covered)(int, double)) {
    int low = 1 << 20, high = -1;
    for (int pane = 0; pane < static_cast<int>(p.size()); ++pane) {
        if (!covered(pane, second)) {
            if (p[pane] != -1) return false;
            continue;
        }
        if (std::abs(p[pane] - second * kJourneyFps) > 4 * kJourneyFps) return false;
        low = std::min(low, p[pane]);
        high = std::max(high, p[pane]);
    }
    return high - low <= kJourneyFps;
}

TEST_P(TimePlayJumpsJourney, EveryJumpLandsInEveryPaneTheHeardOneToo) {
    const bool lastByKey = GetParam();
    // The panes show the clock's moment this soon after a command.
    constexpr int kLandsMs = 1000;
    TimePlaySession journey(folder_, disk_.path(), lastByKey ? "time-jumps-key" : "time-jumps");
    std::vector<int> seen;
    auto firstSecond = [&] {
        int low = 1 << 20;
        for (int n : seen)
            if (n >= 0) low = std::min(low, n);
        return low / static_cast<double>(kJourneyFps);
    };
    std::vector<qint64> worst(4, 0);
    int late = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(run == 0 ? journey.PlayByTime() : journey.PlayAgain());
        ASSERT_TRUE(journey.PanesUntil(
            [&](const std::vector<int>& p) {
                return std::all_of(p.begin(), p.end(), [](int n) { return n >= 0; });
            },
            kPatience, &seen))
            << NumbersText(seen);
        // One command, then every pane at the clock's moment: how long that took.
        auto command = [&](int step, double second, auto act) {
            QElapsedTimer since;
            since.start();
            EXPECT_TRUE(act());
            const bool landed = journey.PanesUntil(
                [&](const std::vector<int>& p) { return PanesAt(p, second, &Covered); },
                kAfterClickMs, &seen);
            const qint64 took = since.elapsed();
            worst[step] = std::max(worst[step], took);
            std::printf("run %d, step %d to %.0f s: %s after %lld ms\n", run, step, second,
                        NumbersText(seen).c_str(), static_cast<long long>(took));
            if (!landed || took > kLandsMs) {
                ++late;
                journey.Save(QString("time-jumps-%1-%2-%3").arg(lastByKey).arg(run).arg(step));
            }
            EXPECT_TRUE(landed) << "step " << step << ": " << NumbersText(seen);
            EXPECT_LE(took, kLandsMs) << "step " << step << ": " << NumbersText(seen);
        };
        auto pastSecond = [&](double second) {
            return journey.PanesUntil(
                [&](const std::vector<int>& p) {
                    return std::all_of(p.begin(), p.end(),
                                       [&](int n) { return n > second * kJourneyFps; });
                },
                kPatience, &seen);
        };
        command(0, 150, [&] { return journey.ClickSlider(150.0 / kSeconds); });
        ASSERT_TRUE(pastSecond(150)) << NumbersText(seen);
        const double back = firstSecond() - 60;
        command(1, back, [&] { return Keys({"Left"}); });
        // 4 s later: the panes with a recording 4 s on.
        ASSERT_TRUE(journey.PanesUntil(
            [&](const std::vector<int>& p) { return p[0] > (back + 4) * kJourneyFps; }, kPatience,
            &seen))
            << NumbersText(seen);
        command(2, 150, [&] { return journey.ClickSlider(150.0 / kSeconds); });
        ASSERT_TRUE(pastSecond(150)) << NumbersText(seen);
        if (lastByKey) {
            const double again = firstSecond() - 60;
            command(3, again, [&] { return Keys({"Left"}); });
        } else {
            command(3, 90, [&] { return journey.ClickSlider(90.0 / kSeconds); });
        }
    }
    std::printf(
        "%s: the longest a command took to land, steps 0-3: %lld %lld %lld %lld ms; "
        "%d of %d commands late\n",
        lastByKey ? "the Left key last" : "a click last", static_cast<long long>(worst[0]),
        static_cast<long long>(worst[1]), static_cast<long long>(worst[2]),
        static_cast<long long>(worst[3]), late, 4 * kRuns);
    journey.Close();
}
INSTANTIATE_TEST_SUITE_P(LastCommand, TimePlayJumpsJourney, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LeftKey" : "Click"; });

}  // namespace
