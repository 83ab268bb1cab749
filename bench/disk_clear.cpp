// Clearing a disk with the largest index a recorder allows (two copies of 65535 files) and
// 64 recording files: the clearing job (its checks, the formatter and the progress) against
// the formatter's calls alone, in one run.
#include <benchmark/benchmark.h>

#include <QStorageInfo>
#include <filesystem>

#include "bench/full_index.h"
#include "browse/search/disk_clear_job.h"
#include "media/disk/disk_formatter.h"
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
    const QString root = QString::fromStdString(disk.root);
    const RecorderDrive drive{{root, QString::fromUtf8(QStorageInfo(root).device()), {}},
                              disk.root};
    for (auto _ : state) {
        const std::vector<ClearDisk> disks = DescribeClearDisks({drive});
        auto job = shell::StartJob(DiskClearTotal(disks));
        std::vector<ClearFailure> failed;
        if (RunDiskClear(*job, disks, &failed) != shell::JobOutcome::Done)
            state.SkipWithError("clearing failed");
    }
}
BENCHMARK(BM_ClearingJob)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
