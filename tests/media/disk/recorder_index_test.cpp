/*
 * Checks how a disk's index is verified, opened, repaired from its second copy, searched and
 * sorted. Tests shape an index image in memory, write it as two copies into a temporary folder and
 * compare what a search lists, often just by start time, with the expected list. Searching through
 * index_search_all opens the disks itself, repairs copy A where it can and sorts newest first;
 * index_search works on one opened handle and keeps the order of the walk. Byte comparisons of the
 * copies therefore come after the search that triggers the repair.
 */
#include "media/disk/recorder_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using fixtures::CopyState;
using fixtures::EntrySpec;
using fixtures::IndexImage;
using fixtures::TempFolder;

// The four event bits and the lock bit are independent, so an entry can be, for example, 0x84:
// alarm and locked. In a query's event mask, 0x10 stands for any of the four events.
constexpr BYTE kSched = 0x01, kMotion = 0x02, kAlarm = 0x04, kManual = 0x08, kLocked = 0x80;

EntrySpec Entry(BYTE flags, BYTE channel, DWORD start, DWORD end, DWORD offset, DWORD size = 1000) {
    return fixtures::MakeEntry(flags, channel, start, end, offset, size);
}

// Eight recording files; files 0..2 used (channels 1, 2, 3), file 3 current for channel 4.
IndexImage SampleIndex(BYTE format = 1) {
    IndexImage image(8, format);
    image.SetEntries(0, {Entry(kSched, 1, 1000, 1100, 0), Entry(kMotion, 1, 1100, 1200, 1000),
                         Entry(kAlarm | kLocked, 1, 1200, 1300, 2000)});
    image.SetEntries(
        1, {Entry(kManual, 2, 1050, 1150, 0), Entry(kSched | kLocked, 2, 1150, 1250, 1000)});
    image.SetEntries(2, {Entry(kSched, 3, 2000, 2100, 0)});
    image.SetEntries(3, {Entry(kAlarm, 4, 1500, 1600, 0), Entry(kSched, 4, 1600, 1700, 1000)});
    image.AddUsedFile(0, 1);
    image.AddUsedFile(1, 2);
    image.AddUsedFile(2, 3);
    // File 3 is not added to the used files, so its two recordings can be reached only through the
    // current file of channel 4. With the six in files 0 to 2 they make the eight that later tests
    // count on.
    image.SetCurrentFile(4, 3);
    return image;
}

// Channel n is bit n-1 of the mask, so 0x000A asks for channels 2 and 4. The lock filter is 0 for
// locked only, 1 for unlocked only and 2 for both. An event mask of 0x10 with times 0 to
// 0xFFFFFFFF lists the whole sample.
index_query Query(WORD channels, BYTE events, DWORD start, DWORD end, BYTE lock = 2) {
    index_query q{};
    q.channel_mask = channels;
    q.event_mask = events;
    q.start = start;
    q.end = end;
    q.lock_filter = lock;
    return q;
}

// The query is taken by value, so the format that the search writes back is lost here; tests that
// look at it call index_search_all directly.
std::vector<index_result> SearchAll(const std::vector<std::string>& roots, index_query q,
                                    int limit = 100, int* rc = nullptr) {
    // At least one element is allocated, so the buffer is not empty even with a limit of 0.
    std::vector<index_result> out(std::max(limit, 1));
    int n = index_search_all(roots.data(), static_cast<int>(roots.size()), &q, out.data(), limit);
    if (rc) *rc = n;
    // A negative count means more matches than the limit; the buffer is full then, so all of its
    // `limit` results are kept for the caller to look at.
    out.resize(n < 0 ? limit : n);
    return out;
}

// Start times of the results, in result order.
std::vector<DWORD> Starts(const std::vector<index_result>& results) {
    std::vector<DWORD> s;
    // Unary plus yields a copy of the value, so push_back binds no reference to the struct's
    // field.
    for (const auto& r : results) s.push_back(+r.start);
    return s;
}

int VerifyBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // -1 keeps a file that could not be opened apart from the 0 of a damaged one.
    if (!f) return -1;
    int r = index_verify_file(f);
    std::fclose(f);
    return r;
}

