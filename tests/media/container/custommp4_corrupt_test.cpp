// Damaged containers: refused, or shortened to their readable segments, without reading past
// the file or sizing anything by the damaged numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "media/container/custommp4.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::GetU32;
using fixtures::PutU32;

// Writes the bytes to a file, opens it for reading and returns the context, or null if it is
// refused; the caller closes it. Whatever the open prints goes to *out, which lets a test tell
// which check stopped it.
Custommp4Context* OpenBytes(const Bytes& bytes, const std::string& name, std::string* out) {
    std::string path = fixtures::TestFilePath(name);
    EXPECT_TRUE(fixtures::WriteFileBytes(path, bytes));
    testing::internal::CaptureStdout();
    Custommp4Context* ctx = custommp4_open(Utf8ToWide(path.c_str()).c_str(), kCustommp4Read, 0);
    *out = testing::internal::GetCapturedStdout();
    std::remove(path.c_str());  // the open stream keeps the data
    return ctx;
}

// The intact recording is built once and then kept only in memory. Tests damage copies of it, so
// no case can affect another.
class Custommp4Corrupt : public ::testing::Test {
  protected:
    // Audio only, 8100 frames: segments of 4000, 4000 and 100 frames.
    static void SetUpTestSuite() {
        fixtures::RecordingSpec spec;
        spec.hasVideo = false;
        spec.hasAudio = true;
        spec.audioFrames = 8100;
        spec.audioFrameBytes = 20;
        std::string path = fixtures::TestFilePath("corrupt_base.qbv");
        ASSERT_TRUE(fixtures::WriteRecording(path, spec));
        base_ = new Bytes(fixtures::ReadFileBytes(path));
        std::remove(path.c_str());
        // 8100 frames at 4000 to a segment need three. The positions and expected counts below
        // depend on this.
        ASSERT_EQ(GetU32(*base_, 192), 3u);
    }
    static void TearDownTestSuite() { delete base_; }
    // Follows the total size stored 16 bytes into each segment, starting behind the 200 bytes of
    // header. It reads the intact bytes, so the positions hold whatever a case does to its copy.
    static std::size_t Segment(int n) {  // position of segment n (1-based)
        std::size_t pos = 200;
        for (int i = 1; i < n; ++i) pos += GetU32(*base_, pos + 16);
        return pos;
    }
    static Bytes* base_;
};
Bytes* Custommp4Corrupt::base_ = nullptr;

