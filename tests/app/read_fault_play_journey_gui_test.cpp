// ctest: realtime
// Play by file, in the real korvane-player, of a recording whose file has a stretch the disk
// answers with EIO (the fault disk): the pane goes on from the first key frame after the
// stretch within a few seconds of reaching it and plays to the end; the user is told once,
// with the recording and the system's reason. A stretch that lasts to the file's end, and fast
// play of a recording cut short, are read_fault_play_end_journey_gui_test.cpp's.
#include "tests/app/read_fault_play.h"

using namespace player_test;

namespace {

constexpr int kLastFrame = kStretchLastFrame;
constexpr qint64 kSkipWithinMs = 5000;

TEST_F(ReadFaultPlayJourney, AnUnreadableStretchIsSkippedAndToldOnce) {
    ASSERT_TRUE(disk_.BadVideoFrames("zeb00000.qbv", kBadFrom, kGoesOnAt));
    const PlayOutcome outcome = PlayByFile(disk_.Root(), "read-fault-skip");
    EXPECT_GE(outcome.lastBefore, kBadFrom - 10);
    EXPECT_GE(outcome.firstAfter, kGoesOnAt) << "nothing from inside the stretch is shown";
    EXPECT_LT(outcome.firstAfter, kGoesOnAt + 2 * kJourneyFps) << "from the key frame after it";
    EXPECT_GE(outcome.skipMs, 0);
    EXPECT_LT(outcome.skipMs, kSkipWithinMs);
    EXPECT_GE(outcome.last, kLastFrame - 5) << "played on to the end";
    ASSERT_EQ(outcome.prompts.size(), 1) << outcome.prompts.join('\n').toStdString();
    EXPECT_TRUE(outcome.prompts[0].contains(QString::fromStdString(disk_.OnDisk("zeb00000.qbv"))));
    EXPECT_TRUE(outcome.prompts[0].contains("Input/output error"));
}

}  // namespace