TEST(RecorderIndexVerify, SoundAndDamagedHeaders) {
    // SampleIndex has N = 8. A count of 9 is therefore one too many, while a ring start of 8 is
    // already out of range, because the slots run from 0 to 7.
    struct Case {
        const char* what;
        void (*damage)(IndexImage&);
        bool badChecksum;
        size_t cut;
        int expected;
    } cases[] = {
        {"sound", [](IndexImage&) {}, false, 0, 1},
        {"check sum off by one", [](IndexImage&) {}, true, 0, 0},
        {"one byte short", [](IndexImage&) {}, false, 1, 0},
        {"used count above N", [](IndexImage& i) { i.header().nr_used = 9; }, false, 0, 0},
        {"count at 20 above N", [](IndexImage& i) { i.header().nr_count = 9; }, false, 0, 0},
        {"ring start equal to N", [](IndexImage& i) { i.header().ring_start = 8; }, false, 0, 0},
        {"N of zero", [](IndexImage& i) { i.header().nr_files = 0; }, false, 0, 0},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        IndexImage image = SampleIndex();
        // The header is changed before the bytes are made; the wrong check sum and the cut are
        // applied to the finished image.
        c.damage(image);
        auto bytes = image.Bytes(c.badChecksum);
        bytes.resize(bytes.size() - c.cut);
        fixtures::WriteFileBytes(dir.File("index00.bin"), bytes);
        EXPECT_EQ(VerifyBytes(dir.File("index00.bin")), c.expected) << c.what;
    }
}

TEST(RecorderIndexOpen, DamagedCopyAIsRepairedFromCopyBByteForByte) {
    for (CopyState damage : {CopyState::kBadChecksum, CopyState::kTruncated, CopyState::kMissing}) {
        TempFolder dir, reference;
        fixtures::WriteIndexCopies(dir.path(), SampleIndex(), damage, CopyState::kSound);
        fixtures::WriteIndexCopies(reference.path(), SampleIndex());
        auto before = SearchAll({reference.path()}, Query(0xFFFF, 0x10, 0, 0xFFFFFFFF));
        // This search opens the damaged disk and so performs the repair; the copies are compared
        // only after it.
        auto after = SearchAll({dir.path()}, Query(0xFFFF, 0x10, 0, 0xFFFFFFFF));
        EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index00.bin")),
                  fixtures::ReadFileBytes(dir.File("index01.bin")));
        ASSERT_EQ(after.size(), before.size());
        // Whole structs are compared, not just start times. The sizes were asserted equal just
        // before, so memcmp stays inside both buffers.
        EXPECT_EQ(0, std::memcmp(after.data(), before.data(), sizeof(index_result) * after.size()));
        EXPECT_EQ(after.size(), 8u);
    }
}

// A sound copy A is not enough: without copy B the disk is not opened either. In none of these
// cases may the open or the search write to copy A.
TEST(RecorderIndexOpen, DisksThatAreNotSearched) {
    struct Case {
        const char* what;
        CopyState a, b;
    } cases[] = {
        {"copy A sound, copy B missing", CopyState::kSound, CopyState::kMissing},
        {"both damaged", CopyState::kBadChecksum, CopyState::kTruncated},
        {"both missing", CopyState::kMissing, CopyState::kMissing},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        fixtures::WriteIndexCopies(dir.path(), SampleIndex(), c.a, c.b);
        auto before = fixtures::ReadFileBytes(dir.File("index00.bin"));
        index_handle h;
        EXPECT_EQ(index_open(&h, dir.path()), 0) << c.what;
        EXPECT_FALSE(h.open);
        EXPECT_TRUE(SearchAll({dir.path()}, Query(0xFFFF, 0x10, 0, 0xFFFFFFFF)).empty()) << c.what;
        EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index00.bin")), before) << c.what;
    }
}

