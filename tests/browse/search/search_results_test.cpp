/*
 * Checks the path from raw index records to the rows of a search list. TakeSearchResults filters
 * and orders the slots, BuildSearchRows turns kept records into row texts and file entries,
 * SortDisplayRows reorders finished rows, and SearchRecorderDisks runs the search on disk folders.
 * Where equal keys matter, the expected order comes from bubble passes written out here, because
 * the order of ties depends on how those passes swap. The tests share helpers but no state: each
 * builds its own records or temporary folder.
 */
#include "browse/search/search_results.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>

#include "shell/time_helpers.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using fixtures::IndexImage;
using fixtures::TempFolder;

// Value-initialising zeroes the other fields, so a bus number copied in later without its NUL
// still ends where the copied bytes end.
index_result Result(DWORD start, DWORD end, BYTE valid = 1, BYTE channel = 1) {
    index_result r{};
    r.start = start;
    r.end = end;
    r.valid = valid;
    r.channel = channel;
    r.size = 4096;
    return r;
}

// The masks and the lock filter stay zero here; the tests that search a disk must set them before
// searching.
index_query Range(DWORD start, DWORD end) {
    index_query q{};
    q.start = start;
    q.end = end;
    return q;
}

// The recorder's own passes, on the records themselves.
std::vector<DWORD> BubbleStarts(std::vector<index_result> records) {
    // Each pass carries the smallest remaining start to the end, giving newest first. The
    // comparison is <=, so equal neighbours swap too: two records with start 5 leave in reversed
    // order. std::sort cannot take such a comparison, which is not a strict ordering.
    for (std::size_t n = records.size(), k = 0; k + 1 < n; ++k)
        for (std::size_t i = 0; i + 1 < n - k; ++i)
            if (records[i].start <= records[i + 1].start) std::swap(records[i], records[i + 1]);
    std::vector<DWORD> order;
    for (const index_result& r : records) order.push_back(r.start * 100 + r.size % 100);
    return order;
}

// Packs start and size into one number exactly as BubbleStarts does, so the two vectors compare
// directly. Start 5 with size 4098 gives 5 * 100 + 98 = 598.
std::vector<DWORD> Starts(const std::vector<index_result>& records) {
    std::vector<DWORD> order;
    for (const index_result& r : records) order.push_back(r.start * 100 + r.size % 100);
    return order;
}

TEST(SearchResults, OnlyRecordsWhollyInsideTheRangeOfTheFilledSlotsAreKept) {
    struct Case {
        const char* what;
        index_result record;
        DWORD from, to;
        bool kept;
    };
    // Both range ends are inclusive, and a record that only overlaps the range is dropped. Start
    // and end both zero marks a record to drop even though 0 lies in 0..2000; a zero start alone
    // does not.
    const Case cases[] = {
        {"inside, on both ends", Result(1000, 2000), 1000, 2000, true},
        {"straddling the start", Result(900, 1100), 1000, 2000, false},
        {"straddling the end", Result(1900, 2100), 1000, 2000, false},
        {"zero start and end", Result(0, 0), 0, 2000, false},
        {"zero start only", Result(0, 500), 0, 2000, true},
        {"valid byte 0", Result(1200, 1300, 0), 1000, 2000, false},
    };
    for (const Case& c : cases) {
        // The second slot is valid and inside every range used, so reading past the count of 1
        // would raise the result size and fail the check.
        index_result slots[2] = {c.record, Result(1500, 1600)};
        // Slot 1 was not filled by the search: whatever it holds is never looked at.
        TakenResults taken = TakeSearchResults(slots, 1, Range(c.from, c.to));
        EXPECT_EQ(taken.records.size(), c.kept ? 1u : 0u) << c.what;
        EXPECT_FALSE(taken.overLimit) << c.what;
    }
    EXPECT_TRUE(TakeSearchResults(nullptr, 0, Range(0, 10)).records.empty());
}

