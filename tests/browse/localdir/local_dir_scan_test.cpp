/*
 * Checks the path from a folder of recordings to the page's rows and its list file, using real
 * files in a temporary folder. ScanRecordingFolder turns the files into entries and
 * FileScannedEntries files them by channel; from those lists FilterLocalDir builds the shown rows
 * and WriteLocalListFile writes the text file. The tests on the scanned folder share one set of
 * clips, so the counts, times and orders they expect all hang on what SetUp writes. Row texts with
 * sorting, and the recorder-root check, need no clips and stand apart.
 */
#include "browse/localdir/local_dir_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/browse/localdir/local_dir_fixture.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using localdirtest::kTen;
using localdirtest::WriteClip;

// The keys must be there beforehand: FileScannedEntries files an entry only under a key the map
// already has, so a recording of channel 5 finds no list here.
ChannelRecordingMap FourChannels() {
    return {{1, {}}, {2, {}}, {3, {}}, {4, {}}};
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LocalDirScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A clip ends its length after its start: A123 runs from kTen to kTen + 600, B7 from kTen
        // + 1200 to kTen + 1260.
        ASSERT_TRUE(WriteClip(folder.File("A123_ch1.qbv"), 0, kTen, 600));
        ASSERT_TRUE(WriteClip(folder.File("B7_ch2.qbv"), 1, kTen + 1200, 60));
        // The suffix in capitals still counts, and as the name has no "_ch" part, the entry's bus
        // number stays empty.
        ASSERT_TRUE(WriteClip(folder.File("record.QBV"), 2, kTen - 3600, 30));
        ASSERT_TRUE(WriteClip(folder.File("C9_ch5.qbv.bak"), 4, kTen, 30));  // no key 5
        // From here on nothing may become an entry: the right suffix with no recording inside,
        // another suffix, a folder, and a link to a device whose reading never ends, which would
        // hang a scan that read it through.
        fixtures::WriteFileOrThrow(folder.File("x.qbv"), std::vector<std::uint8_t>(4096, 0x5a));
        fixtures::WriteFileOrThrow(folder.File("notes.txt"), {1, 2, 3});
        std::filesystem::create_directory(folder.File("dir.qbv"));
        std::filesystem::create_symlink("/dev/zero", folder.File("zero.qbv"));
    }
    fixtures::TempFolder folder;
};

TEST_F(LocalDirScanTest, ScanKeepsTheRecordingsInNameOrderWithTheirBusNumbers) {
    const std::vector<RecordingEntry> entries = ScanRecordingFolder(folder.path());
    ASSERT_EQ(entries.size(), 4u);
    struct Want {
        const char* name;
        const wchar_t* bus;
        int channel;
        std::uint32_t start, end;
    };
    const Want want[] = {{"A123_ch1.qbv", L"A123", 0, kTen, kTen + 600},
                         {"B7_ch2.qbv", L"B7", 1, kTen + 1200, kTen + 1260},
                         {"C9_ch5.qbv.bak", L"C9", 4, kTen, kTen + 30},
                         {"record.QBV", L"", 2, kTen - 3600, kTen - 3570}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(entries[i].path, folder.File(want[i].name));
        EXPECT_EQ(entries[i].busNumber, want[i].bus);
        EXPECT_EQ(entries[i].channel, want[i].channel);
        // The entry's own channel counts from 0 and the one in its result from 1, so B7 has 1 and
        // 2.
        EXPECT_EQ(int(entries[i].result.channel), want[i].channel + 1);
        EXPECT_EQ(DWORD(entries[i].result.start), want[i].start);
        EXPECT_EQ(DWORD(entries[i].result.end), want[i].end);
        EXPECT_EQ(DWORD(entries[i].result.size), std::filesystem::file_size(entries[i].path));
        EXPECT_EQ(entries[i].sequence, int(i + 1));
        EXPECT_TRUE(entries[i].startStamp.empty());
    }

    ChannelRecordingMap channels = FourChannels();
    channels[1].push_back(entries[3]);  // left from an earlier scan
    std::vector<RecordingEntry> all;
    FileScannedEntries(entries, channels, all);
    // All four entries reach the flat list, C9 among them, yet the map grows no key 5 for it.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(channels.size(), 4u);
    // The planted copy of record.QBV is gone: filing empties the list first, so a second scan
    // doesn't add to the first.
    EXPECT_EQ(channels[1].size(), 1u);
    EXPECT_EQ(channels[1][0].busNumber, L"A123");
    EXPECT_EQ(channels[3].size(), 1u);
    // A folder that doesn't exist gives no entries rather than an exception.
    EXPECT_TRUE(ScanRecordingFolder(folder.File("missing")).empty());
}

