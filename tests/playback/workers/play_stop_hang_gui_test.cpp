// ctest: realtime
// A stop that meets a pane's workers as the disk under them stops answering: begun before a
// worker's read is held, it still does not wait for that read. The pane is stopped at once and
// the worker left to end when the disk answers; the pane then plays again.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;
namespace fs = std::filesystem;

constexpr int kPane = 0;
constexpr double kStopLimitMs = 1000;

TEST(PlayStopHang, AStopBegunAsTheDiskHangsDoesNotWaitForTheHeldRead) {
    fixtures::TempFolder base;
    const std::string source = base.File("source"), hung = base.File("hung");
    for (const std::string& f : {source, hung}) fs::create_directories(f);
    RecordingShape shape;
    shape.seconds = 20;
    RecordingEntry entry = MakeRecording("play_stop_hang.qbv", shape);
    fs::copy_file(entry.path, source + "/play_stop_hang.qbv");
    entry.path = hung + "/play_stop_hang.qbv";
    fixtures::TestMounts mounts;
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    fixtures::FaultDisk disk(mounts, source, hung);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();

    PlayStage stage;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        disk.Normal();
        stage.ClearSeen();
        ASSERT_TRUE(Play(kPane, entry));
        ASSERT_TRUE(stage.WaitForPictures(kPane, 10));
        const auto run = PaneOf(kPane).CurrentRun();

        // The stop comes as the disk stops answering: the workers' next reads are held after
        // the stop has begun its wait, or just before it.
        disk.Hang();
        const std::int64_t asked = PlayClockUs();
        StopPanePlay(kPane);
        const double stopMs = (PlayClockUs() - asked) / 1000.0;
        std::printf("round %d: stop took %.0f ms, %d calls held\n", round, stopMs, disk.Held());
        EXPECT_LT(stopMs, kStopLimitMs);
        EXPECT_FALSE(PanePlaying(kPane));

        // The disk answers: the left workers end by themselves, and the pane plays again.
        disk.Normal();
        ASSERT_TRUE(PumpUntil([&] { return run->Ended(); }, std::chrono::seconds(20)));
    }
    stage.ClearSeen();
    ASSERT_TRUE(Play(kPane, entry));
    EXPECT_TRUE(stage.WaitForPictures(kPane, 10));
}

}  // namespace