TEST(SearchResults, MoreThanTheListHoldsKeepsTheOldestNewestFirst) {
    // The index search delivers the newest first.
    std::vector<index_result> slots;
    // One record too many, with starts falling from 50000 to 50000 - kSearchListMax. The newest
    // should be the one left out, so the kept list runs from 49999 down to that last start.
    for (DWORD i = 0; i < kSearchListMax + 1; ++i) slots.push_back(Result(50000 - i, 50000 - i));
    TakenResults taken = TakeSearchResults(slots.data(), int(slots.size()), Range(0, 60000));
    ASSERT_TRUE(taken.overLimit);
    ASSERT_EQ(taken.records.size(), std::size_t(kSearchListMax));
    EXPECT_EQ(DWORD{taken.records.front().start}, 49999u);
    EXPECT_EQ(DWORD{taken.records.back().start}, 50000u - kSearchListMax);
    for (std::size_t i = 1; i < taken.records.size(); ++i)
        EXPECT_GT(DWORD{taken.records[i - 1].start}, DWORD{taken.records[i].start});
    // The newest is left out, and kept to be told.
    ASSERT_EQ(taken.leftOut.size(), 1u);
    EXPECT_EQ(DWORD{taken.leftOut[0].start}, 50000u);

    // Drops the oldest record, leaving kSearchListMax slots.
    slots.pop_back();  // exactly the list's size is no overflow
    TakenResults exact = TakeSearchResults(slots.data(), int(slots.size()), Range(0, 60000));
    EXPECT_FALSE(exact.overLimit);
    EXPECT_TRUE(exact.leftOut.empty());
}

TEST(SearchResults, EqualStartsEndInTheOrderOfTheRecordersPasses) {
    std::vector<index_result> slots;
    const DWORD starts[] = {5, 3, 5, 9, 3, 3, 7, 5, 9, 1, 5};
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        index_result r = Result(starts[i], starts[i] + 1);
        // The eleven sizes 4096 to 4106 have different remainders modulo 100 (96 to 99, then 0 to
        // 6), so each record keeps its own code in the compared vectors.
        r.size = 4096 + DWORD(i);  // tells equal starts apart
        slots.push_back(r);
    }
    // The passes must start from the reverse of the delivered order; starting from the slots as
    // they stand would put ties in another order.
    std::vector<index_result> walked(slots.rbegin(), slots.rend());  // the walk's order
    TakenResults taken = TakeSearchResults(slots.data(), int(slots.size()), Range(0, 100));
    EXPECT_EQ(Starts(taken.records), BubbleStarts(walked));
}

TEST(SearchResults, RowsAndEntriesCarryTheRecordsTexts) {
    std::vector<index_result> records;
    // The channel is 3 in the row but 2 in the entry, which counts from zero. Disk 1 picks the
    // second root, and 11240 bytes shift down to 10 whole kilobytes.
    index_result a = Result(1462091400, 1462091400 + 25 * 3600 + 61, 1, 3);  // 25 h 1 min 1 s
    std::memcpy(a.bus_number, "B12", 3);
    a.flags = 0x81;
    a.size = 10 * 1024 + 1000;
    a.disk = 1;
    a.file_no = 7;
    index_result b = Result(1462091000, 1462091100, 1, 12);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, B9
    // would be read as part of the last escape.
    std::memcpy(b.bus_number,
                "\xe7\xb2\xa4"
                "B9",
                5);                                         // UTF-8
    index_result c = Result(1462090000, 1462089000, 1, 2);  // end before start
    // These bytes are not valid UTF-8, as 0xC1 cannot follow 0xD4, so the text has to be read as
    // code page 936. It must give the same first character as the UTF-8 record above.
    std::memcpy(c.bus_number,
                "\xd4\xc1"
                "A1",
                4);  // code page 936
    c.disk = 9;      // no such disk
    index_result d = Result(1462080000, 1462080010, 1, 1);
    std::memset(d.bus_number, 'Z', sizeof d.bus_number);  // fills its field, no NUL
    records = {a, b, c, d};

    SearchRows rows = BuildSearchRows(records, {"/m/REC", "/m/REC2"}, L"", true, {L"B12"});
    ASSERT_EQ(rows.rows.size(), 4u);
    const RecordDisplayItem& r = rows.rows[0];
    EXPECT_EQ(r.numberText, L"1");
    EXPECT_EQ(r.sequence, 1u);
    EXPECT_EQ(r.busNumber, L"B12");
    EXPECT_EQ(r.channelText, L"3");
    EXPECT_EQ(r.startText, L"2016-05-01 08:30:00");
    EXPECT_EQ(r.endText, L"2016-05-02 09:31:01");
    EXPECT_EQ(r.sizeText, L"10");
    EXPECT_EQ(r.durationText, L"01:01:01");  // hours wrap at 24 in this list
    EXPECT_EQ(r.lockState, 1u);
    EXPECT_EQ(rows.rows[1].busNumber, L"\u7ca4B9");
    EXPECT_EQ(rows.rows[2].busNumber, L"\u7ca4A1");
    // An end 1000 s before the start prints as 00:-16:-40, exactly ten characters.
    EXPECT_LE(rows.rows[2].durationText.size(), 10u);  // within its field
    EXPECT_EQ(rows.rows[3].busNumber, L"ZZZZZZZZZZZ");
    EXPECT_EQ(rows.rows[1].channelText, L"12");

    const RecordingEntry& e = rows.entries[0];
    EXPECT_EQ(e.rowNumber, 1);
    EXPECT_EQ(e.sequence, 1);
    EXPECT_EQ(e.channel, 2);
    EXPECT_EQ(e.path, "/m/REC2/zeb00007.qbv");
    EXPECT_EQ(e.startStamp, "20160501083000");
    EXPECT_EQ(rows.entries[2].path, "");  // a disk byte past the list names no file
    // Bus numbers already offered are not offered again.
    EXPECT_EQ(rows.newBusNumbers,
              (std::vector<std::wstring>{L"\u7ca4B9", L"\u7ca4A1", L"ZZZZZZZZZZZ"}));

    // The same four records with a bus number filter: only the matching one becomes a row.
    SearchRows filtered = BuildSearchRows(records, {"/m/REC", "/m/REC2"}, L"B12", false, {});
    ASSERT_EQ(filtered.rows.size(), 1u);
    EXPECT_EQ(filtered.rows[0].lockState, 0u);  // an index without locking shows none
}