TEST_F(LocalDirScanTest, FilterTakesRangesTouchingAnEndAndTheBusNumber) {
    ChannelRecordingMap channels = FourChannels();
    std::vector<RecordingEntry> all;
    FileScannedEntries(ScanRecordingFolder(folder.path()), channels, all);
    const std::wstring a123 = L"A123", none;
    struct Case {
        std::uint32_t from, to;
        // Null takes every bus number, while a pointer to an empty string takes only the entries
        // without one.
        const std::wstring* bus;
        std::vector<std::wstring> buses;  // the rows' bus numbers, newest first
    };
    // Both ends of a range count: A123 ends at kTen + 600, so a range from that second keeps it
    // and one from kTen + 601 drops it. The third range is a single second, the start of
    // record.QBV. C9 overlaps some of the ranges but is never listed, as its channel has no list
    // to filter.
    const Case cases[] = {
        {kTen + 600, kTen + 3600, nullptr, {L"B7", L"A123"}},
        {kTen + 601, kTen + 3600, nullptr, {L"B7"}},
        {kTen - 3600, kTen - 3600, nullptr, {L""}},
        {kTen - 7200, kTen + 7200, nullptr, {L"B7", L"A123", L""}},
        {kTen - 7200, kTen + 7200, &a123, {L"A123"}},
        {kTen - 7200, kTen + 7200, &none, {L""}},
        {kTen + 7200, kTen + 9000, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from - kTen << ".." << c.to - kTen);
        LocalDirFilter f = FilterLocalDir(channels, c.from, c.to, c.bus);
        ASSERT_EQ(f.rows.size(), c.buses.size());
        // The channel lists are filtered along with the rows, so together they keep as many
        // entries as there are rows.
        std::size_t kept = 0;
        for (const auto& [channel, list] : f.channels) kept += list.size();
        EXPECT_EQ(kept, c.buses.size());
        for (std::size_t i = 0; i < f.rows.size(); ++i) {
            EXPECT_EQ(f.rows[i].busNumber, c.buses[i]);
            // The list and the rows run in parallel, numbered from 1 in the shown order and not by
            // the scan's sequence: B7 was scanned second but is row 1 when it is the newest.
            EXPECT_EQ(f.list[i].rowNumber, int(i + 1));
            EXPECT_EQ(f.rows[i].rowIndex, i + 1);
            EXPECT_EQ(f.rows[i].numberText, std::to_wstring(i + 1));
        }
    }
}

