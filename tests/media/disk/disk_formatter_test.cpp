/*
 * Checks that clearing a recorder disk resets both index copies and zeroes no more than the header
 * of a recording file. The index tests write a pair of used copies into a temporary folder, call
 * FormatIndexFiles and compare the bytes, either with a layout worked out by hand or with a
 * snapshot taken just before the call. The recording tests give a formatter its counter and folder
 * before ClearRecordFiles, whose return value is the number of files it could not clear. Missing
 * files add to the progress but not to that number.
 */
#include "media/disk/disk_formatter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "media/disk/recorder_index.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using fixtures::IndexImage;
using fixtures::TempFolder;

// A used index of `n` files: file 0 holds two recordings of channel 1, file 1 is current.
IndexImage UsedIndex(std::uint32_t n) {
    // `n` has to be at least 2, because files 0 and 1 both get entries below.
    IndexImage image(n);
    // The second entry carries the lock bit 0x80, so a format has to drop a locked recording too.
    image.SetEntries(0, {fixtures::MakeEntry(0x01, 1, 100, 200, 0, 500),
                         fixtures::MakeEntry(0x81, 1, 200, 300, 500, 500)});
    image.SetEntries(1, {fixtures::MakeEntry(0x04, 2, 400, 500, 0, 500)});
    image.AddUsedFile(0, 1);
    image.SetCurrentFile(2, 1);
    image.header().format = 1;
    return image;
}

// Gives 1 for a sound copy. A file that cannot be opened gives -1, so a missing copy also fails an
// expectation of 1.
int Verify(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    return f ? index_verify_file(f.get()) : -1;
}

TEST(DiskFormatter, FreshIndexForOneHundredFiles) {
    TempFolder dir;
    // The two names differ in case on purpose: the formatter has to find both copies however their
    // names are written.
    fixtures::WriteIndexCopies(dir.path(), UsedIndex(100), fixtures::CopyState::kSound,
                               fixtures::CopyState::kSound, "index00.bin", "INDEX01.BIN");
    CDiskFormatter formatter;
    ASSERT_EQ(formatter.FormatIndexFiles(dir.path()), 0);
    // The count comes from the old index, as nothing else tells the formatter how many files there
    // are.
    EXPECT_EQ(formatter.GetFileCount(), 100);
    for (const char* name : {"index00.bin", "INDEX01.BIN"}) {
        auto bytes = fixtures::ReadFileBytes(dir.File(name));
        // 512 header bytes, 100 descriptors of 16 bytes and 100 entry areas of 8192 bytes: 512 +
        // 1600 + 819200 = 821312.
        ASSERT_EQ(bytes.size(), 821312u) << name;
        partition_index_header h;
        std::memcpy(&h, bytes.data(), sizeof(h));
        // The unary plus hands the macro a promoted copy of the value, so that no reference is
        // bound to the struct member itself.
        EXPECT_EQ(+h.checksum, 16932u);
        EXPECT_EQ(+h.word0, 1u);
        EXPECT_EQ(+h.word2, 1u);
        EXPECT_EQ(+h.nr_used, 0u);
        EXPECT_EQ(+h.format, 0);
        // 0xFFFF marks a slot without a current file; the used index had file 1 in one of them.
        for (const auto& c : h.current) EXPECT_EQ(+c.file_no, 0xFFFF);
        for (std::uint32_t s = 0; s < 100; ++s) {
            file_use_info d;
            // Descriptor s starts at 512 + 16 * s, so the last one, s = 99, starts at 2096 and
            // ends at 2112, where the entry areas begin.
            std::memcpy(&d, bytes.data() + 512 + 16 * s, sizeof(d));
            EXPECT_EQ(+d.file_no, s);
            EXPECT_EQ(+d.channel, 0xFF);
            EXPECT_EQ(+d.unused, 0xFF);
            EXPECT_EQ(d.last_entry + d.start + d.end, 0u);
        }
        EXPECT_TRUE(
            std::all_of(bytes.begin() + 512 + 1600, bytes.end(), [](auto b) { return b == 0; }));
        EXPECT_EQ(Verify(dir.File(name)), 1);
    }
    // The widest query, over all times and with locked and unlocked recordings, must still list
    // nothing.
    index_query q{};
    q.channel_mask = 0xFFFF;
    q.event_mask = 0x1F;
    q.end = 0xFFFFFFFF;
    q.lock_filter = 2;
    index_result results[8];
    std::string root = dir.path();
    EXPECT_EQ(index_search_all(&root, 1, &q, results, 8), 0);
}