// The row texts are what the recorder software's formatted prints give, also for damaged
// records: ends before starts, times past 2038 (negative as signed seconds), sizes near 4 GB.
TEST(SearchResults, RowTextsMatchTheFormattedPrints) {
    struct Case {
        DWORD start, end, size;
    };
    // In the wrapped case 5 - 0xFFFFFFF0 is 21 modulo 2^32, so the duration reads 00:00:21. The
    // last case lasts 366 days and one second, which the hour wrap reduces to 00:00:01.
    const Case cases[] = {
        {1462091400, 1462091400 + 25 * 3600 + 61, 10 * 1024 + 1000},
        {1462090000, 1462089000, 0},     // end 1000 s before start
        {1, 0x7FFFFFFF, 0xFFFFFFFF},     // longest positive duration, largest size
        {0x80000000, 0xFFFFFFFF, 1023},  // both past 2038
        {0xFFFFFFF0, 5, 1024},           // end wrapped below start
        {946684799, 946684800 + 86400 * 366, 2047},
    };
    for (const Case& c : cases) {
        // Adds the start value to any failure message, to tell which case failed.
        SCOPED_TRACE(c.start);
        index_result r = Result(c.start, c.end, 1, 7);
        r.size = c.size;
        r.file_no = 7;
        SearchRows rows = BuildSearchRows({r}, {"/m/REC"}, L"", false, {});
        ASSERT_EQ(rows.rows.size(), 1u);
        const RecordDisplayItem& row = rows.rows[0];
        auto printed = [](const wchar_t* format, auto... values) {
            wchar_t text[64];
            std::swprintf(text, 64, format, values...);
            return std::wstring(text);
        };
        // The expected text uses SecondsToSystemTime itself, so this compares the formatting; the
        // fixed dates in the test before it pin the conversion. The cast makes seconds from
        // 0x80000000 up negative.
        auto time = [&](DWORD seconds) {
            SYSTEMTIME t{};
            SecondsToSystemTime(static_cast<std::int32_t>(seconds), &t);
            return printed(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                           t.wMinute, t.wSecond);
        };
        EXPECT_EQ(row.startText, time(c.start).substr(0, 19));
        EXPECT_EQ(row.endText, time(c.end).substr(0, 19));
        EXPECT_EQ(row.sizeText, printed(L"%d", int(c.size >> 10)).substr(0, 9));
        // The subtraction is done unsigned and wraps, then is read as signed, so an end before the
        // start gives negative parts.
        const std::int32_t d = static_cast<std::int32_t>(c.end - c.start);
        EXPECT_EQ(row.durationText,
                  printed(L"%02d:%02d:%02d", (d / 3600) % 24, (d / 60) % 60, d % 60).substr(0, 10));
        SYSTEMTIME t{};
        SecondsToSystemTime(static_cast<std::int32_t>(c.start), &t);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay,
                      t.wHour, t.wMinute, t.wSecond);
        EXPECT_EQ(rows.entries[0].startStamp, stamp);
        EXPECT_EQ(rows.entries[0].path, "/m/REC/zeb00007.qbv");
    }
}

