#include "media/stream/key_frame_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/container/custommp4_format.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct RawSegment {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> video;  // stamp, frame type
    std::uint32_t capacity = 8;
    bool zeroSize = false;
    bool badGuid = false;
    std::uint32_t videoCountOverride = 0;
    std::uint32_t sizeOverride = 0;
};

// Segment headers and video index regions laid out byte by byte, so that headers a writer
// would never produce can be stored too.
Bytes RawContainer(const std::vector<RawSegment>& segments, std::uint32_t segmentCount) {
    Bytes bytes(custommp4::kFirstSegmentPos, 0);
    fixtures::PutU32(&bytes, custommp4::kSegmentCountPos, segmentCount);
    for (const RawSegment& segment : segments) {
        const std::size_t start = bytes.size();
        const std::size_t size =
            48 + std::max<std::size_t>(segment.capacity, segment.video.size()) * 28;
        bytes.resize(start + size, 0);
        std::memcpy(&bytes[start], custommp4::kMdatSegmentGuid, 16);
        if (segment.badGuid) bytes[start] ^= 0xFF;
        std::uint32_t storedSize =
            segment.sizeOverride ? segment.sizeOverride : static_cast<std::uint32_t>(size);
        fixtures::PutU32(&bytes, start + 16, segment.zeroSize ? 0 : storedSize);
        fixtures::PutU32(&bytes, start + 28,
                         segment.videoCountOverride
                             ? segment.videoCountOverride
                             : static_cast<std::uint32_t>(segment.video.size()));
        fixtures::PutU32(&bytes, start + 36,
                         std::max<std::uint32_t>(segment.capacity, segment.videoCountOverride));
        for (std::size_t k = 0; k < segment.video.size(); ++k) {
            const std::size_t entry = start + 48 + k * 28;
            fixtures::PutU32(&bytes, entry + 16, segment.video[k].first);
            bytes[entry + 20] = segment.video[k].second;
        }
    }
    return bytes;
}

