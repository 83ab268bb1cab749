// The disk-clearing job on real folders laid out as recorder disks: what it clears, what it
// refuses to touch (and names), and its outcome.
#include "browse/search/disk_clear_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStorageInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/fixtures/process_memory.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/write_refusal.h"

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
        drives.push_back({{root, QString::fromUtf8(QStorageInfo(root).device()), {}}, r});
    }
    return drives;
}

struct ClearRun {
    shell::JobOutcome outcome;
    std::vector<std::size_t> failed;  // the disks not cleared
    std::vector<ClearFailure> failures;
    std::int64_t progress, total;
};

ClearRun Clear(const std::vector<ClearDisk>& disks) {
    auto job = shell::StartJob(DiskClearTotal(disks));
    ClearRun run;
    run.outcome = RunDiskClear(*job, disks, &run.failures);
    for (const ClearFailure& f : run.failures) run.failed.push_back(f.disk);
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
    EXPECT_EQ(run.total, 4 * (6 + 3));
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
        EXPECT_EQ(run.outcome, shell::JobOutcome::Aborted);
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
    EXPECT_EQ(run.outcome, shell::JobOutcome::Aborted);
    EXPECT_EQ(run.failed, (std::vector<std::size_t>{0, 1}));
}

TEST_F(DiskClearJob, ALinkInARecordingFilesPlaceRefusesTheDiskBeforeAnyWrite) {
    // A link in a recording file's place is never followed, and nothing of its disk written.
    const std::string outside = base_.File("outside.bin");
    fixtures::WriteFileOrThrow(outside, std::vector<std::uint8_t>(100, 9));
    fs::remove(rec_ + "/" + fixtures::ZebFileName(2));
    fs::create_symlink(outside, rec_ + "/" + fixtures::ZebFileName(2));
    const auto before = Snapshot(rec_);
    const ClearRun run = Clear(DescribeClearDisks(Drives({rec_, rec2_})));
    EXPECT_EQ(run.outcome, shell::JobOutcome::Aborted);
    EXPECT_EQ(run.failed, std::vector<std::size_t>{0});
    EXPECT_EQ(Snapshot(rec_), before);
    EXPECT_NE(run.failures.at(0).reason.find(fixtures::ZebFileName(2)), std::string::npos)
        << run.failures.at(0).reason;
    EXPECT_EQ(ReadFileBytes(outside), std::vector<std::uint8_t>(100, 9));
    ExpectCleared(rec2_, 3);
}

// A file of REC that refuses writing: nothing of REC is written, and the reason names the
// file with the system's text.
TEST_F(DiskClearJob, AFileThatRefusesWritingLeavesItsDiskWholeAndIsNamed) {
    for (const char* name : {"index00.bin", "index01.bin", "zeb00004.qbv"}) {
        SCOPED_TRACE(name);
        fs::remove_all(rec_);
        fs::remove_all(rec2_);
        MakeDisk(rec_, 6);
        MakeDisk(rec2_, 3);
        const std::string path = rec_ + "/" + name;
        fixtures::WriteRefusal refusal(path);
        if (!refusal.Active()) GTEST_SKIP() << "no way to make a file refuse writes here";
        errno = 0;
        const int openError = ::open(path.c_str(), O_RDWR) < 0 ? errno : 0;
        ASSERT_NE(openError, 0);
        const auto before = Snapshot(rec_);
        const ClearRun run = Clear(DescribeClearDisks(Drives({rec_, rec2_})));
        refusal.Lift();
        EXPECT_EQ(run.outcome, shell::JobOutcome::Aborted);
        ASSERT_EQ(run.failed, std::vector<std::size_t>{0});
        EXPECT_EQ(Snapshot(rec_), before);
        const ClearFailure& f = run.failures[0];
        EXPECT_EQ(f.refusal, ClearRefusal::Refused);
        EXPECT_EQ(f.reason, path + ": " + std::strerror(openError));
        EXPECT_FALSE(f.written);
        ExpectCleared(rec2_, 3);
    }
}

// Rewrites a file with holes wherever a page of it is zero: on a full tmpfs, a write into a
// hole needs room the file system no longer has.
void MakeSparse(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    fs::remove(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(bytes.size())), 0);
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
        if (std::all_of(bytes.begin() + at, bytes.begin() + at + n, [](auto b) { return !b; }))
            continue;
        ASSERT_EQ(::pwrite(fd, bytes.data() + at, n, off_t(at)), ssize_t(n));
    }
    ::close(fd);
}