TEST(SearchResults, ColumnSortFollowsTheRecordersPassesBothWays) {
    std::vector<RecordDisplayItem> rows;
    const std::uint32_t channels[] = {2, 1, 2, 3, 1, 2, 3, 1};
    // rowIndex remembers the original position, the only thing that tells rows of equal channel
    // apart.
    for (std::uint32_t i = 0; i < std::size(channels); ++i) {
        RecordDisplayItem row;
        row.rowIndex = i;
        row.channel = channels[i];
        rows.push_back(row);
    }
    for (bool ascending : {false, true}) {
        std::vector<RecordDisplayItem> expected = rows;
        // The sign turns one comparison into both directions, and a zero difference swaps in
        // either. The 64-bit cast below keeps 1 - 2 at -1; in unsigned 32-bit it would wrap to a
        // large positive number.
        const int s = ascending ? 1 : -1;
        for (std::size_t n = expected.size(), k = 0; k + 1 < n; ++k)
            for (std::size_t i = 0; i + 1 < n - k; ++i)
                if ((std::int64_t(expected[i].channel) - expected[i + 1].channel) * s >= 0)
                    std::swap(expected[i], expected[i + 1]);
        std::vector<RecordDisplayItem> sorted = rows;
        SortDisplayRows(sorted, 2, ascending);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(sorted[i].rowIndex, expected[i].rowIndex) << ascending << " at " << i;
    }
}

// A disk of one channel-1 and one channel-2 recording with other bus numbers.
std::string WriteDisk(const TempFolder& dir) {
    // Both recordings, 1000 to 1100 and 1200 to 1300, lie inside the 0 to 5000 range the disk
    // tests ask for, so only the channel mask decides which are found.
    IndexImage image(2);
    fixtures::EntrySpec one = fixtures::MakeEntry(0x01, 1, 1000, 1100, 0, 8192);
    one.busNumber = "B1";
    fixtures::EntrySpec two = fixtures::MakeEntry(0x01, 2, 1200, 1300, 0, 8192);
    two.busNumber = "B2";
    image.SetEntries(0, {one});
    image.SetEntries(1, {two});
    image.AddUsedFile(0, 1);
    image.AddUsedFile(1, 2);
    fixtures::WriteIndexCopies(dir.path(), image);
    std::filesystem::create_directories(dir.File("QUOBDVR"));
    return dir.path();
}

TEST(SearchResults, UncheckedChannelsAreNotSearched) {
    TempFolder dir;
    std::vector<std::string> roots = {WriteDisk(dir)};
    index_query q = Range(0, 5000);
    q.event_mask = 0x0F;
    // Bit 1 stands for channel 2, so channel 1, at bit 0, must be missing from the result.
    q.channel_mask = 0x0002;
    q.lock_filter = 2;
    DiskSearch search = SearchRecorderDisks(roots, &q);
    ASSERT_EQ(search.taken.records.size(), 1u);
    EXPECT_EQ(int{search.taken.records[0].channel}, 2);
    // The query is also written to: format starts at zero in Range and is 1 after the search.
    EXPECT_EQ(DWORD{q.format}, 1u);
}

TEST(SearchResults, AWriteProtectedDiskFolderIsSearched) {
    TempFolder dir;
    std::vector<std::string> roots = {WriteDisk(dir)};
    for (const char* name : {"index00.bin", "index01.bin"}) chmod(dir.File(name).c_str(), 0444);
    // Read and execute remain, so the folder can be listed and entered, but nothing can be created
    // in it.
    chmod(dir.path().c_str(), 0555);
    auto search = [&roots] {
        index_query q = Range(0, 5000);
        q.event_mask = 0x0F;
        q.channel_mask = 0x00FF;
        q.lock_filter = 2;
        return int(SearchRecorderDisks(roots, &q).taken.records.size());
    };
    int found = -1;
    if (geteuid() != 0) {
        found = search();
    } else {
        // Permission bits do not stop the superuser: search as a user they stop.
        pid_t child = fork();
        if (child == 0) {
            // The group must change first, because after setuid the process no longer has the
            // right to change it. Codes 77 and 78 are kept apart from the hit count, which travels
            // through the same exit status and is expected to be 2.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
            if (access(dir.path().c_str(), R_OK | X_OK) != 0) _exit(78);
            // _exit ends the child without running the test framework's exit handlers or flushing
            // output buffers copied from the parent.
            _exit(search());
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Write permission returns before the assertion and the skip, since both leave the
        // function before the chmod at its end.
        chmod(dir.path().c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78)
            GTEST_SKIP() << "no unprivileged user can reach the temporary folder";
        found = WEXITSTATUS(status);
    }
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(found, 2);
}

}  // namespace
