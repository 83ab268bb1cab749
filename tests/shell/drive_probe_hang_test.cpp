// ctest: realtime
// The drive probe over a disk whose calls hang (the fault disk): the round goes on without it
// within its bound, names it, does not ask it again while its call is out, waits for it when
// told to, and finds it again once it answers.
#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "shell/drive_probe.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Has(const std::vector<QString>& roots, const std::string& root) {
    return std::find(roots.begin(), roots.end(), QString::fromStdString(root)) != roots.end();
}

bool HasRecorder(const DriveRound& round, const std::string& root) {
    return std::any_of(round.recorders.begin(), round.recorders.end(),
                       [&](const RecorderDrive& d) { return d.rootUtf8 == root; });
}

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class NamedRoots {
  public:
    explicit NamedRoots(const std::string& text) {
        ::setenv("KORVANE_RECORDER_ROOTS", text.c_str(), 1);
    }
    ~NamedRoots() { ::unsetenv("KORVANE_RECORDER_ROOTS"); }
};

TEST(DriveProbeHang, AHangingDiskIsLeftOutNamedAndWaitedForOnlyWhenAsked) {
    fixtures::TempFolder base;
    fixtures::TestMounts mounts;  // undone before the folder goes
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    const std::string card = base.File("card"), source = base.File("source"),
                      hung = base.File("hung");
    for (const std::string& f : {card, source, hung}) fs::create_directories(f);
    fixtures::WriteRecorderDisk(card, {});
    fixtures::WriteRecorderDisk(source, {});
    fixtures::FaultDisk disk(mounts, source, hung);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    NamedRoots named(card + ":" + hung);

    DriveProber prober;
    DriveRound round = prober.Round(true);
    ASSERT_TRUE(HasRecorder(round, card));
    ASSERT_TRUE(HasRecorder(round, hung));
    EXPECT_TRUE(round.unanswered.empty());

    disk.Hang();
    Clock::time_point start = Clock::now();
    round = prober.Round(true);
    const long long firstMs = MsSince(start);
    EXPECT_TRUE(HasRecorder(round, card)) << "the other disk is found";
    EXPECT_FALSE(HasRecorder(round, hung));
    EXPECT_TRUE(Has(round.unanswered, hung));
    // Its calls are still out: the next round does not ask again, nor wait.
    const int held = disk.Held();
    start = Clock::now();
    round = prober.Round(true);
    const long long againMs = MsSince(start);
    EXPECT_TRUE(Has(round.unanswered, hung));
    EXPECT_EQ(disk.Held(), held);
    std::printf("hanging disk left out after %lld ms, then after %lld ms\n", firstMs, againMs);
    EXPECT_LT(firstMs, DriveProber::kStallMs + 5000);
    EXPECT_LT(againMs, 2000);

    // Waited for when asked: the round ends once the disk answers, with it.
    auto waited = std::async(std::launch::async, [&] {
        return DriveProber().Round(true, {QString::fromStdString(hung)});
    });
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(DriveProber::kStallMs + 2000)),
              std::future_status::timeout);
    disk.Normal();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    round = waited.get();
    EXPECT_TRUE(HasRecorder(round, hung));
    EXPECT_TRUE(round.unanswered.empty());
    // The left round's calls return in their own time (each held call looks at the disk's
    // mode again every few ms): a round of the watch's prober finds the disk again once they
    // have, and until then only leaves it out.
    start = Clock::now();
    while (!HasRecorder(round = prober.Round(true), hung) && MsSince(start) < 20000) {
        EXPECT_TRUE(Has(round.unanswered, hung));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(HasRecorder(round, hung));
    EXPECT_TRUE(round.unanswered.empty());
}

}  // namespace
