/*
 * Checks that toggling a lock changes one recording's flag in copy A of a disk's index and leaves
 * copy B alone. Tests write an image as both copies into a temporary folder, list the recordings,
 * pick one by container offset and disk, and pass it to the toggle with a query of its exact time
 * range. Outcomes are read back from the return value, the file bytes or a new search.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/disk/recorder_index.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using fixtures::EntrySpec;
using fixtures::IndexImage;
using fixtures::TempFolder;

EntrySpec Entry(BYTE flags, BYTE channel, DWORD start, DWORD end, DWORD offset) {
    return fixtures::MakeEntry(flags, channel, start, end, offset, 500);
}

// File 0 (used) and file 1 (current of channel 2) each hold a recording of channel 2 from
// 100 to 200; they differ only in file number and offset.
IndexImage LockIndex() {
    IndexImage image(4);
    image.SetEntries(0, {Entry(0x01, 2, 50, 100, 0), Entry(0x01, 2, 100, 200, 500)});
    image.SetEntries(1, {Entry(0x01, 2, 100, 200, 1000)});
    image.AddUsedFile(0, 2);
    image.SetCurrentFile(2, 1);
    return image;
}

// Start and end are copied unchanged, so the query also matches the twin recording, and only the
// offset in the result can tell the two apart. Filter 2 takes locked and unlocked entries, which
// lets the same query serve again after the flag has changed.
index_query RangeOf(const index_result& r) {
    index_query q{};
    q.channel_mask = 0x0002;
    q.event_mask = 0x10;
    q.start = r.start;
    q.end = r.end;
    q.lock_filter = 2;
    return q;
}

std::vector<index_result> Find(const std::vector<std::string>& roots) {
    index_query q{};
    q.channel_mask = 0xFFFF;
    q.event_mask = 0x10;
    q.end = 1000;
    q.lock_filter = 2;
    std::vector<index_result> out(20);
    int n = index_search_all(roots.data(), static_cast<int>(roots.size()), &q, out.data(), 20);
    // A negative return becomes an empty list, which ResultAt then reports as a missing result.
    out.resize(n > 0 ? n : 0);
    return out;
}

// The result of the recording at `offset` on disk `disk`.
index_result ResultAt(const std::vector<index_result>& results, DWORD offset, BYTE disk = 0) {
    for (const auto& r : results)
        if (r.start_offset == offset && r.disk == disk) return r;
    // ADD_FAILURE marks the test as failed without leaving it, so the caller goes on with a zeroed
    // result.
    ADD_FAILURE() << "no result at " << offset;
    return {};
}

TEST(RecorderIndexLock, TogglingTwiceRestoresTheBytesAndLeavesCopyBAlone) {
    for (DWORD offset : {500u, 1000u}) {  // descriptor walk, then current-file walk
        TempFolder dir;
        fixtures::WriteIndexCopies(dir.path(), LockIndex());
        const auto original = fixtures::ReadFileBytes(dir.File("index00.bin"));
        const auto copyB = fixtures::ReadFileBytes(dir.File("index01.bin"));
        const std::vector<std::string> roots{dir.path()};
        index_result target = ResultAt(Find(roots), offset);
        index_query q = RangeOf(target);

        ASSERT_EQ(index_toggle_lock_all(roots.data(), 1, &q, target, 4000), 1) << offset;
        auto locked = fixtures::ReadFileBytes(dir.File("index00.bin"));
        size_t changed = 0;
        // One byte is expected to differ: the flags go from 0x01 to 0x81, and no other byte of
        // copy A may move.
        for (size_t i = 0; i < original.size(); ++i) changed += locked[i] != original[i];
        EXPECT_EQ(changed, 1u);
        EXPECT_EQ(+ResultAt(Find(roots), offset).flags, 0x81);
        EXPECT_EQ(+ResultAt(Find(roots), offset == 500 ? 1000 : 500).flags, 0x01)
            << "the twin recording keeps its flags";

        // The target was taken before the first toggle and still carries flags 0x01; the second
        // toggle must find the entry all the same.
        ASSERT_EQ(index_toggle_lock_all(roots.data(), 1, &q, target, 4000), 1);
        EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index00.bin")), original);
        EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index01.bin")), copyB);
    }
}

TEST(RecorderIndexLock, OnlyTheDiskAndEntryTheResultCameFrom) {
    TempFolder a, b;
    fixtures::WriteIndexCopies(a.path(), LockIndex());
    fixtures::WriteIndexCopies(b.path(), LockIndex());
    const std::vector<std::string> both{a.path(), b.path()};
    const auto bytesA = fixtures::ReadFileBytes(a.File("index00.bin"));
    // Disk numbers are positions in the list of roots, so 1 means folder b.
    index_result fromB = ResultAt(Find(both), 500, 1);
    index_query q = RangeOf(fromB);

    ASSERT_EQ(index_toggle_lock_all(both.data(), 2, &q, fromB, 4000), 1);
    EXPECT_EQ(fixtures::ReadFileBytes(a.File("index00.bin")), bytesA);
    EXPECT_EQ(+ResultAt(Find(both), 500, 1).flags, 0x81);

    // The same result against a list holding only the first disk: the wrong disk.
    EXPECT_EQ(index_toggle_lock_all(both.data(), 1, &q, fromB, 4000), 0);
    EXPECT_EQ(fixtures::ReadFileBytes(a.File("index00.bin")), bytesA);

    // Same times and channel but another container offset: no such entry.
    index_result moved = fromB;
    // Entries of this channel and time range begin at 500 and 1000; 700 falls between them.
    moved.start_offset = 700;
    EXPECT_EQ(index_toggle_lock_all(both.data(), 2, &q, moved, 4000), 0);
}

TEST(RecorderIndexLock, FailedWriteIsReported) {
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), LockIndex());
    const auto original = fixtures::ReadFileBytes(dir.File("index00.bin"));
    index_result target = ResultAt(Find({dir.path()}), 500);
    index_query q = RangeOf(target);
    index_handle h;
    ASSERT_EQ(index_open(&h, dir.path()), 1);
    // reset() swaps the open stream for a read-only one, so the entry is still found but writing
    // it fails.
    h.copy_a.reset(std::fopen(dir.File("index00.bin").c_str(), "rb"));  // refuses writes
    EXPECT_EQ(index_toggle_lock(&h, &q, target, 4000, 0, 0), kIndexWriteFailed);
    index_close(&h);
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index00.bin")), original);
}

TEST(RecorderIndexLock, OtherMatchesBeyondTheLimit) {
    IndexImage image(2);
    image.SetEntries(0, {Entry(0x01, 2, 100, 200, 0), Entry(0x01, 2, 100, 200, 500),
                         Entry(0x01, 2, 100, 200, 1000)});
    image.AddUsedFile(0, 2);
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), image);
    index_result target = ResultAt(Find({dir.path()}), 1000);
    index_query q = RangeOf(target);
    index_handle h;
    ASSERT_EQ(index_open(&h, dir.path(), IndexAccess::Update), 1);
    // Three entries match and the target is the last. With a limit of 1 the two others do not fit
    // and the call gives -1; a limit of 2 is enough, although three match.
    EXPECT_EQ(index_toggle_lock(&h, &q, target, 1, 0, 0), -1);
    EXPECT_EQ(index_toggle_lock(&h, &q, target, 2, 0, 0), 1);
}

}  // namespace
