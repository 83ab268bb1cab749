// A container of very many one-frame segments: the sequential reader finds each frame's
// segment without walking all the segments before it (a walk made reading all frames take
// hours for a hostile file of a few million segments).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "media/container/custommp4.h"
#include "media/container/custommp4_format.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::PutU32;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The header objects of a written video-only recording, then `segments` segments of one
// key frame of four bytes each, with index regions of one entry.
Bytes ManySegments(std::uint32_t segments) {
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.videoFrames = 1;
    std::string path = fixtures::TestFilePath("many_segments_base.qbv");
    EXPECT_TRUE(fixtures::WriteRecording(path, spec));
    Bytes bytes = fixtures::ReadFileBytes(path);
    std::remove(path.c_str());
    bytes.resize(200);
    PutU32(&bytes, 192, segments);
    constexpr std::uint32_t kSegmentSize = 48 + 28 + 4;
    bytes.reserve(200 + static_cast<std::size_t>(segments) * kSegmentSize);
    for (std::uint32_t k = 0; k < segments; ++k) {
        std::size_t s = bytes.size();
        bytes.resize(s + kSegmentSize, 0);
        std::copy(custommp4::kMdatSegmentGuid, custommp4::kMdatSegmentGuid + 16, bytes.begin() + s);
        PutU32(&bytes, s + 16, kSegmentSize);
        PutU32(&bytes, s + 20, k * 40);
        PutU32(&bytes, s + 24, k * 40);
        PutU32(&bytes, s + 28, 1);  // video count
        PutU32(&bytes, s + 36, 1);  // video capacity
        PutU32(&bytes, s + 48, static_cast<std::uint32_t>(s + 76));
        PutU32(&bytes, s + 52, 4);
        PutU32(&bytes, s + 64, k * 40);
        bytes[s + 68] = 3;
        PutU32(&bytes, s + 76, 0x01000000);
    }
    return bytes;
}

TEST(Custommp4RobustSegments, SequentialReadOfManySegmentsIsNotQuadratic) {
    const std::uint32_t kSegments = 100000;
    std::string path = fixtures::TestFilePath("many_segments.qbv");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, ManySegments(kSegments)));
    Custommp4Context* ctx = custommp4_open(Utf8ToWide(path.c_str()).c_str(), kCustommp4Read, 0);
    std::remove(path.c_str());
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(custommp4_get_video_frame_count(ctx), kSegments);
    BYTE buffer[16];
    DWORD stamp = 0, duration = 0;
    BYTE type = 0;
    // The reader's own CPU time: on a busy machine the wall time also waits for a CPU.
    const double begin = ThreadCpuSeconds();
    std::uint32_t frames = 0;
    while (custommp4_read_video_sample(ctx, buffer, sizeof(buffer), &stamp, &duration, &type) ==
           4) {
        ASSERT_EQ(stamp, frames * 40);
        ASSERT_EQ(duration, 40u);
        ++frames;
    }
    const double seconds = ThreadCpuSeconds() - begin;
    EXPECT_EQ(frames, kSegments);
    // A walk through the segments took 16 s here, the search well under one.
    EXPECT_LT(seconds, 4.0);
    custommp4_close(ctx);
}

}  // namespace