TEST(RecorderIndexOpen, FailedRepairSearchesCopyBAndChangesNothing) {
    // Copy A's place holds a link (to a device that refuses every write): the repair is
    // refused, the disk is searched through copy B, and nothing opens it for a change.
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), SampleIndex(), CopyState::kMissing, CopyState::kSound);
    ASSERT_EQ(symlink("/dev/full", dir.File("index00.bin").c_str()), 0);
    auto copyB = fixtures::ReadFileBytes(dir.File("index01.bin"));
    TempFolder intact;
    fixtures::WriteIndexCopies(intact.path(), SampleIndex());
    auto all = Query(0xFFFF, 0x10, 0, 0xFFFFFFFF);
    const auto listed = SearchAll({dir.path()}, all);
    EXPECT_FALSE(listed.empty());
    // An intact disk with the same image gives the number to expect, so reading through copy B
    // must lose no recording.
    EXPECT_EQ(listed.size(), SearchAll({intact.path()}, all).size());
    // The search says which disk's copy A stays damaged, and why.
    const std::string roots[] = {intact.path(), dir.path()};
    std::vector<index_result> results(100);
    std::vector<IndexRepairFailure> failures;
    EXPECT_EQ(index_search_all(roots, 2, &all, results.data(), 100, &failures),
              int(2 * listed.size()));
    ASSERT_EQ(failures.size(), 1u);
    // The disk number is the position in the list passed in: 1 here, but 0 further down, where the
    // list starts at &roots[1] and holds the same folder alone.
    EXPECT_EQ(failures[0].disk, 1);
    EXPECT_EQ(failures[0].path, dir.File("index00.bin"));
    // ELOOP is the error for a symbolic link that may not be followed. A write that had reached
    // /dev/full would have failed with ENOSPC instead.
    EXPECT_EQ(failures[0].error, ELOOP);
    index_handle h;
    // Opening for update needs a usable copy A, so it gives 0 here although the search above could
    // read the disk.
    EXPECT_EQ(index_open(&h, dir.path(), IndexAccess::Update), 0);
    // A lock there is not written, and says why.
    failures.clear();
    EXPECT_EQ(index_toggle_lock_all(&roots[1], 1, &all, listed[0], 100, &failures), 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].disk, 0);
    EXPECT_EQ(failures[0].error, ELOOP);
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index01.bin")), copyB);
    // The link must still be there: the repair may neither replace it with a regular file nor
    // remove it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("index00.bin")));
}

TEST(RecorderIndexOpen, FileNamesWhateverTheirCase) {
    TempFolder dir;
    // Copy A is damaged so that the name matters for writing too: the repair has to land in
    // INDEX00.BIN as it is spelled on the disk.
    fixtures::WriteIndexCopies(dir.path(), SampleIndex(), CopyState::kBadChecksum,
                               CopyState::kSound, "INDEX00.BIN", "Index01.Bin");
    EXPECT_EQ(SearchAll({dir.path()}, Query(0xFFFF, 0x10, 0, 0xFFFFFFFF)).size(), 8u);
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("INDEX00.BIN")),
              fixtures::ReadFileBytes(dir.File("Index01.Bin")));
}