struct WrittenFiles {
    std::vector<std::string> paths;
    ~WrittenFiles() {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
};

std::wstring WriteFile(const std::string& name, const Bytes& bytes) {
    static WrittenFiles written;
    const std::string path = fixtures::TestFilePath(name);
    written.paths.push_back(path);
    EXPECT_TRUE(fixtures::WriteFileBytes(path, bytes));
    return Utf8ToWide(path.c_str());
}

RawSegment Segment(std::vector<std::pair<std::uint32_t, std::uint8_t>> video) {
    RawSegment segment;
    segment.video = std::move(video);
    return segment;
}

TEST(LoadKeyFrameTable, KeyFramesOfEverySegmentInFileOrder) {
    const Bytes container =
        RawContainer({Segment({{0, 5}, {40, 1}, {80, 3}, {120, 2}}),
                      Segment({{160, 4}, {200, 1}, {240, 0}}), Segment({{280, 3}, {320, 1}})},
                     3);
    // The container sits behind other bytes of the file, as in a recorder's file.
    Bytes file(1000, 0xCC);
    file.insert(file.end(), container.begin(), container.end());
    const std::wstring path = WriteFile("kf_segments.qbv", file);
    KeyFrameTable table = {99};
    EXPECT_EQ(LoadKeyFrameTable(path.c_str(), 1000, &table, 0), 0);
    EXPECT_EQ(table, (KeyFrameTable{0, 80, 160, 280}));
}

KeyFrameTable WrittenKeyFrames(const fixtures::WrittenRecording& written) {
    KeyFrameTable stamps;
    for (const fixtures::WrittenFrame& frame : written.VideoFrames())
        if (frame.frameType >= 3) stamps.push_back(frame.timeStamp);
    return stamps;
}

TEST(LoadKeyFrameTable, RecordingsOfSeveralSegmentsAndContainers) {
    // 6100 video frames fill two segments of 3000 and start a third; audio interleaves.
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.keyInterval = 25;
    spec.videoFrames = 6100;
    spec.hasAudio = true;
    spec.audioFrames = 100;
    fixtures::RecordingSpec second = spec;
    second.videoFrames = 80;
    second.keyInterval = 10;
    const std::string path = fixtures::TestFilePath("kf_multi.qbv");
    std::vector<fixtures::WrittenRecording> written;
    ASSERT_TRUE(fixtures::WriteMultiRecordingFile(path, {{0, spec}, {30000000, second}}, &written));
    ASSERT_EQ(written.size(), 2u);

    const std::wstring widePath = Utf8ToWide(path.c_str());
    KeyFrameTable table;
    EXPECT_EQ(LoadKeyFrameTable(widePath.c_str(), 0, &table, 0), 0);
    EXPECT_EQ(table.size(), 244u);
    EXPECT_EQ(table, WrittenKeyFrames(written[0]));
    EXPECT_EQ(LoadKeyFrameTable(widePath.c_str(), 30000000, &table, 0), 0);
    EXPECT_EQ(table, WrittenKeyFrames(written[1]));
    EXPECT_EQ(table.size(), 8u);
    std::remove(path.c_str());
}

TEST(LoadKeyFrameTable, StopsAtTheFirstBadSegmentKeepingWhatItRead) {
    const RawSegment good = Segment({{0, 3}, {40, 1}, {1000, 5}});
    RawSegment zeroSize = Segment({{2000, 3}});
    zeroSize.zeroSize = true;
    RawSegment badGuid = Segment({{2000, 3}});
    badGuid.badGuid = true;
    RawSegment hugeCount = Segment({{2000, 3}});  // capacity raised with it
    hugeCount.videoCountOverride = 0x7FFFFFFF;
    RawSegment overCapacity = Segment({{2000, 3}});
    overCapacity.video.resize(9, {2000, 3});
    // The file cut inside the last segment's index in use: its entries are not read.
    const RawSegment cutIndex = Segment({{2000, 3}, {2040, 1}, {2080, 3}});

    struct Case {
        const char* name;
        std::vector<RawSegment> segments;
        std::uint32_t count;
        int want;
        std::size_t cutTail = 0;  // bytes taken off the file's end
    };
    const std::vector<Case> cases = {
        {"zero-size segment", {good, zeroSize, good}, 3, 0},
        {"wrong GUID", {good, badGuid}, 2, 0},
        {"huge frame count", {good, hugeCount}, 2, 0},
        {"count above capacity", {good, overCapacity}, 2, 0},
        {"index in use cut by the file's end", {good, cutIndex}, 2, 0, 8 * 28 - 2 * 28 + 5},
        {"huge segment count, file ends", {good}, 0xFFFFFFFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = RawContainer(c.segments, c.count);
        bytes.resize(bytes.size() - c.cutTail);
        const std::wstring path = WriteFile("kf_bad.qbv", bytes);
        KeyFrameTable table;
        EXPECT_EQ(LoadKeyFrameTable(path.c_str(), 0, &table, 0), c.want);
        EXPECT_EQ(table, (KeyFrameTable{0, 1000}));
    }
    // A segment whose frames run past the file's end (a recording cut short) keeps its key
    // frames: the frames before the cut play, and fast play reaches them.
    RawSegment pastFileEnd = Segment({{2000, 3}, {2040, 1}, {2080, 3}});
    pastFileEnd.sizeOverride = 100000;
    {
        const std::wstring path = WriteFile("kf_cut.qbv", RawContainer({good, pastFileEnd}, 2));
        KeyFrameTable table;
        EXPECT_EQ(LoadKeyFrameTable(path.c_str(), 0, &table, 0), 0);
        EXPECT_EQ(table, (KeyFrameTable{0, 1000, 2000, 2080}));
    }
    // A segment reaching past the container limit, in a file that really is that long.
    RawSegment pastLimit = good;
    pastLimit.sizeOverride = 0x10000000;
    const Bytes limit = RawContainer({good, pastLimit}, 2);
    const std::string limitPath = fixtures::TestFilePath("kf_limit.qbv");
    ASSERT_TRUE(fixtures::WriteFileBytes(limitPath, limit));
    ASSERT_EQ(truncate(limitPath.c_str(), 0x10000000 + 4096), 0);
    KeyFrameTable table;
    EXPECT_EQ(LoadKeyFrameTable(Utf8ToWide(limitPath.c_str()).c_str(), 0, &table, 0), 0);
    EXPECT_EQ(table, (KeyFrameTable{0, 1000}));
    std::remove(limitPath.c_str());
}

TEST(LoadKeyFrameTable, UnreadableInput) {
    KeyFrameTable table = {1, 2};
    EXPECT_EQ(LoadKeyFrameTable(nullptr, 0, &table, 0), -1);
    EXPECT_EQ(LoadKeyFrameTable(L"", 0, &table, 0), -1);
    const std::wstring path = WriteFile("kf_short.qbv", Bytes(150, 0));
    EXPECT_EQ(LoadKeyFrameTable(path.c_str(), 0, nullptr, 0), -1);
    EXPECT_EQ(LoadKeyFrameTable(path.c_str(), 0, &table, 0), -1);
    const std::wstring missing = Utf8ToWide(fixtures::TestFilePath("kf_missing.qbv").c_str());
    std::remove(WideToUtf8(missing.c_str()).c_str());
    EXPECT_EQ(LoadKeyFrameTable(missing.c_str(), 0, &table, 0), -1);
    EXPECT_EQ(table, (KeyFrameTable{1, 2}));

    const std::wstring empty = WriteFile("kf_empty.qbv", RawContainer({}, 0));
    EXPECT_EQ(LoadKeyFrameTable(empty.c_str(), 0, &table, 0), 0);
    EXPECT_TRUE(table.empty());
}

std::atomic<int> g_stopPolls{0};
std::atomic<int> g_stopWindow{-1};

TEST(LoadKeyFrameTable, StopOfTheWindowEndsItEarly) {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> video;
    for (std::uint32_t k = 0; k < 100; ++k) video.push_back({k * 40, 3});
    RawSegment segment = Segment(video);
    segment.capacity = 100;
    const std::wstring path = WriteFile("kf_stop.qbv", RawContainer({segment, segment}, 2));
    // Window 4 asks to stop after 30 polls; other windows never do.
    SetWindowStopQuery([](int window) {
        if (window != 4) return false;
        g_stopWindow = window;
        return ++g_stopPolls > 30;
    });
    KeyFrameTable table;
    EXPECT_EQ(LoadKeyFrameTable(path.c_str(), 0, &table, 4), 0);
    EXPECT_GT(table.size(), 20u);
    EXPECT_LT(table.size(), 31u);
    EXPECT_EQ(table.front(), 0u);
    EXPECT_EQ(LoadKeyFrameTable(path.c_str(), 0, &table, 3), 0);
    EXPECT_EQ(table.size(), 200u);
    SetWindowStopQuery(nullptr);
}

TEST(FindKeyFrame, ExactMatchesOnly) {
    const KeyFrameTable table = {0, 1000, 2000, 3000};
    struct Case {
        std::uint32_t stamp;
        int want;
    };
    for (const Case& c : std::vector<Case>{
             {0, 0}, {1000, 1}, {2000, 2}, {3000, 3}, {1500, -1}, {3001, -1}, {4000000000u, -1}}) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(FindKeyFrame(c.stamp, table), c.want);
    }
    EXPECT_EQ(FindKeyFrame(0, KeyFrameTable{}), -1);
    EXPECT_EQ(FindKeyFrame(7, KeyFrameTable{7}), 0);
}

std::uint32_t g_fakeNow = 0;

TEST(NextSkipInterval, TargetsAndWaits) {
    SetSkipTickSource([] { return g_fakeNow; });
    g_fakeNow = 5000;
    struct Case {
        const char* name;
        KeyFrameTable table;
        int index;
        int level;
        std::int32_t wantTo;
        std::uint32_t wantWait;
    };
    const std::vector<Case> cases = {
        {"level 5, one second apart", {0, 1000, 2000, 3000}, 0, 5, 1, 31},
        {"level 1, 10 ms apart: gap must reach 16", {0, 10, 20, 30, 40}, 0, 1, 2, 10},
        {"level 3, runs to the last", {0, 10, 20, 30}, 0, 3, 3, 3},
        {"at the last key frame", {0, 1000, 2000}, 2, 5, -1, 0},
        {"outside the table", {0, 1000}, -1, 5, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkipState state;
        state.to = -1;
        state.steps = 9;
        NextSkipInterval(c.table, c.index, static_cast<float>(Pow2(c.level)), &state);
        EXPECT_EQ(state.to, c.wantTo);
        EXPECT_EQ(state.wait, c.wantWait);
        if (c.wantTo >= 0) {
            EXPECT_EQ(state.from, c.index);
        }
        EXPECT_EQ(state.tick, 5000u);
        EXPECT_EQ(state.steps, 1);
    }
    SetSkipTickSource(nullptr);
    EXPECT_EQ(Pow2(5), 32.0);
    EXPECT_EQ(Pow2(-5), 1.0 / 32);
    EXPECT_EQ(Pow2(0), 1.0);
}

}  // namespace
