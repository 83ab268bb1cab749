// What a back-up's worker does before it writes, since the window no longer waits on the disk
// for it: it makes the missing back-up folder (one level) or refuses the job when it cannot,
// writing nothing, and an AVI export counts its frames itself and runs its bar to the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "browse/backup/backup_job.h"
#include "tests/browse/backup/backup_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kStart = 1700000000;

class BackupJobPrepare : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = 2;
        spec.recordings = {backuptest::Recording(0, 1, kStart, "B7", 25)};
        fixtures::WriteRecorderDisk(disk_.path(), spec);
        const std::vector<RecordingEntry> entries = backuptest::SearchEntries({disk_.path()});
        ASSERT_EQ(entries.size(), 1u);
        entry_ = entries[0];
    }

    fixtures::TempFolder disk_, out_;
    RecordingEntry entry_;
};

TEST_F(BackupJobPrepare, TheWorkerMakesTheMissingFolderOrRefusesTheJob) {
    ASSERT_TRUE(fixtures::WriteFileBytes(out_.File("a-file"), {1, 2, 3}));
    struct Case {
        const char* what;
        std::string folder;
        shell::JobOutcome outcome;
        bool written;
    };
    const Case cases[] = {
        {"a folder that is there", out_.path(), shell::JobOutcome::Done, true},
        {"a missing folder, made", out_.File("new"), shell::JobOutcome::Done, true},
        {"its parent missing too", out_.File("none/new"), shell::JobOutcome::Aborted, false},
        {"a file in its place", out_.File("a-file"), shell::JobOutcome::Aborted, false},
    };
    for (const Case& c : cases) {
        BackupPlan plan = MakeFolderPlan({entry_}, c.folder, BackupFormat::Recording);
        plan.folderToMake = c.folder;
        BackupReport report;
        auto job = shell::StartJob(plan.total);
        EXPECT_EQ(RunBackupPlan(*job, plan, report), c.outcome) << c.what;
        EXPECT_EQ(report.folderFailed.load(), !c.written) << c.what;
        EXPECT_EQ(fs::exists(plan.targets[0]), c.written) << c.what;
        EXPECT_EQ(report.failed.load(), 0) << c.what;
    }
    EXPECT_TRUE(fs::is_directory(out_.File("new")));
    EXPECT_FALSE(fs::exists(out_.File("none")));
}

TEST_F(BackupJobPrepare, AnAviExportRunsItsBarToTheEndOverItsOwnFrameCount) {
    const BackupPlan plan = MakeExportPlan(entry_, out_.File("export.avi"));
    ASSERT_EQ(plan.unit, BackupPlan::Unit::Frames);
    EXPECT_EQ(plan.total, kExportFrameShares);
    BackupReport report;
    auto job = shell::StartJob(plan.total);
    EXPECT_EQ(RunBackupPlan(*job, plan, report), shell::JobOutcome::Done);
    EXPECT_EQ(job->Progress(), plan.total);
    EXPECT_GT(fs::file_size(out_.File("export.avi")), 0u);
}

}  // namespace
