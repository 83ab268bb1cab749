// ctest: realtime
// A play by time after another play in the real korvane-player, read from the pictures, whose
// frames carry their moment on the disk's time line: the new play starts from empty panes, so
// that the pane of a channel without a recording at the new clock shows nothing, never the
// last play's picture.
#include "tests/app/time_play_session.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;

// Four channels: all of them from 0 to 40 s, channels 1, 2 and 4 also from 40 to 100 s, so
// that the newest rows start at 40 s, where channel 3 has nothing; frame numbers count 25 a
// second from the first recording's start.
class TimePlayRestartJourney : public ::testing::Test {
  protected:
    static constexpr int kChannels = 4;
    static constexpr int kSeconds = 100;

    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        WriteSpanDisk(disk_.path(), kChannels, kSeconds, [](int c) {
            return c == 3 ? std::vector<std::pair<int, int>>{{0, 40}}
                          : std::vector<std::pair<int, int>>{{0, 40}, {40, 100}};
        });
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

TEST_F(TimePlayRestartJourney, ANewPlayShowsNoPictureOfTheLastOne) {
    TimePlaySession journey(folder_, disk_.path(), "time-restart");
    ASSERT_TRUE(journey.PlayByTime());
    std::vector<int> seen;
    // The first play has every pane showing pictures of its first seconds.
    ASSERT_TRUE(journey.PanesUntil(
        [](const std::vector<int>& p) {
            return std::all_of(p.begin(), p.end(), [](int n) { return n >= 2 * kJourneyFps; });
        },
        kPatience, &seen))
        << NumbersText(seen);
    std::printf("first play: %s\n", NumbersText(seen).c_str());

    // The newest row starts at 40 s: play by time from there.
    QElapsedTimer sincePlay;
    sincePlay.start();
    ASSERT_TRUE(journey.PlayFirstRow());
    auto fromForty = [](int n) { return n >= 40 * kJourneyFps && n < 50 * kJourneyFps; };
    const bool started = journey.PanesUntil(
        [&](const std::vector<int>& p) {
            return fromForty(p[0]) && fromForty(p[1]) && fromForty(p[3]);
        },
        kPatience, &seen);
    std::printf("second play: %s after %lld ms\n", NumbersText(seen).c_str(),
                static_cast<long long>(sincePlay.elapsed()));
    journey.Save("time-restart-second");
    ASSERT_TRUE(started) << NumbersText(seen);
    EXPECT_EQ(seen[2], -1) << "pane 3 keeps a picture of the last play: " << NumbersText(seen);
    // And it stays empty while the others play on.
    const int from = seen[0];
    std::vector<int> later;
    EXPECT_TRUE(journey.PanesUntil(
        [&](const std::vector<int>& p) {
            if (p[2] != -1) return true;  // ends the wait; told below
            return p[0] > from + 3 * kJourneyFps;
        },
        kPatience, &later))
        << NumbersText(later);
    EXPECT_EQ(later[2], -1) << NumbersText(later);
    journey.Close();
}

}  // namespace
