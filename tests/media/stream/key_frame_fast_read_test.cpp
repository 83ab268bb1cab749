#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/stream/key_frame_index.h"
#include "tests/fixtures/recording_builder.h"

namespace {

std::atomic<std::uint32_t> g_now{0};
std::uint32_t FakeNow() {
    return g_now.load();
}

std::atomic<bool> g_stopWindow2{false};
bool StopQuery(int window) {
    return window == 2 && g_stopWindow2.load();
}

// Recordings written once: stamps i * 1000 / fps, key frames (type 3) every keyInterval frames.
struct MadeRecordings {
    std::vector<std::pair<std::string, std::string>> files;  // key, path
    ~MadeRecordings() {
        for (const auto& file : files) std::remove(file.second.c_str());
    }
};

const std::string& Recording(int fps, int keyInterval, int frames) {
    static MadeRecordings recordings;
    auto& made = recordings.files;
    const std::string key =
        std::to_string(fps) + "_" + std::to_string(keyInterval) + "_" + std::to_string(frames);
    for (const auto& entry : made)
        if (entry.first == key) return entry.second;
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.fps = fps;
    spec.keyInterval = keyInterval;
    spec.videoFrames = frames;
    const std::string path = fixtures::TestFilePath("fast_" + key + ".qbv");
    EXPECT_TRUE(fixtures::WriteRecording(path, spec));
    made.emplace_back(key, path);
    return made.back().second;
}

class FastRead : public testing::Test {
  protected:
    void SetUp() override {
        g_now = 0;
        SetSkipTickSource(FakeNow);
    }
    void TearDown() override {
        if (handle_) ZR_FileClose(handle_);
        SetSkipTickSource(nullptr);
        SetWindowStopQuery(nullptr);
    }
    void Open(const std::string& path, bool loadTable = true) {
        const std::wstring wide = Utf8ToWide(path.c_str());
        handle_ = ZR_FileOpen(wide.c_str(), 0, kZrFileRead);
        ASSERT_NE(handle_, nullptr);
        if (loadTable) {
            ASSERT_EQ(LoadKeyFrameTable(wide.c_str(), 0, &table_, 0), 0);
        }
    }
    // One read; the stamp of the frame returned, or -1.
    std::int64_t Next(int level, int window = -1) {
        FrameInfo info;
        if (ReadFrameFast(level, handle_, table_, buffer_.data(), buffer_.size(), &info, &state_,
                          &clock_, window) != 0)
            return -1;
        EXPECT_GT(info.bytes, 0);
        last_ = info;
        return info.timeStamp;
    }

    MediaFileHandle* handle_ = nullptr;
    KeyFrameTable table_;
    SkipState state_;
    FrameInfo last_;
    std::uint32_t clock_ = 0;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(0x200000);
};

TEST_F(FastRead, NormalSpeedReadsEveryFrame) {
    Open(Recording(25, 25, 50));
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(Next(0), i * 40);
        EXPECT_EQ(clock_, static_cast<std::uint32_t>(i * 40));
        EXPECT_EQ(last_.duration, 40u);
        EXPECT_EQ(last_.frameType, i % 25 == 0 ? 3 : 1);
    }
    EXPECT_EQ(Next(-3), -1);
    EXPECT_EQ(clock_, 0u);
}

TEST_F(FastRead, Level5JumpsToTheNextKeyFrameWhenTheWaitRunsOut) {
    Open(Recording(25, 25, 100));  // key frames at 0, 1000, 2000, 3000
    ASSERT_EQ(table_, (KeyFrameTable{0, 1000, 2000, 3000}));
    EXPECT_EQ(Next(5), 0);
    EXPECT_EQ(state_.to, 1);
    EXPECT_EQ(state_.wait, 31u);  // 1000 / 32
    // Within the 31 ms of wall clock the frames after the key frame pass.
    for (auto [now, stamp] : {std::pair{0u, 40}, std::pair{10u, 80}, std::pair{31u, 120}}) {
        g_now = now;
        EXPECT_EQ(Next(5), stamp);
    }
    EXPECT_EQ(state_.steps, 4);
    g_now = 32;
    EXPECT_EQ(Next(5), 1000);  // sought to the target
    EXPECT_EQ(last_.frameType, 3);
    EXPECT_EQ(state_.from, 1);
    EXPECT_EQ(state_.to, 2);
    EXPECT_EQ(state_.tick, 32u);
    g_now = 100;
    EXPECT_EQ(Next(5), 2000);
    EXPECT_EQ(clock_, 2000u);
}

