// A skip whose target key frame no seek can land on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "media/container/custommp4_format.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/stream/key_frame_index.h"
#include "tests/fixtures/recording_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::atomic<std::uint32_t> g_manualNow{0};
std::uint32_t ManualNow() {
    return g_manualNow.load();
}

// A target of type 4 with no type 3 or 5 after it: the seek to it cannot land, so the reader
// reads on to it and plays the rest of the recording instead of ending the play there.
TEST(KeyFrameSkipTarget, UnseekableTargetIsReadUpTo) {
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.keyInterval = 10;
    spec.videoFrames = 40;
    const std::string path = fixtures::TestFilePath("kf_type4.qbv");
    ASSERT_TRUE(fixtures::WriteRecording(path, spec));
    Bytes bytes = fixtures::ReadFileBytes(path);
    const std::size_t typeOfFrame30 = custommp4::VideoSlotPos(custommp4::kFirstSegmentPos, 30) +
                                      offsetof(custommp4::VideoIndexEntry, frameType);
    ASSERT_EQ(bytes.at(typeOfFrame30), 3);
    bytes[typeOfFrame30] = 4;
    ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes));

    const std::wstring wide = Utf8ToWide(path.c_str());
    KeyFrameTable table;
    ASSERT_EQ(LoadKeyFrameTable(wide.c_str(), 0, &table, 0), 0);
    ASSERT_EQ(table, (KeyFrameTable{0, 400, 800, 1200}));
    MediaFileHandle* handle = ZR_FileOpen(wide.c_str(), 0, kZrFileRead);
    ASSERT_NE(handle, nullptr);
    g_manualNow = 0;
    SetSkipTickSource(ManualNow);
    Bytes buffer(0x80000);
    SkipState state;
    std::uint32_t clock = 0;
    std::vector<std::uint32_t> stamps;
    for (int call = 0; call < 60; ++call) {
        FrameInfo info;
        if (ReadFrameFast(5, handle, table, buffer.data(), buffer.size(), &info, &state, &clock))
            break;
        stamps.push_back(info.timeStamp);
        if (info.timeStamp == 800) g_manualNow = 1000;  // the interval towards 1200 runs out
    }
    SetSkipTickSource(nullptr);
    ZR_FileClose(handle);
    std::remove(path.c_str());

    std::vector<std::uint32_t> want;
    for (std::uint32_t t = 0; t <= 800; t += 40) want.push_back(t);
    for (std::uint32_t t = 1200; t < 1600; t += 40) want.push_back(t);
    EXPECT_EQ(stamps, want);
}

}  // namespace
