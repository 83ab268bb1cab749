// A play by time after another play in the real korvane-player, read from the pictures, whose
// frames carry their moment on the disk's time line: the new play starts from empty panes, so
// that the pane of a channel without a recording at the new clock shows nothing, never the
// last play's picture.
#include "platform/profile_ini.h"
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

// Nine panes, the last one playing a recording by file, then Play by time over eight
// channels: the last pane never holds a still picture of the play by file; it plays on or
// shows nothing.
TEST_F(TimePlayRestartJourney, TheNinthPaneHoldsNoStillPictureInAPlayByTime) {
    ASSERT_TRUE(folder_.ReadyForChannels(8));  // the grid keeps nine panes by time
    TimePlaySession journey(folder_, disk_.path(), "time-ninth-pane");
    ASSERT_TRUE(journey.Search());
    ASSERT_EQ(journey.PlayFirstRowByFileInLastPane(), 0);
    std::vector<int> seen;
    // The row starts at 40 s.
    const bool byFile = WaitUntil(
        [&] {
            seen = journey.PanesOf(1);
            return seen[0] > 41 * kJourneyFps;
        },
        kPatience);
    journey.Save("time-ninth-pane-by-file");
    ASSERT_TRUE(byFile) << NumbersText(seen);

    ASSERT_TRUE(journey.PlayAgain());
    auto ninth = [&] { return (seen = journey.PanesOf(3))[8]; };
    ASSERT_TRUE(WaitUntil(
        [&] {
            ninth();
            return seen[0] >= 0 && seen[0] < 10 * kJourneyFps;
        },
        kPatience))
        << NumbersText(seen);
    journey.Save("time-ninth-pane");
    // Over the next seconds the ninth pane is empty or moves: never the same lit picture
    // twice a second apart.
    QImage held;
    const bool still = WaitUntil(
        [&] {
            return HoldsFor([&] { return journey.PaneImage(8, 3); }, held, 1000) &&
                   LitBox(held).width() > held.width() / 4;
        },
        4000);
    ninth();
    std::printf("by time: %s\n", NumbersText(seen).c_str());
    EXPECT_FALSE(still) << "the ninth pane holds a still picture";
    journey.Close();
}

// After the disk's play by time, the local-folder page plays a folder of channel 1 alone, of
// another day: panes 2 to 4 show nothing of the disk.
TEST_F(TimePlayRestartJourney, AFolderPlayShowsNoPictureOfTheDisk) {
    constexpr std::uint32_t kDecember = 1670000000;  // 2022-12-02
    constexpr int kFirst = 3000;                     // above the disk's frame numbers
    fixtures::TempFolder clips;
    fixtures::DiskRecording clip = CounterRecording(0, 1, kDecember, 20, kFirst, 176, 144);
    clip.spec.channel = 0;
    ASSERT_TRUE(fixtures::WriteRecording(clips.File("A1_ch1.qbv"), clip.spec));
    ASSERT_TRUE(platform::WriteProfileString(folder_.File("Vevavuviz.dat"), "XML", "StartDirTime",
                                             QString::number(kDecember - 7200)));
    TimePlaySession journey(folder_, disk_.path(), "time-folder-after-disk");
    ASSERT_TRUE(journey.PlayByTime());
    std::vector<int> seen;
    ASSERT_TRUE(journey.PanesUntil(
        [](const std::vector<int>& p) {
            return std::all_of(p.begin(), p.end(), [](int n) { return n >= 2 * kJourneyFps; });
        },
        kPatience, &seen))
        << NumbersText(seen);

    QElapsedTimer sincePlay;
    sincePlay.start();
    const bool doubleClicked = journey.PlayFolderRow(clips.path());
    journey.Save("time-folder-row");
    ASSERT_TRUE(doubleClicked);
    const bool started = journey.PanesUntil(
        [&](const std::vector<int>& p) { return p[0] >= kFirst; }, kPatience, &seen);
    std::printf("folder play: %s after %lld ms\n", NumbersText(seen).c_str(),
                static_cast<long long>(sincePlay.elapsed()));
    journey.Save("time-folder-after-disk");
    ASSERT_TRUE(started) << NumbersText(seen);
    EXPECT_TRUE(seen[1] == -1 && seen[2] == -1 && seen[3] == -1)
        << "panes keep pictures of the disk: " << NumbersText(seen);
    journey.Close(1);
}

}  // namespace
