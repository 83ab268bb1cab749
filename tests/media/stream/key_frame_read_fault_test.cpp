// The video reader over a recording it cannot read whole: a file cut short keeps in its
// key-frame table only the key frames it holds, so fast play reaches its last whole picture
// as normal play does; a stretch the disk refuses (a bad sector, on the fault disk) is passed
// over to the next key frame after it that can be read, with its first frame and the system's
// error told, at every speed; a stretch up to the end ends the read with the error.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/stream/key_frame_index.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/truncated_recording.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFps = 25;
constexpr int kFrames = 250;  // 10 s, a key frame every second

std::uint32_t StampOf(std::size_t frame) {
    return static_cast<std::uint32_t>(frame * 1000 / kFps);
}

std::vector<std::uint8_t> RecordingBytes() {
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.fps = kFps;
    spec.keyInterval = kFps;
    spec.videoFrames = kFrames;
    fixtures::TempFolder folder;
    const std::string path = folder.File("clip.qbv");
    EXPECT_TRUE(fixtures::WriteRecording(path, spec));
    return fixtures::ReadFileBytes(path);
}

struct Reader {
    explicit Reader(const std::string& path) {
        const std::wstring wide = Utf8ToWide(path.c_str());
        handle = ZR_FileOpen(wide.c_str(), 0, kZrFileRead);
        if (handle) LoadKeyFrameTable(wide.c_str(), 0, &table, -1);
    }
    ~Reader() {
        if (handle) ZR_FileClose(handle);
    }
    // The stamps read at `level` to the end, and the last read's info.
    std::vector<std::uint32_t> ReadAll(int level, FrameInfo* last) {
        std::vector<std::uint32_t> stamps;
        SkipState state;
        std::uint32_t clock = 0;
        for (;;) {
            FrameInfo info;
            const int result = ReadFrameFast(level, handle, table, buffer.data(), buffer.size(),
                                             &info, &state, &clock);
            *last = info;
            if (result != 0) break;
            if (info.readError != 0) skips.push_back({info.unreadFrom, info.timeStamp});
            stamps.push_back(info.timeStamp);
        }
        return stamps;
    }

    MediaFileHandle* handle = nullptr;
    KeyFrameTable table;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> skips;  // failed frame, went on from
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(0x200000);
};

// A skip interval that has always run out by the next read: the reader skips at every key
// frame it can, as a pane that cannot keep up with its speed does.
std::atomic<std::uint32_t> g_ticks{0};
std::uint32_t LateTicks() {
    return g_ticks += 1000;
}

TEST(KeyFrameReadFault, FastPlayOfARecordingCutShortReachesItsLastWholePicture) {
    const std::vector<std::uint8_t> bytes = RecordingBytes();
    const fixtures::StoredRecording stored = fixtures::ReadStoredRecording(bytes);
    ASSERT_EQ(stored.frames.size(), static_cast<std::size_t>(kFrames));
    fixtures::TempFolder folder;
    const std::string path = folder.File("cut.qbv");
    // Cut inside frame 160: key frames 175, 200 and 225 lie past the cut.
    ASSERT_TRUE(fixtures::WriteCutCopy(path, bytes, stored.Inside(160)));
    Reader reader(path);
    ASSERT_NE(reader.handle, nullptr);
    EXPECT_EQ(reader.table, (KeyFrameTable{0, 1000, 2000, 3000, 4000, 5000, 6000}));
    const std::uint32_t lastWhole = StampOf(159);
    for (bool late : {false, true}) {
        SetSkipTickSource(late ? LateTicks : nullptr);
        for (int level : {0, 1, 3, 5}) {
            SCOPED_TRACE(std::to_string(level) + (late ? " late" : ""));
            Reader fresh(path);
            FrameInfo last;
            const std::vector<std::uint32_t> stamps = fresh.ReadAll(level, &last);
            ASSERT_FALSE(stamps.empty());
            EXPECT_EQ(stamps.back(), lastWhole);
            EXPECT_EQ(last.readError, 0) << "a file that ends is no read error";
        }
    }
    SetSkipTickSource(nullptr);
}

class KeyFrameFaultDisk : public testing::Test {
  protected:
    void SetUp() override {
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        fs::create_directories(base_.File("source"));
        fs::create_directories(base_.File("disk"));
        bytes_ = RecordingBytes();
        stored_ = fixtures::ReadStoredRecording(bytes_);
        ASSERT_EQ(stored_.frames.size(), static_cast<std::size_t>(kFrames));
        ASSERT_TRUE(fixtures::WriteFileBytes(base_.File("source/clip.qbv"), bytes_));
        disk_ = std::make_unique<fixtures::FaultDisk>(mounts_, base_.File("source"),
                                                      base_.File("disk"));
        if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why();
    }
    // Frames from..to-1 cannot be read.
    void BadFrames(std::size_t from, std::size_t to) {
        const std::int64_t begin = stored_.Inside(from);
        const std::int64_t end =
            to < stored_.frames.size() ? stored_.frames[to].offset : std::int64_t(bytes_.size());
        disk_->ReadError("clip.qbv", static_cast<std::uint64_t>(begin),
                         static_cast<std::uint64_t>(end - begin));
    }
    std::string Path() const { return base_.File("disk/clip.qbv"); }

    fixtures::TempFolder base_;
    fixtures::TestMounts mounts_;
    std::unique_ptr<fixtures::FaultDisk> disk_;
    std::vector<std::uint8_t> bytes_;
    fixtures::StoredRecording stored_;
};

TEST_F(KeyFrameFaultDisk, AnUnreadableStretchIsPassedOverToTheNextReadableKeyFrame) {
    // Frames 102 to 139 fail: key frame 125 lies inside, 150 is the first that can be read.
    BadFrames(102, 140);
    for (int level : {0, 2, 5}) {
        SCOPED_TRACE(level);
        Reader reader(Path());
        ASSERT_NE(reader.handle, nullptr);
        EXPECT_EQ(reader.table.size(), 10u);
        FrameInfo last;
        const std::vector<std::uint32_t> stamps = reader.ReadAll(level, &last);
        ASSERT_EQ(reader.skips.size(), 1u);
        EXPECT_EQ(reader.skips[0].second, StampOf(150));
        EXPECT_GE(reader.skips[0].first, StampOf(101));
        EXPECT_LE(reader.skips[0].first, StampOf(125));
        for (std::uint32_t stamp : stamps)
            EXPECT_TRUE(stamp < StampOf(102) || stamp >= StampOf(150)) << stamp;
        ASSERT_FALSE(stamps.empty());
        EXPECT_EQ(stamps.back(), StampOf(kFrames - 1)) << "read on to the end";
        EXPECT_EQ(last.readError, 0);
        if (level == 0) {
            EXPECT_EQ(stamps.size(), static_cast<std::size_t>(102 + kFrames - 150));
            EXPECT_EQ(reader.skips[0].first, StampOf(102));
        }
    }
}

TEST_F(KeyFrameFaultDisk, NothingReadableAfterTheStretchEndsTheReadWithTheError) {
    BadFrames(230, kFrames);  // key frame 225 can be read, nothing after frame 229
    Reader reader(Path());
    ASSERT_NE(reader.handle, nullptr);
    FrameInfo last;
    const std::vector<std::uint32_t> stamps = reader.ReadAll(0, &last);
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.back(), StampOf(229));
    EXPECT_TRUE(reader.skips.empty());
    EXPECT_EQ(last.readError, EIO);
    EXPECT_EQ(last.unreadFrom, StampOf(230));
}

}  // namespace