TEST_F(FastRead, Level1SkipsKeyFramesUntilTheGapReaches16Ms) {
    Open(Recording(100, 1, 20));  // every frame a key frame, 10 ms apart
    std::vector<std::int64_t> shown;
    for (int i = 0; i < 6; ++i) {
        shown.push_back(Next(1));
        g_now += 11;  // each wait of 20 / 2 = 10 ms has run out at the next read
    }
    EXPECT_EQ(shown, (std::vector<std::int64_t>{0, 20, 40, 60, 80, 100}));
}

TEST_F(FastRead, AfterTheLastKeyFrameEveryFramePasses) {
    Open(Recording(25, 25, 50));  // key frames at 0 and 1000
    EXPECT_EQ(Next(5), 0);
    g_now = 1000;
    EXPECT_EQ(Next(5), 1000);
    EXPECT_EQ(state_.wait, 0u);
    for (int i = 1; i < 25; ++i) {
        g_now += 5000;
        EXPECT_EQ(Next(5), 1000 + 40 * i);
    }
    EXPECT_EQ(Next(5), -1);
}

TEST_F(FastRead, KeyFramesMissingFromTheTableAreDropped) {
    Open(Recording(25, 25, 50), false);
    int passed = 0;
    for (std::int64_t stamp; (stamp = Next(3)) >= 0; ++passed) EXPECT_NE(stamp % 1000, 0);
    EXPECT_EQ(passed, 48);
}

TEST_F(FastRead, UnreachableTargetsEndTheSkip) {
    // 500 is no key frame: the seek lands on 1000, which ends the interval and starts the next.
    Open(Recording(25, 25, 100));
    table_ = {0, 500, 1000, 2000};
    EXPECT_EQ(Next(4), 0);
    EXPECT_EQ(state_.to, 1);
    g_now = 100;
    EXPECT_EQ(Next(4), 1000);
    EXPECT_EQ(state_.from, 2);
    EXPECT_EQ(state_.to, 3);

    // A target after the last key frame cannot be reached at all: the recording is done.
    table_ = {2000, 3500};
    ASSERT_EQ(ZR_FileSeekMs(handle_, 2000), 1);
    state_ = SkipState{};
    EXPECT_EQ(Next(1), 2000);
    g_now = 5000;
    EXPECT_EQ(Next(1), -1);
}

TEST_F(FastRead, StopOfTheWindowEndsARunningSkip) {
    // Every frame is a key frame the (empty) table does not know: all would be dropped.
    Open(Recording(100, 1, 200), false);
    SetWindowStopQuery(StopQuery);
    g_stopWindow2 = true;
    EXPECT_EQ(Next(2, 2), -1);
    EXPECT_EQ(clock_, 0u);  // ended after the first frame
    g_stopWindow2 = false;
    EXPECT_EQ(Next(2, 2), -1);
    EXPECT_EQ(clock_, 1990u);  // read to the end
}

TEST_F(FastRead, BadArguments) {
    Open(Recording(25, 25, 50));
    FrameInfo info;
    EXPECT_EQ(
        ReadFrameFast(0, nullptr, table_, buffer_.data(), buffer_.size(), &info, &state_, &clock_),
        -1);
    EXPECT_EQ(
        ReadFrameFast(3, handle_, table_, buffer_.data(), buffer_.size(), &info, nullptr, &clock_),
        -1);
    // A buffer too small for the frame reads nothing.
    EXPECT_EQ(ReadFrameFast(0, handle_, table_, buffer_.data(), 16, &info, &state_, &clock_), -1);
}

}  // namespace
