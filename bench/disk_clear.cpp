// Clearing recorder disks through the clearing job (its checks, the formatter and the
// progress) against the formatter's calls alone:
// - a disk with the largest index a recorder allows (two copies of 65535 files) and 64
//   recording files;
// - disks of 2,000, 4,000 and 8,000 recording files of 256 MiB (sparse: only their first
//   4 KiB written), each file used by four recordings of the index, as a 2 TB disk holds
//   them. Beside the time, the time per recording file and the peak resident memory the
//   clearing took above what the process held before it ("peak_MiB"), which what the job
//   keeps for putting back a failed clearing makes.
// Each clearing of the second kind starts from the disk as the recorder left it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QStorageInfo>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/full_index.h"
#include "browse/search/disk_clear_job.h"
#include "media/disk/disk_formatter.h"
#include "tests/fixtures/process_memory.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

constexpr int kZebFiles = 64;

struct Disk {
    fixtures::TempFolder dir;
    std::string root;
    Disk() : root(dir.path()) {
        std::filesystem::create_directory(root + "/QUOBDVR");
        benchindex::WriteFullIndex(root + "/index00.bin");
        std::filesystem::copy_file(root + "/index00.bin", root + "/index01.bin");
        for (int i = 0; i < kZebFiles; ++i) fixtures::WritePlainZebFile(root, i, 4096);
    }
};

Disk& TheDisk() {
    static Disk disk;
    return disk;
}

RecorderDrive DriveOf(const std::string& root) {
    const QString path = QString::fromStdString(root);
    return {{path, QString::fromUtf8(QStorageInfo(path).device()), {}}, root};
}

bool ClearThroughTheJob(const std::string& root) {
    const std::vector<ClearDisk> disks = DescribeClearDisks({DriveOf(root)});
    auto job = shell::StartJob(DiskClearTotal(disks));
    std::vector<ClearFailure> failed;
    return RunDiskClear(*job, disks, &failed) == shell::JobOutcome::Done;
}

void BM_FormatterCalls(benchmark::State& state) {
    Disk& disk = TheDisk();
    for (auto _ : state) {
        CDiskFormatter formatter;
        if (formatter.FormatIndexFiles(disk.root) != 0) state.SkipWithError("format failed");
        formatter.ClearRecordFiles(formatter.GetFileCount());
    }
}
BENCHMARK(BM_FormatterCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearingJob(benchmark::State& state) {
    Disk& disk = TheDisk();
    for (auto _ : state)
        if (!ClearThroughTheJob(disk.root)) state.SkipWithError("clearing failed");
}
BENCHMARK(BM_ClearingJob)->Unit(benchmark::kMillisecond)->UseRealTime();

// A disk as large recorder disks are: n recording files of 256 MiB, each the home of four
// recordings, its first 4 KiB written (the container's header at its start) and the rest a
// hole.
class RealSizeDisk {
  public:
    explicit RealSizeDisk(std::uint32_t n) : root_(dir_.path()), n_(n) {
        std::filesystem::create_directory(root_ + "/QUOBDVR");
        fixtures::IndexImage image(n);
        for (std::uint32_t f = 0; f < n; ++f) {
            std::vector<fixtures::EntrySpec> entries;
            for (std::uint32_t j = 0; j < 4; ++j) {
                const std::uint32_t start = 1700000000 + (f * 4 + j) * 900;
                entries.push_back(fixtures::MakeEntry(0x08, std::uint8_t(f % 8 + 1), start,
                                                      start + 900, j << 26, 1u << 26));
            }
            image.SetEntries(f, entries);
            image.AddUsedFile(f, std::uint8_t(f % 8 + 1));
        }
        index_ = image.Bytes();
        head_.resize(4096);
        for (std::size_t b = 0; b < head_.size(); ++b) head_[b] = std::uint8_t(b * 7 + 1);
        Reset();
    }
    // The disk as the recorder left it.
    bool Reset() const {
        bool ok = Write(root_ + "/index00.bin", index_) && Write(root_ + "/index01.bin", index_);
        for (std::uint32_t f = 0; ok && f < n_; ++f) {
            const std::string path = root_ + "/" + fixtures::ZebFileName(f);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
            ok = fd >= 0 && ::pwrite(fd, head_.data(), head_.size(), 0) == ssize_t(head_.size()) &&
                 ::ftruncate(fd, off_t{256} << 20) == 0;
            if (fd >= 0) ::close(fd);
        }
        return ok;
    }
    const std::string& root() const { return root_; }

  private:
    static bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return f && std::fclose(f) == 0 && ok;
    }

    fixtures::TempFolder dir_;
    std::string root_;
    std::uint32_t n_;
    std::vector<std::uint8_t> index_;
    std::vector<std::uint8_t> head_;
};

void BM_ClearingRealSizeDisk(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    static std::map<std::uint32_t, std::unique_ptr<RealSizeDisk>> disks;
    auto& disk = disks[n];
    if (!disk) disk = std::make_unique<RealSizeDisk>(n);
    long peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!disk->Reset()) state.SkipWithError("the disk could not be written");
        const bool reset = fixtures::ResetPeakResident();
        const long before = fixtures::StatusKib("VmRSS");
        state.ResumeTiming();
        if (!ClearThroughTheJob(disk->root())) state.SkipWithError("clearing failed");
        state.PauseTiming();
        if (!reset) state.SkipWithError("the peak resident size cannot be reset here");
        peakAbove = std::max(peakAbove, fixtures::StatusKib("VmHWM") - before);
        state.ResumeTiming();
    }
    state.counters["files"] = n;
    state.counters["peak_MiB"] = double(peakAbove) / 1024.0;
    state.counters["per_file"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClearingRealSizeDisk)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
