// The disk-clearing job on real folders laid out as recorder disks: what it clears, what it
// refuses to touch (and names), and its outcome.
#include "browse/search/disk_clear_job.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStorageInfo>
#include <filesystem>
#include <functional>

#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;
using fixtures::ReadFileBytes;
using fixtures::TempFolder;

constexpr std::uint64_t kZebSize = 300;

// A disk of `n` recording files: a used index and plain recording files 0 .. n-1.
void MakeDisk(const std::string& root, std::uint32_t n) {
    fs::create_directories(root + "/QUOBDVR");
    fixtures::IndexImage image(n);
    image.SetEntries(0, {fixtures::MakeEntry(0x01, 1, 1000, 2000, 0, 200)});
    image.AddUsedFile(0, 1);
    fixtures::WriteIndexCopies(root, image);
    for (std::uint32_t i = 0; i < n; ++i) fixtures::WritePlainZebFile(root, i, kZebSize, 7);
}

// Every file of a disk with its bytes.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& root) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    return files;
}

bool FreshIndex(const std::string& path, std::uint32_t n) {
    const auto bytes = ReadFileBytes(path);
    if (bytes.size() != index_file_length(n)) return false;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    return index_verify_file(f.get()) == 1;
}

// Cleared: both copies fresh, every recording file's first 68 bytes zero and the rest kept.
void ExpectCleared(const std::string& root, std::uint32_t n) {
    EXPECT_TRUE(FreshIndex(root + "/index00.bin", n)) << root;
    EXPECT_TRUE(FreshIndex(root + "/index01.bin", n)) << root;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto bytes = ReadFileBytes(root + "/" + fixtures::ZebFileName(i));
        ASSERT_EQ(bytes.size(), kZebSize);
        for (std::size_t b = 0; b < kZebSize; ++b)
            ASSERT_EQ(bytes[b], b < 68 ? 0 : std::uint8_t(7 + b)) << root << " file " << i;
    }
}

std::vector<RecorderDrive> Drives(const std::vector<std::string>& roots) {
    std::vector<RecorderDrive> drives;
    for (const std::string& r : roots) {
        const QString root = QString::fromStdString(r);
        drives.push_back({{root, QString::fromUtf8(QStorageInfo(root).device())}, r});
    }
    return drives;
}

struct ClearRun {
    shell::JobOutcome outcome;
    std::vector<std::size_t> failed;
    std::int64_t progress, total;
};

ClearRun Clear(const std::vector<ClearDisk>& disks) {
    auto job = shell::StartJob(DiskClearTotal(disks));
    ClearRun run;
    run.outcome = RunDiskClear(*job, disks, &run.failed);
    run.progress = job->Progress();
    run.total = job->Total();
    return run;
}

class DiskClearJob : public ::testing::Test {
  protected:
    void SetUp() override {
        rec_ = base_.File("REC");
        rec2_ = base_.File("REC2");
        MakeDisk(rec_, 6);
        MakeDisk(rec2_, 3);
    }
    TempFolder base_;
    std::string rec_, rec2_;
};

TEST_F(DiskClearJob, BothDisksClearedDescribedAndCounted) {
    const auto disks = DescribeClearDisks(Drives({rec_, rec2_}));
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].nrFiles, 6);
    EXPECT_EQ(disks[1].nrFiles, 3);
    const ClearRun run = Clear(disks);
    EXPECT_EQ(run.outcome, shell::JobOutcome::Done);
    EXPECT_TRUE(run.failed.empty());
    EXPECT_EQ(run.total, 3 * (6 + 3));
    EXPECT_EQ(run.progress, run.total);
    ExpectCleared(rec_, 6);
    ExpectCleared(rec2_, 3);
    index_query q{};
    q.channel_mask = 0xFFFF;
    q.event_mask = 0x1F;
    q.end = 0xFFFFFFFF;
    q.lock_filter = 2;
    index_result results[8];
    std::string roots[2] = {rec_, rec2_};
    EXPECT_EQ(index_search_all(roots, 2, &q, results, 8), 0);
}