TEST(RecorderIndexOpen, FileBinNamesUsedOnlyWhenPlainIndexNames) {
    // The default copies list one recording, the named copies three: the count tells which
    // pair was read.
    IndexImage small(4);
    small.SetEntries(0, {Entry(kSched, 1, 10, 20, 0)});
    small.AddUsedFile(0, 1);
    IndexImage named(4);
    named.SetEntries(0, {Entry(kSched, 1, 10, 20, 0), Entry(kSched, 1, 20, 30, 1000),
                         Entry(kSched, 1, 30, 40, 2000)});
    named.AddUsedFile(0, 1);
    // 3 means that the named pair was read, 1 that the search fell back to the default pair. One
    // bad name is enough to reject both, as with indexA.bin and idx.bin. The extension has to be
    // lower case, and separators or a second dot in the name are refused.
    struct Case {
        std::string a, b;
        size_t expected;
    } cases[] = {
        {"indexA.bin", "indexB.bin", 3},   {"indexA.bin", "idx.bin", 1},
        {"indexA.BIN", "indexB.bin", 1},   {"index/../A.bin", "indexB.bin", 1},
        {"index\\A.bin", "indexB.bin", 1}, {"index..bin", "indexB.bin", 1},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        fixtures::WriteIndexCopies(dir.path(), small);
        // With this folder in place, index/../A.bin is a path that can be written and opened. The
        // fallback in that case then comes from the name check, not from a missing file.
        std::filesystem::create_directories(dir.File("index"));
        fixtures::WriteIndexCopies(dir.path(), named, CopyState::kSound, CopyState::kSound,
                                   c.a.find('\\') == std::string::npos ? c.a : "indexA.bin", c.b);
        fixtures::WriteFileBytes(dir.File("file.bin"), fixtures::MakeFileBin(c.a, c.b));
        EXPECT_EQ(SearchAll({dir.path()}, Query(0xFFFF, 0x10, 0, 100)).size(), c.expected)
            << c.a << " " << c.b;
    }
    TempFolder shortBin;
    fixtures::WriteIndexCopies(shortBin.path(), small);
    fixtures::WriteIndexCopies(shortBin.path(), named, CopyState::kSound, CopyState::kSound,
                               "indexA.bin", "indexB.bin");
    auto bin = fixtures::MakeFileBin("indexA.bin", "indexB.bin");
    // 63 bytes is one short of the 64 that are needed, so the default pair is read and one
    // recording is listed.
    bin.resize(63);
    fixtures::WriteFileBytes(shortBin.File("FILE.BIN"), bin);
    EXPECT_EQ(SearchAll({shortBin.path()}, Query(0xFFFF, 0x10, 0, 100)).size(), 1u);
    // Growing from 63 bytes also sets the 64th to 0x41, and the named pair must still be found.
    // The other 136 bytes lie beyond the part that is read.
    bin.resize(200, 0x41);  // only the first 64 bytes count
    fixtures::WriteFileBytes(shortBin.File("FILE.BIN"), bin);
    EXPECT_EQ(SearchAll({shortBin.path()}, Query(0xFFFF, 0x10, 0, 100)).size(), 3u);
}

TEST(RecorderIndexOpen, FileBinNamesInCodePage936) {
    TempFolder dir;
    IndexImage image(2);
    image.SetEntries(0, {Entry(kSched, 1, 10, 20, 0)});
    image.AddUsedFile(0, 1);
    // The "A.bin" and "B.bin" endings are joined at run time on purpose: written in the same
    // literal, the A or B would be taken as a further digit of the hex escape before it.
    const std::string utf8 = "index\xE5\xA4\x87";  // "index" and one Chinese character
    const std::string cp936 = "index\xB1\xB8";     // the same in code page 936
    fixtures::WriteIndexCopies(dir.path(), image, CopyState::kSound, CopyState::kSound,
                               utf8 + "A.bin", utf8 + "B.bin");
    fixtures::WriteFileBytes(dir.File("file.bin"),
                             fixtures::MakeFileBin(cp936 + "A.bin", cp936 + "B.bin"));
    // No default pair exists in this folder, so the one result can come only from converting the
    // names in file.bin to the UTF-8 names on the disk.
    EXPECT_EQ(SearchAll({dir.path()}, Query(0xFFFF, 0x10, 0, 100)).size(), 1u);
}