TEST_F(Custommp4Corrupt, DamagedHeadersRefuseOrShortenTheContainer) {
    // The lambdas below capture these by reference, so they have to live as long as the table.
    const std::size_t s1 = Segment(1), s2 = Segment(2), s3 = Segment(3);
    struct Case {
        const char* what;
        std::function<void(Bytes*)> damage;
        int frames;  // -1: refused
        const char* printed;
    };
    // Sizes sit 16 bytes into an object, behind its GUID. Many values miss a limit by one: 69 for
    // 68, 47 for 48, 4001 for 4000, and a second segment that ends at 0x10000001. Damage to the
    // header or the first segment refuses the file; damage to a later segment leaves the frames
    // before it, 4000 or 8000.
    const Case cases[] = {
        {"first 68 bytes zeroed", [](Bytes* b) { std::fill(b->begin(), b->begin() + 68, 0); }, -1,
         "ReadFilePropertiesObject failed 2\n"},
        {"file properties size", [](Bytes* b) { PutU32(b, 16, 69); }, -1,
         "ReadFilePropertiesObject failed 3\n"},
        {"video properties GUID", [](Bytes* b) { (*b)[68] ^= 1; }, -1,
         "ReadVideoStreamPropertiesObject failed\n"},
        {"audio properties size", [](Bytes* b) { PutU32(b, 124 + 16, 47); }, -1,
         "ReadAudioStreamPropertiesObject failed\n"},
        {"section GUID", [](Bytes* b) { (*b)[172] ^= 1; }, -1, ""},
        {"file cut inside the header objects", [](Bytes* b) { b->resize(100); }, -1,
         "ReadVideoStreamPropertiesObject failed\n"},
        {"first segment: count above capacity", [&](Bytes* b) { PutU32(b, s1 + 32, 4001); }, -1,
         "ReadmdatSegmentObject1 (offset:200) failed 4\n"},
        {"first segment: size below 48", [&](Bytes* b) { PutU32(b, s1 + 16, 47); }, -1,
         "ReadmdatSegmentObject1 (offset:200) failed 3\n"},
        {"first segment: index runs past its size",
         [&](Bytes* b) { PutU32(b, s1 + 16, 48 + 1000); }, -1, "failed 4\n"},
        {"second segment: count above capacity", [&](Bytes* b) { PutU32(b, s2 + 32, 5000); }, 4000,
         "ReadmdatSegmentObject2"},
        {"second segment: size past 0x10000000",
         [&](Bytes* b) { PutU32(b, s2 + 16, 0x10000000 - static_cast<std::uint32_t>(s2) + 1); },
         4000, "failed 4\n"},
        {"third segment: GUID", [&](Bytes* b) { (*b)[s3] = 0; }, 8000, "ReadmdatSegmentObject3"},
        {"huge segment count", [](Bytes* b) { PutU32(b, 192, 0xFFFFFFFF); }, 8100,
         "ReadmdatSegmentObject4"},
        {"huge segment count, no segment in the file",
         [](Bytes* b) {
             // With the file ending right behind the header, the count promises segments but not
             // even the first can be read, so nothing is left to open.
             PutU32(b, 192, 0xFFFFFFFF);
             b->resize(200);
         },
         -1, "ReadmdatSegmentObject1 (offset:200) failed 1\n"},
        {"truncated inside segment 2", [&](Bytes* b) { b->resize(s2 + 100); }, 4000,
         "ReadmdatSegmentObject2"},
        {"truncated inside segment 1", [&](Bytes* b) { b->resize(s1 + 1000); }, -1,
         "ReadmdatSegmentObject1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, as the damage is done in place and may also shorten the
        // bytes.
        Bytes bytes = *base_;
        c.damage(&bytes);
        std::string out;
        Custommp4Context* ctx = OpenBytes(bytes, "corrupt.qbv", &out);
        // Only a part of the output is compared, because a damaged file may print more than the
        // one message.
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        if (c.frames < 0) {
            EXPECT_EQ(ctx, nullptr);
            continue;
        }
        ASSERT_NE(ctx, nullptr);
        // The count has to cover the readable segments only, not what the damaged header or the
        // lost segments claim.
        EXPECT_EQ(custommp4_get_audio_frame_count(ctx), static_cast<DWORD>(c.frames));
        std::vector<BYTE> buffer(64);
        DWORD stamp;
        BYTE type, audio;
        // Each intact frame returns its 20 bytes, so the loop ends at the first other result and
        // got must match the reported count.
        int got = 0;
        while (custommp4_read_one_media_frame(ctx, buffer.data(), 64, &stamp, &type, &audio) == 20)
            ++got;
        EXPECT_EQ(got, c.frames);
        custommp4_close(ctx);
    }
}

TEST_F(Custommp4Corrupt, BadIndexEntriesAreRefusedWhenRead) {
    // Works out to 248: 200 bytes of file header and 48 of segment header. The entry begins with
    // the frame's offset, and its length follows 4 bytes later.
    const std::size_t slot0 = Segment(1) + 48;  // audio slot 0 (no video region)
    struct Case {
        const char* what;
        std::size_t field;
        std::uint32_t value;
        int result;  // of both reads
        const char* printed;
    };
    // The first and last entries stand on either side of the limit: 0x10000001 is refused as an
    // error, while 0x10000000 passes the check and the read then finds no data there.
    const Case cases[] = {
        {"offset past the limit", slot0, 0x10000001, -1, "warning:offset error 1,sample offset:"},
        {"length longer than the buffer", slot0 + 4, 0xFFFFFFFF, -1, "warning:size error 1,sample"},
        // At the limit itself the entry passes, but no byte is read there.
        {"offset at the limit", slot0, 0x10000000, 0, "custommp4_read_data:file_pos=268435456\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = *base_;
        PutU32(&bytes, c.field, c.value);
        std::string out;
        Custommp4Context* ctx = OpenBytes(bytes, "badentry.qbv", &out);
        // Opening succeeds although the entry is bad: index entries are checked when their frame
        // is read.
        ASSERT_NE(ctx, nullptr);
        std::vector<BYTE> buffer(64);
        DWORD stamp;
        BYTE type, audio;
        testing::internal::CaptureStdout();
        // Two reads in a row show where the cursor stands. After -1 the second read meets the same
        // entry and fails again; after 0 the cursor has moved on and the next frame gives its 20
        // bytes.
        EXPECT_EQ(custommp4_read_one_media_frame(ctx, buffer.data(), 64, &stamp, &type, &audio),
                  c.result);
        // A refused entry keeps the cursor on it.
        EXPECT_EQ(custommp4_read_one_media_frame(ctx, buffer.data(), 64, &stamp, &type, &audio),
                  c.result < 0 ? -1 : 20);
        out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        custommp4_close(ctx);
    }
}

// Both the combined reader and the video reader have to check the length themselves, so the same
// damaged slot is put before each of them.
TEST(Custommp4CorruptVideo, AHugeVideoLengthIsRefusedByBothReaders) {
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.videoFrames = 2;
    std::string path = fixtures::TestFilePath("badvideo.qbv");
    ASSERT_TRUE(fixtures::WriteRecording(path, spec));
    Bytes bytes = fixtures::ReadFileBytes(path);
    std::remove(path.c_str());
    // Taken as a signed 32-bit number this is -16, which a signed comparison with the buffer size
    // would let through.
    PutU32(&bytes, 200 + 48 + 4, 0xFFFFFFF0);  // video slot 0 length
    std::string out;
    Custommp4Context* ctx = OpenBytes(bytes, "badvideo2.qbv", &out);
    ASSERT_NE(ctx, nullptr);
    std::vector<BYTE> buffer(0x140000);
    DWORD stamp, duration;
    BYTE type, audio;
    testing::internal::CaptureStdout();
    EXPECT_EQ(custommp4_read_one_media_frame(ctx, buffer.data(), 0x140000, &stamp, &type, &audio),
              -1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("warning:size error 1,frame offset:"), std::string::npos) << out;
    // The video reader is tried on the same context, after the combined reader has already failed
    // on this slot.
    EXPECT_EQ(custommp4_read_video_sample(ctx, buffer.data(), 0x140000, &stamp, &duration, &type),
              -1);
    custommp4_close(ctx);
}

}  // namespace