TEST(LocalDirRowTest, RowTextsAndSortKeepTheRowsEntry) {
    RecordingEntry entry;
    entry.result.channel = 3;
    entry.result.start = kTen;
    entry.result.end = kTen + 25 * 3600 + 61;  // hours past 24 are not wrapped
    // The size is shown in whole units of 1024 bytes with the rest dropped: 11263 bytes give 10,
    // not 11.
    entry.result.size = 10 * 1024 + 1023;
    entry.busNumber = L"Z1";
    const RecordDisplayItem row = LocalDirRow(entry, 7);
    EXPECT_EQ(row.numberText, L"7");
    EXPECT_EQ(row.channelText, L"3");
    EXPECT_EQ(row.startText, L"2016-05-01 10:00:00");
    EXPECT_EQ(row.endText, L"2016-05-02 11:01:01");
    EXPECT_EQ(row.sizeText, L"10");
    EXPECT_EQ(row.durationText, L"25:01:01");

    std::vector<RecordDisplayItem> rows;
    const wchar_t* buses[] = {L"C", L"A", L"B"};
    for (int i = 0; i < 3; ++i) {
        RecordingEntry e = entry;
        e.busNumber = buses[i];
        // C, A and B last 30, 20 and 10 seconds, so sorting by bus number and by length put
        // different rows first.
        e.result.end = kTen + 10 * (3 - i);
        rows.push_back(LocalDirRow(e, i + 1));
    }
    SortDisplayRows(rows, 1, true);
    EXPECT_EQ(rows[0].busNumber, L"A");
    // rowIndex keeps the number the row was built with, so a sorted row still leads back to its
    // entry: A was built second.
    EXPECT_EQ(rows[0].rowIndex, 2u);
    SortDisplayRows(rows, 6, true);
    EXPECT_EQ(rows[0].rowIndex, 3u);
    EXPECT_EQ(rows[0].durationText, L"00:00:10");
}

TEST_F(LocalDirScanTest, ListFileIsWrittenFreshAndNeverThroughALink) {
    ChannelRecordingMap channels = FourChannels();
    std::vector<RecordingEntry> all;
    FileScannedEntries(ScanRecordingFolder(folder.path()), channels, all);
    fixtures::TempFolder temp;
    const std::string list = temp.File("korvaneplay.txt");

    fixtures::WriteFileOrThrow(list, std::vector<std::uint8_t>(100, 'x'));
    ASSERT_TRUE(WriteLocalListFile(list, channels));
    // One line for each filed entry in channel order, with nWindow one below chn. C9 has no line
    // because the file is written from the map, not from the flat list.
    EXPECT_EQ(ReadText(list),
              "chn=1,nWindow=0,filename=" + folder.File("A123_ch1.qbv") + ",begintime=,car=A123\n" +
                  "chn=2,nWindow=1,filename=" + folder.File("B7_ch2.qbv") + ",begintime=,car=B7\n" +
                  "chn=3,nWindow=2,filename=" + folder.File("record.QBV") + ",begintime=,car=\n");
    struct stat info {};
    ASSERT_EQ(stat(list.c_str(), &info), 0);
    // Only the owner may read or write the list, even when a file of that name was there before
    // the call.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string target = temp.File("target");
    fixtures::WriteFileOrThrow(target, {'k', 'e', 'e', 'p'});
    std::filesystem::remove(list);
    std::filesystem::create_symlink(target, list);
    // With a link at the name the write fails, and both the link and its target stay as they were.
    EXPECT_FALSE(WriteLocalListFile(list, channels));
    EXPECT_EQ(ReadText(target), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(list));
    std::filesystem::remove(list);
    std::filesystem::create_directory(list);
    EXPECT_FALSE(WriteLocalListFile(list, channels));
}

TEST(LocalDirRootTest, FolderOnARecorderRootByWholeComponents) {
    fixtures::TempFolder temp;
    std::filesystem::create_directories(temp.File("rec/clips/a"));
    std::filesystem::create_directories(temp.File("rec2"));
    std::filesystem::create_symlink(temp.File("rec/clips"), temp.File("link"));
    const std::vector<std::string> roots = {temp.File("rec")};
    struct Case {
        std::string folder;
        bool onRecorder;
    };
    // Links and ".." are resolved before the comparison, so the link into rec/clips counts as on
    // the root. rec2 starts with the same letters as rec but is another folder, and a root's
    // parent is not on the root.
    const Case cases[] = {{temp.File("rec"), true},
                          {temp.File("rec/"), true},
                          {temp.File("rec/clips/a"), true},
                          {temp.File("rec/clips/../clips"), true},
                          {temp.File("link"), true},
                          {temp.File("rec2"), false},
                          {temp.path(), false},
                          {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsOnRecorderRoot(c.folder, roots), c.onRecorder) << c.folder;
}

}  // namespace