TEST(RecorderIndexSearch, ChannelTimeEventAndLockFilters) {
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), SampleIndex());
    const DWORD all = 0xFFFFFFFF;
    // A recording matches when it ends after the query's start and begins before the query's end.
    // With a query start of 1100, the recording from 1000 to 1100 is left out and the one from
    // 1100 to 1200 is listed; with a query end of 1100 it is the other way round.
    struct Case {
        const char* what;
        index_query q;
        std::vector<DWORD> starts;  // newest first
    } cases[] = {
        {"everything",
         Query(0xFFFF, 0x10, 0, all),
         {2000, 1600, 1500, 1200, 1150, 1100, 1050, 1000}},
        {"channel 1", Query(0x0001, 0x10, 0, all), {1200, 1100, 1000}},
        {"channels 2 and 4", Query(0x000A, 0x10, 0, all), {1600, 1500, 1150, 1050}},
        {"end equal to query start is left out", Query(0x0001, 0x10, 1100, all), {1200, 1100}},
        {"start equal to query end is left out", Query(0x0001, 0x10, 0, 1100), {1000}},
        {"alarm only", Query(0xFFFF, kAlarm, 0, all), {1500, 1200}},
        {"scheduled or manual",
         Query(0xFFFF, kSched | kManual, 0, all),
         {2000, 1600, 1150, 1050, 1000}},
        {"no event bit in the mask", Query(0xFFFF, 0x20, 0, all), {}},
        {"locked only", Query(0xFFFF, 0x10, 0, all, 0), {1200, 1150}},
        {"unlocked only", Query(0xFFFF, 0x10, 0, all, 1), {2000, 1600, 1500, 1100, 1050, 1000}},
    };
    for (const auto& c : cases) {
        auto results = SearchAll({dir.path()}, c.q);
        EXPECT_EQ(Starts(results), c.starts) << c.what;
    }
    index_query q = Query(0x0008, 0x10, 0, all);
    std::vector<index_result> current(10);
    // The return value goes straight into resize, which would take -1 as a huge size. The limit of
    // 10 is well above the two recordings of channel 4.
    current.resize(index_search_all(&dir.path(), 1, &q, current.data(), 10));
    ASSERT_EQ(current.size(), 2u);
    EXPECT_EQ(+q.format, 1u);
    EXPECT_EQ(+current[0].channel, 4);
    EXPECT_EQ(+current[0].file_no, 3);
    // Newest first puts the recording that starts at 1600 in front, the second entry of file 3,
    // hence offset 1000.
    EXPECT_EQ(+current[0].start_offset, 1000u);
    EXPECT_EQ(+current[0].size, 1000u);
}

TEST(RecorderIndexSearch, FormatZeroTakesChannelsFromDescriptorsAndIgnoresLocks) {
    IndexImage image = SampleIndex(0);
    image.entry(0, 0).channel = 0x90;  // the entry nibble is not read with format 0
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), image);
    // The filter asks for locked recordings only, yet all three of channel 1 are expected, though
    // just the one at 1200 is locked.
    index_query q = Query(0x0001, 0x10, 0, 0xFFFFFFFF, 0);
    // A value the disk does not have, so that the 0 checked below must have been written by the
    // search.
    q.format = 7;
    std::vector<index_result> results(10);
    results.resize(index_search_all(&dir.path(), 1, &q, results.data(), 10));
    EXPECT_EQ(+q.format, 0u);
    EXPECT_EQ(Starts(results), (std::vector<DWORD>{1200, 1100, 1000}));
    for (const auto& r : results) EXPECT_EQ(+r.channel, 1);
}

TEST(RecorderIndexSearch, EntriesThatAreNeverListed) {
    // Each of the first three entries has one fault: a size of 0, no event bit, or an end before
    // its start. Their times all fall within the query and their channel matches, so nothing else
    // could keep them out.
    IndexImage image(4);
    EntrySpec emptySize = Entry(kSched, 1, 10, 20, 500, 0);
    EntrySpec noEvent = Entry(0, 1, 20, 30, 1000);
    EntrySpec backwards = Entry(kSched, 1, 40, 35, 2000);
    EntrySpec good = Entry(kSched, 1, 50, 60, 3000);
    image.SetEntries(0, {emptySize, noEvent, backwards, good});
    image.AddUsedFile(0, 1);
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), image);
    EXPECT_EQ(Starts(SearchAll({dir.path()}, Query(0xFFFF, 0x1F, 0, 100))),
              (std::vector<DWORD>{50}));
}