TEST(DiskFormatter, RefusedIndexFilesStayUnchanged) {
    struct Case {
        const char* what;
        void (*damage)(const std::string& root);
        // False where the test asks only that copy A is sound after the refusal, not that it kept
        // its old bytes.
        bool copyAUnchanged;
    } cases[] = {
        {"N = 0 in copy A",
         [](const std::string& root) {
             // Built for one file and then given a count of 0, so the file is longer than a bare
             // header and only its count is wrong.
             IndexImage empty(1);
             empty.header().nr_files = 0;
             fixtures::WriteFileBytes(root + "/index00.bin", empty.Bytes());
         },
         true},
        {"copy A one byte longer than its count says",
         [](const std::string& root) {
             auto bytes = UsedIndex(4).Bytes();
             bytes.push_back(0);
             fixtures::WriteFileBytes(root + "/index00.bin", bytes);
         },
         true},
        {"copy A shorter than a header",
         [](const std::string& root) {
             fixtures::WriteFileBytes(root + "/index00.bin", {1, 2, 3});
         },
         true},
        {"copy A missing", [](const std::string& root) { unlink((root + "/index00.bin").c_str()); },
         true},
        {"copy B shorter than its count says",
         [](const std::string& root) {
             auto bytes = UsedIndex(4).Bytes();
             // 8208 is 16 + 8192, one file's descriptor and entry area. Copy B then has the size
             // of a three-file index, 25136 bytes, while its header still says 4.
             bytes.resize(bytes.size() - 8208);
             fixtures::WriteFileBytes(root + "/index01.bin", bytes);
         },
         false},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        fixtures::WriteIndexCopies(dir.path(), UsedIndex(4));
        c.damage(dir.path());
        // The snapshots are taken after the damage, so "unchanged" means as damaged, not as first
        // written.
        auto a = fixtures::ReadFileBytes(dir.File("index00.bin"));
        auto b = fixtures::ReadFileBytes(dir.File("index01.bin"));
        CDiskFormatter formatter;
        EXPECT_EQ(formatter.FormatIndexFiles(dir.path()), -1) << c.what;
        EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index01.bin")), b) << c.what;
        if (c.copyAUnchanged)
            EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index00.bin")), a) << c.what;
        else
            EXPECT_EQ(Verify(dir.File("index00.bin")), 1) << c.what;
    }
}

TEST(DiskFormatter, IndexNamesFromFileBin) {
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), UsedIndex(4), fixtures::CopyState::kSound,
                               fixtures::CopyState::kSound, "indexA.bin", "indexB.bin");
    // A second pair under the usual names acts as a decoy: it must stay untouched when file.bin
    // names other files.
    fixtures::WriteIndexCopies(dir.path(), UsedIndex(4));
    fixtures::WriteFileBytes(dir.File("file.bin"),
                             fixtures::MakeFileBin("indexA.bin", "indexB.bin"));
    auto defaultCopy = fixtures::ReadFileBytes(dir.File("index00.bin"));
    CDiskFormatter formatter;
    ASSERT_EQ(formatter.FormatIndexFiles(dir.path()), 0);
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index00.bin")), defaultCopy);
    // indexA.bin began with the same image as index00.bin, so a difference now can only come from
    // the format.
    EXPECT_NE(fixtures::ReadFileBytes(dir.File("indexA.bin")), defaultCopy);
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("indexA.bin")),
              fixtures::ReadFileBytes(dir.File("indexB.bin")));
}

