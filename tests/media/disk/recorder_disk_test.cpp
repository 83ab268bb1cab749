// A whole recorder disk with real recordings: what the index lists opens as a container at
// the listed offset, locks stick, and a cleared disk lists nothing and opens nothing.
#include <gtest/gtest.h>

#include "media/container/custommp4.h"
#include "media/core/str_convert.h"
#include "media/disk/disk_formatter.h"
#include "media/disk/recorder_events.h"
#include "media/disk/recorder_index.h"
#include "media/disk/recorder_log.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using fixtures::DiskRecording;

// Ten frames at 5 per second last 2 seconds, so a recording that starts at 1000 ends where one
// starting at 1002 begins.
DiskRecording Recording(std::uint32_t fileNo, std::uint8_t channel, std::uint32_t start,
                        std::uint8_t flags = 0x01) {
    DiskRecording r;
    r.fileNo = fileNo;
    r.channel = channel;
    r.flags = flags;
    r.busNumber = "BUS-0815";
    r.spec.width = 64;
    r.spec.height = 48;
    r.spec.fps = 5;
    r.spec.keyInterval = 5;
    r.spec.videoFrames = 10;
    r.spec.startTime = start;
    return r;
}

fixtures::RecorderDiskSpec SampleDisk() {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = 4;
    // File 0 holds two recordings back to back, so the second has a nonzero offset. The 0x80 in
    // 0x84 makes the last one locked from the start. File 3 gets none.
    spec.recordings = {Recording(0, 1, 1000), Recording(0, 1, 1002), Recording(1, 2, 1000),
                       Recording(2, 1, 1010, 0x84)};
    spec.currentFiles = {1};
    spec.logRecords = {fixtures::MakeLogRecord(0x10, 900, "Login")};
    spec.writeEvents = true;
    spec.events.names = {"Alarm1"};
    spec.events.records = {{1000, 1u << 2, 0}};
    return spec;
}

// `lock` picks the recordings: 0 the locked ones, 1 the unlocked ones, 2 both. An error from the
// search gives an empty list, just as no match does.
std::vector<index_result> SearchDisk(const std::string& root, BYTE lock = 2) {
    index_query q{};
    q.channel_mask = 0xFFFF;
    q.event_mask = 0x10;
    q.end = 0xFFFFFFFF;
    q.lock_filter = lock;
    std::vector<index_result> out(16);
    int n = index_search_all(&root, 1, &q, out.data(), 16);
    out.resize(n > 0 ? n : 0);
    return out;
}

// `base` is where the recording starts inside the file. Null means that no container opens there;
// otherwise the caller destroys the context.
Custommp4Context* OpenAt(const std::string& root, WORD fileNo, std::int64_t base) {
    std::string path = root + "/" + fixtures::ZebFileName(fileNo);
    return custommp4_open(Utf8ToWide(path.c_str()).c_str(), kCustommp4Read, base);
}

TEST(RecorderDisk, ListedRecordingsOpenAtTheirOffsets) {
    fixtures::TempFolder dir;
    fixtures::BuiltDisk built = fixtures::WriteRecorderDisk(dir.path(), SampleDisk());
    auto results = SearchDisk(dir.path());
    ASSERT_EQ(results.size(), 4u);
    for (const auto& r : results) {
        Custommp4Context* ctx = OpenAt(dir.path(), r.file_no, r.start_offset);
        ASSERT_NE(ctx, nullptr) << r.file_no << "@" << r.start_offset;
        EXPECT_EQ(custommp4_get_start_time(ctx), +r.start);
        // The container counts channels from 0 and the index from 1.
        EXPECT_EQ(custommp4_get_channel(ctx) + 1, +r.channel);
        EXPECT_EQ(custommp4_get_video_frame_count(ctx), 10u);
        custommp4_destroy(ctx);
        EXPECT_EQ(index_bus_number(r), "BUS-0815");
    }
    // Entry 1 is the second recording of file 0; it must start at a later multiple of 4096, or the
    // loop above would have tested offset 0 only.
    EXPECT_EQ(built.entries[1].startOffset % 4096, 0u);
    EXPECT_GT(built.entries[1].startOffset, 0u);

    // The builder's log and event files read back.
    ASSERT_EQ(load_logs(dir.File("log.bin").c_str()), 0);
    EXPECT_EQ(logs->length_normal, 1);
    free_logs();
    EventReadResult* events = read_events_since(dir.File("event01.bin").c_str(), 0);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->count, 1u);
    free_event_result(events);
}

TEST(RecorderDisk, LockThenClear) {
    fixtures::TempFolder dir;
    fixtures::WriteRecorderDisk(dir.path(), SampleDisk());
    const std::string root = dir.path();
    // Newest first: 1010 is locked already, so this is the recording that starts at 1002.
    index_result target = SearchDisk(root, 1).front();  // newest unlocked
    index_query q{};
    q.channel_mask = 0xFFFF;
    q.event_mask = 0x10;
    // The time range is narrowed to the target's own, and the target itself says which recording
    // is meant.
    q.start = target.start;
    q.end = target.end;
    ASSERT_EQ(index_toggle_lock_all(&root, 1, &q, target, 4000), 1);
    // The one locked by the builder and the one just locked.
    EXPECT_EQ(SearchDisk(root, 0).size(), 2u);

    const auto zeb0 = fixtures::ReadFileBytes(dir.File("zeb00000.qbv"));
    CDiskFormatter formatter;
    std::atomic<int> progress{0};
    formatter.SetProgressCounter(&progress);
    // Has to come before ClearRecordFiles: SetDiskPath is not called here, so the folder comes
    // from this call, as does the file count of 4.
    ASSERT_EQ(formatter.FormatIndexFiles(root), 0);
    EXPECT_EQ(formatter.ClearRecordFiles(formatter.GetFileCount()), 0);  // zeb00003 missing
    EXPECT_EQ(progress.load(), 4);
    EXPECT_TRUE(SearchDisk(root).empty());

    const auto cleared = fixtures::ReadFileBytes(dir.File("zeb00000.qbv"));
    ASSERT_EQ(cleared.size(), zeb0.size());
    // Only the 68 header bytes are gone and the rest of the recording is still there, yet that is
    // enough for the opens below to fail.
    EXPECT_TRUE(std::equal(zeb0.begin() + 68, zeb0.end(), cleared.begin() + 68));
    EXPECT_EQ(OpenAt(root, 0, 0), nullptr);
    EXPECT_EQ(OpenAt(root, 1, 0), nullptr);
}

}  // namespace