TEST(RecorderIndexSearch, HostileCountsAndChannelsAreSkipped) {
    // Format 0 makes the channel in the descriptor decide, so files 0 and 1 drop out although
    // their entries carry channel 1.
    IndexImage image(4, 0);
    image.SetEntries(0, {Entry(kSched, 1, 10, 20, 0)});
    image.SetEntries(1, {Entry(kSched, 1, 30, 40, 0)});
    image.SetEntries(2, {Entry(kSched, 1, 50, 60, 0)});
    image.AddUsedFile(0, 0);                     // channel 0 matches no mask
    image.AddUsedFile(1, 17);                    // nor does channel 17
    image.AddUsedFile(7, 1, 0, 0, 100);          // file number beyond N
    image.AddUsedFile(2, 1, 0xFFFF, 0, 100);     // last entry index beyond 255: clamped
    image.header().current[1] = {9, 0, 0, 100};  // current file beyond N
    image.header().current[2] = {0xFFFF, 0, 0, 100};
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), image);
    auto results = SearchAll({dir.path()}, Query(0xFFFF, 0x10, 0, 100));
    // Only file 2 has a valid channel and file number. Its walk goes up to the clamped index, and
    // the entries that were not filled in must add nothing.
    EXPECT_EQ(Starts(results), (std::vector<DWORD>{50}));
}

TEST(RecorderIndexSearch, ShortReadStopsTheWalkWithoutStaleEntries) {
    IndexImage image(2);
    image.SetEntries(0, {Entry(kSched, 1, 10, 20, 0), Entry(kSched, 1, 20, 30, 1000),
                         Entry(kSched, 1, 30, 40, 2000)});
    image.SetEntries(1, {Entry(kSched, 1, 50, 60, 0), Entry(kSched, 1, 60, 70, 1000),
                         Entry(kSched, 1, 70, 80, 2000)});
    image.AddUsedFile(0, 1);
    image.AddUsedFile(1, 1);
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), image);
    index_handle h;
    // The open has to come before the cut, because verification refuses a file that is even one
    // byte short.
    ASSERT_EQ(index_open(&h, dir.path()), 1);
    // The disk shrinks under the open handle: file 1's block ends inside its second entry.
    ASSERT_EQ(truncate(dir.File("index00.bin").c_str(),
                       static_cast<off_t>(index_entry_offset(&h, 1, 1) + 10)),
              0);
    index_query q = Query(0xFFFF, 0x10, 0, 1000);
    std::vector<index_result> out(10);
    int n = index_search(&h, &q, out.data(), 10, 0, 0);
    // Three recordings of file 0 and the first of file 1. File 1's second entry is only partly
    // there; entries left in a buffer from file 0 would show up as extra results.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(+out[3].start, 50u);
}

TEST(RecorderIndexSearch, RingOrderWrapsAroundTheSlots) {
    IndexImage image(3);
    // With three slots and a start at 2, the first used file sits in slot 2 and the second in (2 +
    // 1) % 3 = 0. A walk beginning at slot 0 would give 30 before 10.
    image.SetRingStart(2);
    image.SetEntries(0, {Entry(kSched, 1, 10, 20, 0)});
    image.SetEntries(1, {Entry(kSched, 2, 30, 40, 0)});
    image.AddUsedFile(0, 1);  // slot 2
    image.AddUsedFile(1, 2);  // slot 0
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), image);
    index_handle h;
    ASSERT_EQ(index_open(&h, dir.path()), 1);
    index_query q = Query(0xFFFF, 0x10, 0, 100);
    index_result out[4] = {};
    // The last two arguments come back in the results: 7 as the tag and 3 as the disk number.
    ASSERT_EQ(index_search(&h, &q, out, 4, 7, 3), 2);
    EXPECT_EQ(+out[0].start, 10u);  // search order before sorting
    EXPECT_EQ(+out[1].start, 30u);
    EXPECT_EQ(+out[0].tag, 7);
    EXPECT_EQ(+out[0].disk, 3);
}

