// The log page's search of a 1,000,000-record log.bin (load, search, free and the rows of the
// hits) against a bare loop reading the file's 37-byte records, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "browse/log/log_rows.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

constexpr int kRecords = 1000000;

// The file is written on the first call only, and later calls return the same path. Both
// benchmarks call this before their timed loop, so the writing is not measured. `dir` must be
// declared before `path`, whose initializer uses it.
const std::string& LogPath() {
    static fixtures::TempFolder dir;
    static const std::string path = [] {
        const std::string p = dir.File("log.bin");
        std::FILE* f = std::fopen(p.c_str(), "wb");
        for (int i = 0; i < kRecords; ++i) {
            // For example, i = 10 gives 4 << 4 | 2 = 0x42, and each record's time is one second
            // after the last.
            const auto r = fixtures::MakeLogRecord(std::uint8_t((i % 6) << 4 | (i % 4)),
                                                   1600000000u + std::uint32_t(i), "Channel1");
            std::fwrite(r.data(), 1, r.size(), f);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_BareRecordRead(benchmark::State& state) {
    const std::string& path = LogPath();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        LogRecord record;
        unsigned sum = 0;
        while (std::fread(&record, 1, sizeof(record), f) == sizeof(record)) sum += record.type;
        std::fclose(f);
        // Keeps `sum` in use, so the compiler cannot drop the additions.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareRecordRead)->Unit(benchmark::kMillisecond);

void BM_LogPageSearch(benchmark::State& state) {
    const std::string& path = LogPath();
    LogQuery query{};
    // The high nibble written where i % 6 == 4, in 166,666 of the records.
    query.type = 0x40;
    query.to = 0xFFFFFFFF;
    for (auto _ : state) {
        // Declared inside the loop so that its destruction is timed too.
        LogSearch search = SearchLogFile(path, query, 1);
        benchmark::DoNotOptimize(search.rows.data());
    }
}
BENCHMARK(BM_LogPageSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