// Writes until the file system has no room left.
void FillUp(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "wb"));
    const std::vector<char> block(4096, 1);
    while (std::fwrite(block.data(), 1, block.size(), f.get()) == block.size() &&
           std::fflush(f.get()) == 0) {
    }
}

// A write that fails midway (a full tmpfs, in a mount namespace of a child of its own): the
// files already written are put back, so the disk is byte for byte as it was.
TEST_F(DiskClearJob, AWriteFailingMidwayPutsBackWhatWasWritten) {
    struct Case {
        const char* what;
        const char* sparse;  // the file whose write finds no room
        std::uint64_t zebSize;
    } const cases[] = {
        {"copy B, after copy A was rewritten", "index01.bin", kZebSize},
        {"a recording file, after both copies and three files", "zeb00003.qbv", 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mount = base_.File(std::string("tmpfs-") + c.sparse);
        fs::create_directories(mount);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=1m") != 0)
                ::_exit(77);
            const std::string rec = mount + "/REC";
            MakeDisk(rec, 6);
            if (c.zebSize != kZebSize) {
                // Data only past its first page: the header object lies in a hole.
                std::vector<std::uint8_t> bytes(c.zebSize, 0);
                for (std::size_t b = 4096; b < bytes.size(); ++b) bytes[b] = std::uint8_t(b);
                fixtures::WriteFileOrThrow(rec + "/" + c.sparse, bytes);
            }
            MakeSparse(rec + "/" + c.sparse);
            const auto disks = DescribeClearDisks(Drives({rec}));
            FillUp(mount + "/filler");
            const auto before = Snapshot(rec);
            const ClearRun run = Clear(disks);
            const auto after = Snapshot(rec);
            bool ok = run.outcome == shell::JobOutcome::Aborted && run.failures.size() == 1;
            if (ok) {
                const ClearFailure& f = run.failures[0];
                std::fprintf(stderr, "reason: %s\n", f.reason.c_str());
                for (const std::string& u : f.unrestored)
                    std::fprintf(stderr, "unrestored: %s\n", u.c_str());
                ok = f.written && f.unrestored.empty() &&
                     f.reason == rec + "/" + c.sparse + ": " + std::strerror(ENOSPC);
            }
            if (after != before) std::fprintf(stderr, "the disk changed\n");
            ::_exit(ok && after == before ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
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
            run.outcome == shell::JobOutcome::Aborted &&
            run.failed == std::vector<std::size_t>{0} &&
            run.failures[0].reason.find(std::strerror(EFBIG)) != std::string::npos;
        ::_exit(asExpected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Snapshot(rec_), before);
    ExpectCleared(rec2_, 3);
}

// A disk of 4,000 recording files cleared by the job on its own worker: what it keeps for
// putting back a failed clearing costs what it holds (a 1 MiB block per file would be 4 GB
// here), and the counter moves as the work is done.
TEST_F(DiskClearJob, ADiskOfManyFilesIsClearedInLittleMemoryAndTheCounterMoves) {
    constexpr std::uint32_t kFiles = 4000;
    fs::remove_all(rec_);
    MakeDisk(rec_, kFiles);
    const auto disks = DescribeClearDisks(Drives({rec_}));
    ASSERT_EQ(disks.size(), 1u);
    const bool peakReset = fixtures::ResetPeakResident();
    const long before = fixtures::StatusKib("VmRSS");

    auto job = shell::StartJob(DiskClearTotal(disks));
    ASSERT_EQ(job->Total(), 4 * std::int64_t{kFiles});
    std::vector<ClearFailure> failures;
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        job->Finish(RunDiskClear(*job, disks, &failures));
        ended = true;
    });
    std::vector<std::int64_t> seen{0};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ended && std::chrono::steady_clock::now() < limit) {
        const std::int64_t now = job->Progress();
        if (now != seen.back()) seen.push_back(now);
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(job->Outcome(), shell::JobOutcome::Done);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(job->Progress(), job->Total());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Seen while the files' headers are read and while the files are cleared, the two parts
    // that take as long as the disk is large. The two index copies between them are rewritten
    // in a few milliseconds, which a busy machine may never let this loop see.
    for (std::int64_t part : {0, 3}) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](std::int64_t v) {
            return v > part * kFiles && v < (part + 1) * kFiles;
        }));
    }
    if (peakReset) {
        const long peakMib = (fixtures::StatusKib("VmHWM") - before) / 1024;
        std::printf("peak above the start: %ld MiB, %zu counter values seen\n", peakMib,
                    seen.size());
        EXPECT_LT(peakMib, 256);  // the sanitizer's quarantine holds freed memory too
    }
    ExpectCleared(rec_, kFiles);
}

}  // namespace
