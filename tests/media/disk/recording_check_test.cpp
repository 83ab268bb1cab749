/*
 * Lays out a recorder disk with two recordings a minute apart and checks how a listed recording is
 * told from whatever now lies at its place. The fixture searches that disk for its entries and
 * cuts one container header out of the recorded file. One test hands altered copies of that header
 * straight to the comparison. The other lets the check open the file itself, through entries whose
 * offset or path has been changed.
 */
#include "media/disk/recording_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "tests/browse/backup/backup_fixture.h"

namespace {

using fixtures::TempFolder;
constexpr std::uint32_t kStart = 1714550400;  // 2024-05-01 08:00:00

class RecordingCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::RecorderDiskSpec spec;
        spec.recordings = {backuptest::Recording(0, 1, kStart, "A1", 10, false),
                           backuptest::Recording(0, 2, kStart + 60, "A1", 10, false)};
        fixtures::WriteRecorderDisk(disk_.path(), spec);
        entries_ = backuptest::SearchEntries({disk_.path()});
        ASSERT_EQ(entries_.size(), 2u);
        header_ = fixtures::ReadFileBytes(entries_[1].path);
        // The entry's start_offset is where its container begins in the file, so once the bytes
        // before it are dropped and the rest is cut to kRecordingHeaderBytes, header_[n] is byte n
        // of the header.
        header_.erase(header_.begin(), header_.begin() + entries_[1].result.start_offset);
        header_.resize(kRecordingHeaderBytes);
    }
    TempFolder disk_;
    std::vector<RecordingEntry> entries_;  // newest first: channel 2, then channel 1
    std::vector<std::uint8_t> header_;     // of the channel 1 recording
};

// Headers read at a listed recording's place: only its own start time passes; anything that
// is no container header (short, zeroed by a clearing, another tag) is no recording.
TEST_F(RecordingCheckTest, OnlyTheHeaderOfTheListedRecordingPasses) {
    const RecordingEntry& entry = entries_[1];
    struct Case {
        const char* what;
        std::size_t at;  // byte changed, or past the header for none
        std::uint8_t value;
        std::size_t size;
        RecordingAtPath expected;
    };
    // The start time lies in bytes 52 to 55, low byte first. Adding 1 to byte 52 changes the
    // lowest byte of the start, while flipping 0x40 in byte 55 moves it by 2^30 seconds, which a
    // comparison of the low bytes alone would miss.
    const Case cases[] = {
        {"as written", 999, 0, kRecordingHeaderBytes, RecordingAtPath::Same},
        {"another start second", 52, std::uint8_t(header_[52] + 1), kRecordingHeaderBytes,
         RecordingAtPath::Other},
        {"start's high byte", 55, std::uint8_t(header_[55] ^ 0x40), kRecordingHeaderBytes,
         RecordingAtPath::Other},
        {"another channel byte (the back-ups stamp it)", 66, 7, kRecordingHeaderBytes,
         RecordingAtPath::Same},
        {"tag damaged", 3, 0, kRecordingHeaderBytes, RecordingAtPath::NoRecording},
        {"one byte short", 999, 0, kRecordingHeaderBytes - 1, RecordingAtPath::NoRecording},
        {"nothing read", 999, 0, 0, RecordingAtPath::NoRecording},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = header_;
        if (c.at < bytes.size()) bytes[c.at] = c.value;
        // The length handed over is c.size, not bytes.size(): in the short cases the buffer still
        // holds a full header, so the length alone has to refuse it.
        EXPECT_EQ(CompareRecordingHeader(bytes.data(), c.size, entry), c.expected) << c.what;
    }
    const std::vector<std::uint8_t> zeroed(kRecordingHeaderBytes, 0);
    EXPECT_EQ(CompareRecordingHeader(zeroed.data(), zeroed.size(), entry),
              RecordingAtPath::NoRecording);
    EXPECT_EQ(CompareRecordingHeader(nullptr, 0, entry), RecordingAtPath::NoRecording);
    // A file the user opened himself names no start: nothing to compare.
    RecordingEntry opened;
    opened.path = entry.path;
    EXPECT_EQ(CompareRecordingHeader(nullptr, 0, opened), RecordingAtPath::Same);
}

TEST_F(RecordingCheckTest, TheFileAtTheEntrysPathIsReadAtItsOffset) {
    EXPECT_EQ(CheckRecordingAtPath(entries_[0]), RecordingAtPath::Same);
    EXPECT_EQ(CheckRecordingAtPath(entries_[1]), RecordingAtPath::Same);
    // The other recording's place in the same file: another start.
    RecordingEntry moved = entries_[1];
    // The entry still names kStart, but the header now read is the one that starts at kStart + 60.
    moved.result.start_offset = entries_[0].result.start_offset;
    EXPECT_EQ(CheckRecordingAtPath(moved), RecordingAtPath::Other);
    RecordingEntry past = entries_[1];
    // This offset is 16 bytes below 4 GiB, far past the end of the file, so no header can be read
    // there.
    past.result.start_offset = 0xFFFFFFF0u;
    EXPECT_EQ(CheckRecordingAtPath(past), RecordingAtPath::NoRecording);
    RecordingEntry gone = entries_[1];
    gone.path = disk_.File("zeb00009.qbv");
    EXPECT_EQ(CheckRecordingAtPath(gone), RecordingAtPath::NoRecording);
    RecordingEntry fifo = entries_[1];
    fifo.path = disk_.File("fifo.qbv");
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so
    // a check that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo(fifo.path.c_str(), 0600), 0);
    EXPECT_EQ(CheckRecordingAtPath(fifo), RecordingAtPath::NoRecording);  // and no wait
    EXPECT_EQ(DiskOfRecording(entries_[1]), disk_.path());
}

}  // namespace