// Damage done to REC, before or after the question; REC stays as it was, REC2 is cleared.
TEST_F(DiskClearJob, ADiskThatFailsAnyCheckIsLeftAsItWasAndNamed) {
    struct Case {
        const char* what;
        std::function<void(const std::string&rec)> beforeQuestion, afterQuestion;
    } cases[] = {
        {"copy B one byte long",
         [](const std::string& rec) {
             FilePtr f(std::fopen((rec + "/index01.bin").c_str(), "ab"));
             std::fputc(0, f.get());
         },
         nullptr},
        {"a folder in copy B's place",
         [](const std::string& rec) {
             fs::remove(rec + "/index01.bin");
             fs::create_directory(rec + "/index01.bin");
         },
         nullptr},
        {"copy B a link to copy A",
         [](const std::string& rec) {
             fs::remove(rec + "/index01.bin");
             fs::create_symlink(rec + "/index00.bin", rec + "/index01.bin");
         },
         nullptr},
        {"another disk put in its place after the question", nullptr,
         [](const std::string& rec) {
             fs::remove_all(rec);
             MakeDisk(rec, 5);
         }},
        {"the disk gone after the question", nullptr,
         [](const std::string& rec) { fs::remove_all(rec + "/QUOBDVR"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(rec_);
        fs::remove_all(rec2_);
        MakeDisk(rec_, 6);
        MakeDisk(rec2_, 3);
        if (c.beforeQuestion) c.beforeQuestion(rec_);
        const auto disks = DescribeClearDisks(Drives({rec_, rec2_}));
        if (c.afterQuestion) c.afterQuestion(rec_);
        const auto before = Snapshot(rec_);
        const ClearRun run = Clear(disks);
        EXPECT_EQ(run.outcome, shell::JobOutcome::Failed);
        EXPECT_EQ(run.failed, std::vector<std::size_t>{0});
        EXPECT_EQ(Snapshot(rec_), before);
        EXPECT_EQ(run.progress, run.total);
        ExpectCleared(rec2_, 3);
    }
}

TEST_F(DiskClearJob, EveryDiskFailingIsNeverDone) {
    for (const std::string& root : {rec_, rec2_}) {
        fs::remove(root + "/index00.bin");
        fs::create_directory(root + "/index00.bin");
    }
    const ClearRun run = Clear(DescribeClearDisks(Drives({rec_, rec2_})));
    EXPECT_EQ(run.outcome, shell::JobOutcome::Failed);
    EXPECT_EQ(run.failed, (std::vector<std::size_t>{0, 1}));
}

TEST_F(DiskClearJob, RecordingFilesNotAllClearedFailTheDisk) {
    // A link in a recording file's place is never followed.
    const std::string outside = base_.File("outside.bin");
    fixtures::WriteFileOrThrow(outside, std::vector<std::uint8_t>(100, 9));
    fs::remove(rec_ + "/" + fixtures::ZebFileName(2));
    fs::create_symlink(outside, rec_ + "/" + fixtures::ZebFileName(2));
    const ClearRun run = Clear(DescribeClearDisks(Drives({rec_, rec2_})));
    EXPECT_EQ(run.outcome, shell::JobOutcome::Failed);
    EXPECT_EQ(run.failed, std::vector<std::size_t>{0});
    EXPECT_EQ(ReadFileBytes(outside), std::vector<std::uint8_t>(100, 9));
    ExpectCleared(rec2_, 3);
}

// A process whose file-size limit lies between the two disks' index lengths: the larger disk
// is refused before anything of it is written, the smaller one cleared.
TEST_F(DiskClearJob, AFileSizeLimitRefusesTheDiskItWouldCut) {
    const auto disks = DescribeClearDisks(Drives({rec_, rec2_}));
    const auto before = Snapshot(rec_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = index_file_length(4);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const ClearRun run = Clear(disks);
        const bool asExpected =
            run.outcome == shell::JobOutcome::Failed && run.failed == std::vector<std::size_t>{0};
        ::_exit(asExpected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Snapshot(rec_), before);
    ExpectCleared(rec2_, 3);
}

}  // namespace
