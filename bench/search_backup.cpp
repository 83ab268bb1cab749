// The search page's work against the bare work underneath it:
// - the page's search (index search, the walk over the filled slots, the newest-first order
//   and the rows and entries) against index_search_all alone, on two disks with the largest
//   index the format allows;
// - a recording-file back-up of 20 real recordings of about 10 MB (temporary name, channel
//   byte, checked writes, rename) against a plain chunked copy of the same byte ranges.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/full_index.h"
#include "browse/backup/backup_writer.h"
#include "browse/search/search_results.h"
#include "media/disk/recorder_index.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

namespace fs = std::filesystem;

using benchindex::EntryStart;
using benchindex::kFiles;
using benchindex::kStart;

// Every file and folder the benchmark writes, removed when it ends.
struct Written {
    std::vector<std::string> paths;
    ~Written() {
        std::error_code ec;
        for (const auto& p : paths) fs::remove_all(p, ec);
    }
};
Written g_written;

const std::vector<std::string>& Disks() {
    static std::vector<std::string> roots = [] {
        std::vector<std::string> r;
        const std::string base = (fs::temp_directory_path() / "kv_bench_search").string();
        g_written.paths.push_back(base);
        for (int d = 0; d < 2; ++d) {
            std::string root = base + "/disk" + std::to_string(d);
            fs::create_directories(root + "/QUOBDVR");
            benchindex::WriteFullIndex(root + "/index00.bin");
            fs::create_hard_link(root + "/index00.bin", root + "/index01.bin");
            r.push_back(root);
        }
        return r;
    }();
    return roots;
}

struct PageCase {
    BYTE events;
    DWORD from, to;
};

// Alarms of all time: both indexes are walked to their end and about 8200 match (more than
// the list holds). Every type in one week: the index search stops at its limit early.
const PageCase kCases[] = {
    {0x04, 0, 0xFFFFFFFF},
    {0x0F, EntryStart(kFiles / 2, 0), EntryStart(kFiles / 2, 0) + 7 * 86400},
};

index_query PageQuery(const PageCase& c) {
    index_query q{};
    q.channel_mask = 0x00FF;
    q.event_mask = c.events;
    q.start = c.from;
    q.end = c.to;
    q.lock_filter = 2;
    return q;
}

void BM_BareIndexSearch(benchmark::State& state) {
    const auto& roots = Disks();
    std::vector<index_result> results(kSearchResultSlots);
    for (auto _ : state) {
        index_query q = PageQuery(kCases[state.range(0)]);
        int n = index_search_all(roots.data(), 2, &q, results.data(), kSearchResultSlots);
        benchmark::DoNotOptimize(n);
    }
}

void BM_PageSearch(benchmark::State& state) {
    const auto& roots = Disks();
    std::size_t rows = 0;
    for (auto _ : state) {
        index_query q = PageQuery(kCases[state.range(0)]);
        DiskSearch search = SearchRecorderDisks(roots, &q);
        SearchRows built = BuildSearchRows(search.taken.records, roots, L"", true, {});
        rows = built.rows.size();
        benchmark::DoNotOptimize(built.rows.data());
    }
    state.counters["rows"] = double(rows);
}

// Twenty recordings of about 10 MB of 704 x 576 with G.726, each in its own recording file
// after a 4096-byte gap, as a recorder lays them out.
constexpr int kRecordings = 20;
constexpr int kSeconds = 52;

const std::vector<RecordingEntry>& Recordings() {
    static std::vector<RecordingEntry> entries = [] {
        const std::string root = (fs::temp_directory_path() / "kv_bench_backup").string();
        g_written.paths.push_back(root);
        fs::create_directories(root + "/out");
        fixtures::RecordingSpec once;
        once.width = 704;
        once.height = 576;
        once.videoFrames = 250;
        const auto frames = fixtures::EncodeRecordingVideo(once);
        std::vector<RecordingEntry> list;
        for (int i = 0; i < kRecordings; ++i) {
            fixtures::RecordingSpec spec = once;
            spec.videoFrames = kSeconds * 25;
            spec.startTime = kStart + i * 3600;
            fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, kSeconds * 25);
            char name[32];
            std::snprintf(name, sizeof name, "/zeb%05d.qbv", i);
            const std::string scratch = root + "/scratch.qbv";
            fixtures::WriteRecordingFrames(scratch, spec, frames);
            std::vector<std::uint8_t> bytes(4096, 0);
            std::vector<std::uint8_t> body = fixtures::ReadFileBytes(scratch);
            bytes.insert(bytes.end(), body.begin(), body.end());
            fixtures::WriteFileBytes(root + name, bytes);
            fs::remove(scratch);
            RecordingEntry e;
            e.path = root + name;
            e.channel = i % 8;
            e.result.channel = BYTE(i % 8 + 1);
            e.result.start = spec.startTime;
            e.result.start_offset = 4096;
            e.result.size = DWORD(body.size());
            list.push_back(e);
        }
        return list;
    }();
    return entries;
}

std::string OutFolder() {
    return (fs::temp_directory_path() / "kv_bench_backup" / "out").string();
}

void BM_PlainChunkedCopy(benchmark::State& state) {
    const auto& entries = Recordings();
    std::vector<unsigned char> chunk(kBackupChunkBytes);
    for (auto _ : state) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const RecordingEntry& e = entries[i];
            std::FILE* in = std::fopen(e.path.c_str(), "rb");
            std::FILE* out = std::fopen((OutFolder() + "/plain" + std::to_string(i)).c_str(), "wb");
            fseeko(in, e.result.start_offset, SEEK_SET);
            std::uint64_t left = e.result.size;
            while (left) {
                std::size_t n =
                    std::fread(chunk.data(), 1, std::min<std::uint64_t>(left, chunk.size()), in);
                std::fwrite(chunk.data(), 1, n, out);
                left -= n;
            }
            std::fclose(in);
            std::fclose(out);
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(entries.size()) *
                            std::int64_t(entries[0].result.size));
}

void BM_RecordingFileBackup(benchmark::State& state) {
    const auto& entries = Recordings();
    for (auto _ : state) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (BackupRecording(entries[i], OutFolder() + "/backup" + std::to_string(i) + ".qbv",
                                BackupFormat::Recording) != BackupResult::Done)
                state.SkipWithError("back-up failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(entries.size()) *
                            std::int64_t(entries[0].result.size));
}

BENCHMARK(BM_BareIndexSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainChunkedCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordingFileBackup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