TEST(RecorderIndexSearch, LimitAcrossTwoDisks) {
    TempFolder a, b;
    fixtures::WriteIndexCopies(a.path(), SampleIndex());
    fixtures::WriteIndexCopies(b.path(), SampleIndex());
    int rc = 0;
    // Two disks of eight recordings fill a limit of 16 exactly, which is not an overflow. With 15
    // the call returns -1, but the 15 results it holds are still sorted.
    auto exact = SearchAll({a.path(), b.path()}, Query(0xFFFF, 0x10, 0, 0xFFFFFFFF), 16, &rc);
    EXPECT_EQ(rc, 16);
    rc = 0;
    auto over = SearchAll({a.path(), b.path()}, Query(0xFFFF, 0x10, 0, 0xFFFFFFFF), 15, &rc);
    EXPECT_EQ(rc, -1);
    ASSERT_EQ(over.size(), 15u);
    EXPECT_TRUE(std::is_sorted(
        over.begin(), over.end(),
        [](const index_result& x, const index_result& y) { return x.start > y.start; }));
    EXPECT_EQ(+over[0].start, 2000u);
    EXPECT_EQ(std::count_if(exact.begin(), exact.end(),
                            [](const index_result& r) { return r.disk == 1; }),
              8);
    // For an empty vector data() may be null, so the search gets a count of 0 and possibly no list
    // at all.
    std::vector<std::string> none;
    EXPECT_EQ(SearchAll(none, Query(0xFFFF, 0x10, 0, 1)).size(), 0u);
}

TEST(RecorderIndexSort, NewestFirstWithTheBubblePassTieOrder) {
    // A fixed seed gives the same rounds on each run, so a failure can be repeated from the round
    // number it prints.
    std::mt19937 rng(7);
    // Small spreads force ties: a spread of 1 makes all start times 0, while 100000000 makes equal
    // ones rare.
    const DWORD spreads[] = {100000000u, 1, 2, 3, 8, 40};
    for (int round = 0; round < 600; ++round) {
        const DWORD spread = spreads[round % 6];
        // Between 1 and 40 results in the first 500 rounds, then up to 400.
        std::vector<index_result> r(1 + rng() % (round < 500 ? 40 : 400));
        for (size_t i = 0; i < r.size(); ++i) {
            r[i] = index_result{};
            r[i].start = rng() % spread;
            // The offset records the original position, which makes the order among equal start
            // times visible.
            r[i].start_offset = static_cast<DWORD>(i);
        }
        // The reference order comes from a plain bubble sort that also swaps equal neighbours.
        // Three equal results 0, 1, 2 become 1, 2, 0 after the first pass and 2, 1, 0 after the
        // second, so a stable sort would fail here.
        std::vector<index_result> bubble = r;
        for (int p = static_cast<int>(bubble.size()) - 1; p >= 1; --p)
            for (int i = 0; i < p; ++i)
                if (!(bubble[i].start > bubble[i + 1].start)) std::swap(bubble[i], bubble[i + 1]);
        EXPECT_EQ(index_sort_results(r.data(), static_cast<int>(r.size())), 1);
        for (size_t i = 0; i < r.size(); ++i)
            ASSERT_EQ(+r[i].start_offset, +bubble[i].start_offset)
                << "round " << round << " at " << i;
    }
}

TEST(RecorderIndexMatchEvent, Table) {
    // The lock bit is no event, so flags 0x80 fail even against 0x10, and the mask bits in 0xE0
    // select nothing. Otherwise one shared bit is enough: 0x0C and 0x08 share 0x08, while 0x04 and
    // 0x0B share none.
    struct Case {
        BYTE flags, mask;
        int expected;
    } cases[] = {{0x00, 0x1F, 0}, {0x80, 0x10, 0}, {0x01, 0x00, 0}, {0x01, 0xE0, 0},
                 {0x01, 0x10, 1}, {0x02, 0x02, 1}, {0x04, 0x0B, 0}, {0x0C, 0x08, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(index_match_event(c.flags, c.mask), c.expected)
            << int(c.flags) << " " << int(c.mask);
}

TEST(RecorderIndexBusNumber, ReadBoundedWithoutNul) {
    index_result r{};
    // All 11 bytes are used, leaving no room for a terminating NUL. The letters put into spare
    // would appear in the result if the read ran on into that field.
    std::memcpy(r.bus_number, "ABCDEFGHIJK", 11);
    std::memcpy(r.spare, "XYZ", 3);
    EXPECT_EQ(index_bus_number(r), "ABCDEFGHIJK");
    // A shorter number ends at its first NUL; the eight zero bytes overwrite what was left of the
    // long one.
    std::memcpy(r.bus_number, "B12\0\0\0\0\0\0\0\0", 11);
    EXPECT_EQ(index_bus_number(r), "B12");
}

}  // namespace
