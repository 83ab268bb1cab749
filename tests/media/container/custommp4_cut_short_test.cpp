// Recordings whose file ends before their last segment does (a card pulled, a download that
// stopped): the container opens with every segment whose header and index in use are there,
// and both readers give every frame that lies whole before the end, then fail on the first
// one that does not. Only a file cut inside its first segment's header or index is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/container/custommp4.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/truncated_recording.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::StoredRecording;

struct Recording {
    Bytes bytes;
    StoredRecording stored;
};

// Pictures and voice frames of `seconds`, in segments of `perSegment` pictures (0: one).
Recording Make(const char* name, int seconds, int perSegment) {
    fixtures::RecordingSpec spec;
    spec.width = 176;
    spec.height = 144;
    spec.videoFrames = seconds * spec.fps;
    spec.videoFramesPerSegment = perSegment;
    fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, spec.videoFrames);
    const std::string path = fixtures::TestFilePath(name);
    EXPECT_TRUE(fixtures::WriteRecording(path, spec));
    Recording r;
    r.bytes = fixtures::ReadFileBytes(path);
    std::remove(path.c_str());
    r.stored = fixtures::ReadStoredRecording(r.bytes);
    return r;
}

class Custommp4CutShort : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        short_ = new Recording(Make("cut_short_one.qbv", 4, 0));
        long_ = new Recording(Make("cut_short_three.qbv", 6, 50));
    }
    static void TearDownTestSuite() {
        delete short_;
        delete long_;
    }
    static Recording* short_;
    static Recording* long_;
};
Recording* Custommp4CutShort::short_ = nullptr;
Recording* Custommp4CutShort::long_ = nullptr;

struct Cut {
    const char* what;
    const Recording* recording;
    std::int64_t length;
    bool opens;
    bool listShortened;  // segment headers past the end: fewer segments than listed
};

// The frames the combined reader gives before it stops, and what its stopping read returned.
struct Reading {
    StoredRecording::Counts read;
    int stop = 0;
};

Reading ReadCombined(Custommp4Context* ctx) {
    Reading r;
    std::vector<BYTE> buffer(0x140000);
    DWORD stamp;
    BYTE type, audio;
    for (;;) {
        r.stop =
            custommp4_read_one_media_frame(ctx, buffer.data(), 0x140000, &stamp, &type, &audio);
        if (r.stop <= 0) return r;
        ++(audio ? r.read.audio : r.read.video);
    }
}

std::uint32_t ReadVideoSamples(Custommp4Context* ctx) {
    std::vector<BYTE> buffer(0x140000);
    DWORD stamp, duration;
    BYTE type;
    std::uint32_t read = 0;
    while (custommp4_read_video_sample(ctx, buffer.data(), 0x140000, &stamp, &duration, &type) > 0)
        ++read;
    return read;
}

TEST_F(Custommp4CutShort, EveryFrameWholeBeforeTheEndIsRead) {
    const Recording& s = *short_;
    const Recording& l = *long_;
    ASSERT_EQ(s.stored.segments.size(), 1u);
    ASSERT_EQ(l.stored.segments.size(), 3u);
    const fixtures::StoredSegment& s1 = s.stored.segments[0];
    const fixtures::StoredSegment& l2 = l.stored.segments[1];
    const std::size_t inL2 = l.stored.frames.size() / 2;  // a frame of the second segment
    ASSERT_GT(l.stored.frames[inL2].offset, l2.frameData);
    ASSERT_LT(l.stored.EndOf(inL2), l2.end);
    const std::size_t inL3 = l.stored.frames.size() - 7;
    // Pictures and voice frames alternate, a picture first.
    ASSERT_FALSE(s.stored.frames[38].audio);
    ASSERT_TRUE(s.stored.frames[41].audio);
    const std::int64_t sSize = static_cast<std::int64_t>(s.bytes.size());
    const std::int64_t lSize = static_cast<std::int64_t>(l.bytes.size());
    const Cut cuts[] = {
        {"inside the header objects", &s, 150, false, false},
        {"inside the first segment's header", &s, s1.header + 30, false, false},
        {"inside the first segment's video index", &s, s1.videoIndex + 10 * 28 + 5, false, false},
        {"inside the first segment's audio index", &s, s1.audioIndex + 3 * 24 + 1, false, false},
        {"after the index, before the first frame", &s, s1.frameData - 1, true, false},
        {"inside a picture", &s, s.stored.Inside(38), true, false},
        {"inside a voice frame", &s, s.stored.Inside(41), true, false},
        {"between frames", &s, s.stored.EndOf(61), true, false},
        {"all but the last byte", &s, sSize - 1, true, false},
        {"at the second segment's header", &l, l2.header, true, true},
        {"inside the second segment's header", &l, l2.header + 20, true, true},
        {"inside the second segment's video index", &l, l2.videoIndex + 7 * 28 + 3, true, true},
        {"inside the second segment's audio index", &l, l2.audioIndex + 9 * 24 + 3, true, true},
        {"inside a frame of the second segment", &l, l.stored.Inside(inL2, 0.3), true, true},
        {"between frames of the last segment", &l, l.stored.EndOf(inL3), true, false},
        {"all but the last byte of three segments", &l, lSize - 1, true, false},
    };
    const std::string path = fixtures::TestFilePath("cut_short.qbv");
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixtures::WriteCutCopy(path, c.recording->bytes, c.length));
        testing::internal::CaptureStdout();
        Custommp4Context* ctx = custommp4_open(Utf8ToWide(path.c_str()).c_str(), kCustommp4Read, 0);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ctx != nullptr, c.opens) << printed;
        if (!ctx) continue;
        const StoredRecording::Counts whole = c.recording->stored.WholeBefore(c.length);

        testing::internal::CaptureStdout();
        const Reading combined = ReadCombined(ctx);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(combined.read.video, whole.video);
        EXPECT_EQ(combined.read.audio, whole.audio);
        // The reader stopped short of the recording: on a frame the index lists, the file
        // ending under it (no error of the system's), or at the segments it could not read.
        EXPECT_LE(combined.stop, 0);
        EXPECT_EQ(custommp4_get_read_error(ctx), 0);
        EXPECT_EQ(custommp4_lists_unread_segments(ctx), c.listShortened ? 1 : 0);
        custommp4_close(ctx);

        ctx = custommp4_open(Utf8ToWide(path.c_str()).c_str(), kCustommp4Read, 0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ReadVideoSamples(ctx), whole.video) << "the sequential reader";
        custommp4_close(ctx);
        std::printf("%-45s %7lld bytes: %3u pictures and %3u voice frames of %zu frames\n", c.what,
                    static_cast<long long>(c.length), whole.video, whole.audio,
                    c.recording->stored.frames.size());
    }
    std::remove(path.c_str());
}

}  // namespace