TEST(DiskFormatter, ClearRecordFilesZeroesHeadersAndCountsProgress) {
    TempFolder dir;
    // File 3 is left out, to show that a gap in the numbering is no failure.
    for (std::uint32_t i = 0; i < 5; ++i)
        if (i != 3)
            fixtures::WritePlainZebFile(dir.path(), i, 1000, static_cast<std::uint8_t>(i + 1));
    // A differently cased name is still a recording file; one shorter than a header
    // object is not grown.
    rename(dir.File("zeb00004.qbv").c_str(), dir.File("ZEB00004.QBV").c_str());
    fixtures::WritePlainZebFile(dir.path(), 2, 10, 9);
    auto before = fixtures::ReadFileBytes(dir.File("zeb00000.qbv"));

    // Starting at -1 and ending at 5 shows that the default mode counts from 0 instead of adding
    // to the old value.
    std::atomic<int> progress{-1};
    CDiskFormatter formatter;
    formatter.SetProgressCounter(&progress);
    formatter.SetDiskPath(dir.path());
    EXPECT_EQ(formatter.ClearRecordFiles(5), 0);
    EXPECT_EQ(progress.load(), 5);
    for (const char* name : {"zeb00000.qbv", "zeb00001.qbv", "ZEB00004.QBV"}) {
        auto bytes = fixtures::ReadFileBytes(dir.File(name));
        ASSERT_EQ(bytes.size(), 1000u) << name;
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 68, [](auto b) { return b == 0; }))
            << name;
        // The header is bytes 0 to 67, so byte 68 is the first that must survive.
        EXPECT_NE(bytes[68], 0) << name;
    }
    auto cleared = fixtures::ReadFileBytes(dir.File("zeb00000.qbv"));
    EXPECT_TRUE(std::equal(before.begin() + 68, before.end(), cleared.begin() + 68));
    // Only the 10 bytes that exist are zeroed; writing all 68 would have lengthened the file.
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("zeb00002.qbv")), std::vector<std::uint8_t>(10, 0));

    // In the adding mode the counter keeps its value, 10 + 5 = 15, so several runs can share one
    // counter.
    progress = 10;
    CDiskFormatter adding;
    adding.SetProgressCounter(&progress);
    adding.SetMode(CDiskFormatter::kModeAddOne);
    adding.SetDiskPath(dir.path());
    EXPECT_EQ(adding.ClearRecordFiles(5), 0);
    EXPECT_EQ(progress.load(), 15);

    // Without a folder nothing is processed, so the counter stays at 15.
    CDiskFormatter noRoot;
    noRoot.SetProgressCounter(&progress);
    noRoot.ClearRecordFiles(5);
    EXPECT_EQ(progress.load(), 15);
}

TEST(DiskFormatter, RecordingFilesThatCannotBeClearedAreCounted) {
    const char* readOnly = "/sys/devices/system/cpu/online";  // refuses to open for writing
    if (access(readOnly, R_OK) != 0) GTEST_SKIP() << "no read-only system file here";
    TempFolder dir;
    fixtures::WritePlainZebFile(dir.path(), 0, 100);
    ASSERT_EQ(symlink(readOnly, dir.File("zeb00001.qbv").c_str()), 0);
    std::atomic<int> progress{0};
    CDiskFormatter formatter;
    formatter.SetProgressCounter(&progress);
    formatter.SetDiskPath(dir.path());
    EXPECT_EQ(formatter.ClearRecordFiles(3), 1);
    // One file cleared, one refused and one missing make 3: progress reaches the requested count
    // even after a failure.
    EXPECT_EQ(progress.load(), 3);
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("zeb00000.qbv"))[0], 0);
}

TEST(DiskFormatter, FillIndexFileHead) {
    // Left uninitialised, so the exact sum below also depends on the fill setting every byte that
    // is summed.
    partition_index_header h;
    EXPECT_EQ(fillindexfilehead(0, &h), -1);
    EXPECT_EQ(fillindexfilehead(5, nullptr), -1);
    // Four different bytes show that the count enters the check sum byte by byte: 1 + 2 + 3 + 4 =
    // 10 on top of 16832. A count of 100 gives 16932 in the same way.
    ASSERT_EQ(fillindexfilehead(0x01020304, &h), 0);
    EXPECT_EQ(+h.checksum, 16832u + 1 + 2 + 3 + 4);
    EXPECT_EQ(+h.checksum, index_header_checksum(h));
}

}  // namespace
