// index_search_all over two recorder disks with the largest index the format allows:
// 65535 recording files (file numbers are 16-bit, 0xFFFF meaning none), every descriptor
// used and every file's 256 entries filled, so one index copy is 512 + 65535 x 8208 bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/full_index.h"
#include "media/disk/recorder_index.h"

namespace {

using benchindex::EntryStart;
using benchindex::kFiles;
using benchindex::kStart;
using benchindex::WriteFullIndex;

// Two disks; each disk's copy B is a second name of its copy A (only copy A is read).
std::vector<std::string> Disks() {
    static std::vector<std::string> roots;
    if (!roots.empty()) return roots;
    std::string base = (std::filesystem::temp_directory_path() / "kv_bench_index").string();
    for (int d = 0; d < 2; ++d) {
        std::string root = base + std::to_string(d);
        std::filesystem::create_directories(root);
        std::string a = root + "/index00.bin", b = root + "/index01.bin";
        std::error_code ec;
        if (std::filesystem::file_size(a, ec) != index_file_length(kFiles)) {
            std::filesystem::remove(b, ec);
            WriteFullIndex(a);
        }
        if (!std::filesystem::exists(b)) std::filesystem::create_hard_link(a, b);
        roots.push_back(root);
    }
    return roots;
}

index_query Query(BYTE events, DWORD start, DWORD end) {
    index_query q{};
    q.channel_mask = 0x00FF;
    q.event_mask = events;
    q.start = start;
    q.end = end;
    q.lock_filter = 2;
    return q;
}

void Run(benchmark::State& state, index_query query, int limit) {
    auto roots = Disks();
    std::vector<index_result> results(limit);
    int found = 0;
    for (auto _ : state) {
        index_query q = query;
        found = index_search_all(roots.data(), 2, &q, results.data(), limit);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["results"] = found;
    state.SetBytesProcessed(state.iterations() * 2 * index_file_length(kFiles));
}

// Every entry of both indexes is walked; about 8200 alarm recordings match and are sorted.
void BM_WholeIndexAlarms(benchmark::State& state) {
    Run(state, Query(0x04, 0, 0xFFFFFFFF), 20000);
}

// The search page's call: all types, all time, limit 20000 - the limit is reached early.
void BM_SearchPageLimit(benchmark::State& state) {
    Run(state, Query(0x0F, 0, 0xFFFFFFFF), 20000);
}

// One day in the middle of the recorded span: most descriptors lie outside it.
void BM_OneDay(benchmark::State& state) {
    DWORD from = EntryStart(kFiles / 2, 0);
    Run(state, Query(0x0F, from, from + 86400), 20000);
}

// A full result buffer of the search page where the eight channels of a recorder start
// their recordings in the same second (ties everywhere).
std::vector<index_result> TiedResults(size_t count) {
    std::vector<index_result> results(count);
    for (size_t i = 0; i < count; ++i) results[i].start = kStart + static_cast<DWORD>(i / 8) * 60;
    return results;
}

void SortEach(benchmark::State& state, void (*sort)(std::vector<index_result>&)) {
    const std::vector<index_result> input = TiedResults(state.range(0));
    std::vector<index_result> work;
    for (auto _ : state) {
        work = input;
        sort(work);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_SortTiedResults(benchmark::State& state) {
    SortEach(state, [](std::vector<index_result>& r) {
        index_sort_results(r.data(), static_cast<int>(r.size()));
    });
}

// The same input through the literal bubble passes on the records, for comparison.
void BM_SortTiedResultsBubblePasses(benchmark::State& state) {
    SortEach(state, [](std::vector<index_result>& r) {
        for (size_t p = r.size() - 1; p >= 1; --p)
            for (size_t i = 0; i < p; ++i)
                if (!(r[i].start > r[i + 1].start)) std::swap(r[i], r[i + 1]);
    });
}

BENCHMARK(BM_SortTiedResultsBubblePasses)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTiedResults)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeIndexAlarms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPageLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneDay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
