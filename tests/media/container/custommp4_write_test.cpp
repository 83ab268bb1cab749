// The writers: segment roll-over, close rules, open modes, padding and the 0x10000000 limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/container/custommp4.h"
#include "media/container/custommp4_format.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"

namespace {

using fixtures::GetU32;
using fixtures::RecordingSpec;

// 1,310,720 bytes, passed as the capacity to the video read calls, so it must stay larger than the
// largest frame a test reads back.
constexpr DWORD kBufferLength = 0x140000;
// Whole seconds, while frame stamps are milliseconds; expected end times therefore add a stamp
// divided by 1000.
constexpr DWORD kStart = 1700000000;

// The base is the byte offset in the file at which the container starts. A failed open gives a
// null pointer, which some tests expect.
Custommp4Context* Open(const std::string& path, BYTE mode, std::int64_t base = 0) {
    return custommp4_open(Utf8ToWide(path.c_str()).c_str(), mode, base);
}

// Has to run before the first video write: the writer answers -1 for a kind that was not declared.
void SetVideo(Custommp4Context* ctx) {
    custommp4_set_video_properties(ctx, 1000, 64, 64, 25.0f, 0x80000, custommp4::FourCC("H264"),
                                   24);
}

// The frame size is what each stored audio frame occupies: a shorter frame is padded up to it, and
// the writer returns this size instead of the given length.
void SetAudio(Custommp4Context* ctx, DWORD frameBytes = 164) {
    custommp4_set_audio_properties(ctx, 1000, 1, 16, 8000, custommp4::FourCC("G726"), frameBytes,
                                   40);
}

// Fifty real access units at 64 x 64, key frames every 25; longer runs use them in turn.
const std::vector<fixtures::EncodedFrame>& SmallFrames() {
    // Encoding runs once, on the first call, and later tests share the result. The vector is never
    // deleted, so references to it stay valid until the process ends.
    static const auto* frames = [] {
        RecordingSpec spec;
        spec.width = 64;
        spec.height = 64;
        spec.videoFrames = 50;
        return new std::vector<fixtures::EncodedFrame>(fixtures::EncodeRecordingVideo(spec));
    }();
    return *frames;
}

// Writes `count` video frames at 40 ms; returns the frames on which a segment changed.
std::vector<int> WriteVideo(Custommp4Context* ctx, int count) {
    std::vector<int> changed;
    const auto& frames = SmallFrames();
    for (int i = 0; i < count; ++i) {
        // Reuse keeps the key frame rhythm because 50 is a multiple of 25: frame 3000 maps to
        // index 0, a key frame, just as frame 2975 maps to 25.
        const auto& f = frames[i % frames.size()];
        // A non-zero start value shows whether the writer sets the flag on every call. If it left
        // the flag alone, the frame would land in the list and break the caller's comparison.
        BYTE segmentChanged = 7;
        int r =
            custommp4_write_video_frame(ctx, f.data.data(), static_cast<DWORD>(f.data.size()),
                                        static_cast<DWORD>(i * 40), f.key ? 3 : 1, &segmentChanged);
        // A successful write returns the number of frame bytes.
        EXPECT_EQ(r, static_cast<int>(f.data.size()));
        if (segmentChanged) changed.push_back(i);
    }
    return changed;
}

// Removes the files each test registers through Path, even when a fatal assertion ends the test
// early.
class Custommp4Write : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const auto& p : paths_) std::remove(p.c_str());
    }
    // Registers the name before the file exists. Asking for the same name twice is harmless, since
    // the second removal merely finds nothing.
    std::string Path(const std::string& name) {
        paths_.push_back(fixtures::TestFilePath(name));
        return paths_.back();
    }
    std::vector<std::string> paths_;
};

TEST_F(Custommp4Write, The3001stVideoFrameOpensSegmentTwo) {
    std::string path = Path("rollover.qbv");
    Custommp4Context* w = Open(path, kCustommp4Create);
    ASSERT_NE(w, nullptr);
    custommp4_set_time(w, kStart);
    SetVideo(w);
    // The braces make a list holding the single value 2999, the zero-based index of the 3000th
    // frame; parentheses would make 2999 zeros.
    EXPECT_EQ(WriteVideo(w, 3010), std::vector<int>{2999});  // the 3000th frame closes it
    custommp4_close(w);

    auto bytes = fixtures::ReadFileBytes(path);
    // Offset 192 holds the number of completed segments, and the first segment header starts at
    // 200.
    EXPECT_EQ(GetU32(bytes, 192), 2u);
    const std::size_t s1 = 200;
    // The size at +16 spans the segment's header, index and frame data, so adding it to the start
    // gives the next segment.
    const std::size_t s2 = s1 + GetU32(bytes, s1 + 16);
    EXPECT_EQ(GetU32(bytes, s1 + 20), 0u);
    // The fields at +20 and +24 are the first and last stamps in milliseconds: 2999 x 40 = 119960.
    EXPECT_EQ(GetU32(bytes, s1 + 24), 2999u * 40);
    // The field at +28 counts the video frames present, while +36 and +40 give the number of index
    // entries reserved for video and audio. Without declared audio the latter is 0.
    EXPECT_EQ(GetU32(bytes, s1 + 28), 3000u);
    EXPECT_EQ(GetU32(bytes, s1 + 36), 3000u);
    EXPECT_EQ(GetU32(bytes, s1 + 40), 0u);
    ASSERT_TRUE(custommp4::GuidEquals(&bytes[s2], custommp4::kMdatSegmentGuid));
    // The last segment has to end exactly at the end of the file, with no stray bytes after it.
    EXPECT_EQ(s2 + GetU32(bytes, s2 + 16), bytes.size());
    EXPECT_EQ(GetU32(bytes, s2 + 20), 3000u * 40);
    EXPECT_EQ(GetU32(bytes, s2 + 28), 10u);
    // Its first frame follows its own header and video index region.
    EXPECT_EQ(GetU32(bytes, s2 + 48), s2 + 48 + 84000);
    // Two segments: the end time comes from the last stamp.
    EXPECT_EQ(GetU32(bytes, 56), kStart + 3009u * 40 / 1000);
    // The header also stores the total file size, which the close must bring up to date.
    EXPECT_EQ(GetU32(bytes, 60), bytes.size());

    Custommp4Context* r = Open(path, kCustommp4Read);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(custommp4_get_video_frame_count(r), 3010u);
    std::vector<BYTE> buffer(kBufferLength);
    DWORD stamp = 0, duration = 0;
    BYTE type = 0, audio = 0;
    for (int i = 0; i < 3010; ++i) {
        int n =
            custommp4_read_one_media_frame(r, buffer.data(), kBufferLength, &stamp, &type, &audio);
        // Same wrap-around as in WriteVideo, so each frame read is compared with the one that was
        // written.
        const auto& f = SmallFrames()[i % 50];
        ASSERT_EQ(n, static_cast<int>(f.data.size())) << i;
        ASSERT_TRUE(std::equal(f.data.begin(), f.data.end(), buffer.begin())) << i;
        ASSERT_EQ(stamp, static_cast<DWORD>(i * 40));
    }
    EXPECT_EQ(
        custommp4_read_one_media_frame(r, buffer.data(), kBufferLength, &stamp, &type, &audio), 0);
    // The sequential reader crosses the segment boundary with the next segment's stamp.
    ASSERT_EQ(custommp4_seek_to_time_stamp(r, 2975 * 40), 1);
    // Frame 2975 is a key frame (119 x 25), so the seek lands exactly on it. The duration of frame
    // 2999 needs the stamp of frame 3000: 120000 - 119960 = 40.
    for (int i = 2975; i <= 3000; ++i) {
        ASSERT_GT(
            custommp4_read_video_sample(r, buffer.data(), kBufferLength, &stamp, &duration, &type),
            0);
        EXPECT_EQ(stamp, static_cast<DWORD>(i * 40));
        EXPECT_EQ(duration, 40u) << i;
    }
    // A seek into segment 2 counts the frames of segment 1.
    ASSERT_EQ(custommp4_seek_to_time_stamp_near(r, 3001 * 40), 1);
    ASSERT_GT(
        custommp4_read_video_sample(r, buffer.data(), kBufferLength, &stamp, &duration, &type), 0);
    EXPECT_EQ(stamp, 3000u * 40);  // frame 3000, the key frame that opens segment 2
    EXPECT_EQ(type, 3);
    // The plain seek looks forward for a key frame. The next would be frame 3025, but the file
    // ends at frame 3009.
    EXPECT_EQ(custommp4_seek_to_time_stamp(r, 3001 * 40), 0);  // no later key frame
    EXPECT_EQ(custommp4_get_duration(r), 3009 * 40);
    custommp4_close(r);
}

TEST_F(Custommp4Write, The4001stAudioFrameOpensSegmentTwo) {
    std::string path = Path("audio_rollover.qbv");
    RecordingSpec spec;
    spec.hasVideo = false;
    spec.hasAudio = true;
    // One frame more than an audio segment holds, so the second segment receives a single frame.
    spec.audioFrames = 4001;
    fixtures::WrittenRecording written;
    ASSERT_TRUE(fixtures::WriteRecording(path, spec, &written));
    auto bytes = fixtures::ReadFileBytes(path);
    EXPECT_EQ(GetU32(bytes, 192), 2u);
    // The field at +32 counts audio frames, next to the video count at +28.
    EXPECT_EQ(GetU32(bytes, 200 + 32), 4000u);
    EXPECT_EQ(GetU32(bytes, 200 + 36), 0u);  // no video region
    EXPECT_EQ(GetU32(bytes, 200 + 40), 4000u);
    // The first index entry begins with the offset of its frame. The full index is reserved up
    // front, 4000 entries of 24 bytes = 96000, so the data starts at 96248.
    EXPECT_EQ(GetU32(bytes, 200 + 48), 200u + 48 + 96000);
    std::size_t s2 = 200 + GetU32(bytes, 200 + 16);
    EXPECT_EQ(GetU32(bytes, s2 + 32), 1u);
    // The second segment reserves the same 96000 bytes although it uses only one entry.
    EXPECT_EQ(GetU32(bytes, s2 + 48), s2 + 48 + 96000);

    Custommp4Context* r = Open(path, kCustommp4Read);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(custommp4_get_audio_frame_count(r), 4001u);
    std::vector<BYTE> buffer(1000);
    DWORD stamp = 0, duration = 0;
    for (int i = 0; i < 4001; ++i) {
        ASSERT_EQ(custommp4_read_audio_sample(r, buffer.data(), 1000, &stamp, &duration), 164);
        ASSERT_TRUE(std::equal(written.frames[i].data.begin(), written.frames[i].data.end(),
                               buffer.begin()));
        // A duration is the distance to the next stamp. The last frame has no successor, and the
        // reader reports 30 for it.
        ASSERT_EQ(duration, i == 4000 ? 30u : 40u) << i;
    }
    custommp4_close(r);
}

TEST_F(Custommp4Write, ACutOffWriterLeavesOnlyCompletedSegmentsReachable) {
    // 3010 frames leave one completed segment and ten frames in an open one; 10 frames leave no
    // completed segment.
    for (int frames : {3010, 10}) {
        SCOPED_TRACE(frames);
        std::string path = Path("cutoff" + std::to_string(frames) + ".qbv");
        Custommp4Context* w = Open(path, kCustommp4Create);
        ASSERT_NE(w, nullptr);
        SetVideo(w);
        WriteVideo(w, frames);
        // Releases the context without the final header update, so the open segment is never added
        // to the count.
        custommp4_destroy(w);  // no close

        auto bytes = fixtures::ReadFileBytes(path);
        // Integer division: 3010 / 3000 = 1 and 10 / 3000 = 0.
        std::uint32_t completed = frames / 3000;
        EXPECT_EQ(GetU32(bytes, 192), completed);
        Custommp4Context* r = Open(path, kCustommp4Read);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(custommp4_get_video_frame_count(r), completed * 3000);
        std::vector<BYTE> buffer(kBufferLength);
        DWORD stamp = 0;
        BYTE type = 0, audio = 0;
        int got = 0;
        while (custommp4_read_one_media_frame(r, buffer.data(), kBufferLength, &stamp, &type,
                                              &audio) > 0)
            ++got;
        EXPECT_EQ(got, static_cast<int>(completed * 3000));
        // Stamp 120200 lies in the unfinished segment, so the seek must fail even though those
        // frames were handed to the writer.
        EXPECT_EQ(custommp4_seek_to_time_stamp(r, 3005 * 40), 0);
        custommp4_close(r);
    }
}

TEST_F(Custommp4Write, CloseRulesForTheStoredEndTime) {
    // Without a frame the file stays as created: four objects and a placeholder segment header.
    std::string empty = Path("empty.qbv");
    Custommp4Context* w = Open(empty, kCustommp4Create);
    ASSERT_NE(w, nullptr);
    custommp4_close(w);
    auto bytes = fixtures::ReadFileBytes(empty);
    // 200 bytes of header objects plus the 48-byte segment header.
    ASSERT_EQ(bytes.size(), 248u);
    EXPECT_EQ(GetU32(bytes, 56), GetU32(bytes, 52));  // end = start = creation time
    // The stored size leaves out the placeholder segment header, so it is 48 less than the real
    // file size.
    EXPECT_EQ(GetU32(bytes, 60), 200u);
    // Bytes are promoted to int before the addition, so the sum is 0 only if both are 0.
    EXPECT_EQ(bytes[64] + bytes[65], 0);
    // No properties were set, so the codec tags and the numbers beside them are the writer's
    // defaults.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[68 + 36]), 4), "XVID");
    EXPECT_EQ(GetU32(bytes, 68 + 40), 72u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[124 + 32]), 4), "PCMU");
    EXPECT_EQ(GetU32(bytes, 124 + 36), 240u);
    EXPECT_EQ(GetU32(bytes, 192), 0u);
    EXPECT_TRUE(custommp4::GuidEquals(&bytes[200], custommp4::kMdatSegmentGuid));
    // A segment size of 48 means the header alone, with no index and no data.
    EXPECT_EQ(GetU32(bytes, 216), 48u);
    EXPECT_EQ(GetU32(bytes, 220), GetU32(bytes, 52));  // placeholder stamps: creation time
    // The counts, the index capacities and the last header field all stay zero.
    for (std::size_t pos = 228; pos < 248; pos += 4) EXPECT_EQ(GetU32(bytes, pos), 0u) << pos;
    Custommp4Context* r = Open(empty, kCustommp4Read);
    ASSERT_NE(r, nullptr);  // properties and no segment
    EXPECT_EQ(custommp4_get_duration(r), 0);
    BYTE buffer[16];
    DWORD stamp;
    BYTE type, audio;
    EXPECT_EQ(custommp4_read_one_media_frame(r, buffer, 16, &stamp, &type, &audio), 0);
    EXPECT_EQ(custommp4_seek_to_time_stamp(r, 0), 0);
    custommp4_close(r);

    // One segment: the stored end keeps the start; the reader tells the end from the stamps.
    std::string one = Path("one.qbv");
    w = Open(one, kCustommp4Create);
    custommp4_set_time(w, kStart);
    SetVideo(w);
    WriteVideo(w, 100);
    custommp4_close(w);
    bytes = fixtures::ReadFileBytes(one);
    EXPECT_EQ(GetU32(bytes, 52), kStart);
    EXPECT_EQ(GetU32(bytes, 56), kStart);
    r = Open(one, kCustommp4Read);
    // 3960 ms is cut to 3 whole seconds, not rounded to 4.
    EXPECT_EQ(custommp4_get_end_time(r), kStart + 3);  // 99 x 40 ms
    custommp4_close(r);
}

TEST_F(Custommp4Write, OpenModesPlaceTheContainer) {
    std::string path = Path("modes.qbv");
    // Mode 1 ignores the offset.
    Custommp4Context* w = Open(path, kCustommp4Create, 5000);
    ASSERT_NE(w, nullptr);
    SetVideo(w);
    WriteVideo(w, 3);
    custommp4_close(w);
    Custommp4Context* r = Open(path, kCustommp4Read, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(custommp4_get_video_frame_count(r), 3u);
    custommp4_close(r);

    // Mode 2 writes at the offset of an existing file and keeps the bytes before it; the
    // index offsets count from the base. Mode 3 does the same on a file that exists.
    for (BYTE mode : {kCustommp4Overwrite, kCustommp4OpenOrCreate}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<std::uint8_t> prefix(1000, 0xA5);
        // Rewritten on each pass, so the second mode also starts from a file holding nothing but
        // the prefix.
        ASSERT_TRUE(fixtures::WriteFileBytes(path, prefix));
        w = Open(path, mode, 1000);
        ASSERT_NE(w, nullptr);
        SetVideo(w);
        WriteVideo(w, 3);
        custommp4_close(w);
        auto bytes = fixtures::ReadFileBytes(path);
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
        // The entry sits at 1000 + 248 in the file, but its value is 84248, without the 1000. A
        // container can therefore be read only when it is opened with its own base.
        EXPECT_EQ(GetU32(bytes, 1000 + 248), 200u + 48 + 84000);  // from the base
        // At offset 0 the reader meets the 0xA5 filler instead of a header and refuses the file.
        EXPECT_EQ(Open(path, kCustommp4Read, 0), nullptr);
        r = Open(path, kCustommp4Read, 1000);
        ASSERT_NE(r, nullptr);
        std::vector<BYTE> buffer(kBufferLength);
        DWORD stamp;
        BYTE type, audio;
        int n =
            custommp4_read_one_media_frame(r, buffer.data(), kBufferLength, &stamp, &type, &audio);
        EXPECT_EQ(n, static_cast<int>(SmallFrames()[0].data.size()));
        EXPECT_TRUE(
            std::equal(SmallFrames()[0].data.begin(), SmallFrames()[0].data.end(), buffer.begin()));
        custommp4_close(r);
    }

    // Mode 3 on a missing file creates it at 0; mode 2 on a missing file fails.
    std::string missing = Path("missing.qbv");
    w = Open(missing, kCustommp4OpenOrCreate, 4096);
    ASSERT_NE(w, nullptr);
    custommp4_close(w);
    // A size of 248 and not 4096 + 248 shows that the offset was dropped for the new file.
    EXPECT_EQ(fixtures::ReadFileBytes(missing).size(), 248u);
    std::remove(missing.c_str());
    // The open reports its failures on standard output. The capture starts after the successful
    // opens, and the expected text follows the order of the two calls below.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Open(missing, kCustommp4Overwrite, 0), nullptr);
    EXPECT_EQ(Open(path, 4, 0), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "open file failed\nopen mode error\n");
}

TEST_F(Custommp4Write, UndeclaredKindsAreRefusedAndShortAudioIsPadded) {
    std::string path = Path("audio_pad.qbv");
    Custommp4Context* w = Open(path, kCustommp4Create);
    ASSERT_NE(w, nullptr);
    const std::vector<BYTE> frame = SmallFrames()[0].data;
    std::vector<BYTE> shortAudio(10, 0x5A);  // exactly 10 bytes: nothing may be read past them
    // Nothing is declared yet, so both kinds are refused; the null last argument shows that the
    // segment flag is optional.
    EXPECT_EQ(custommp4_write_video_frame(w, frame.data(), frame.size(), 0, 3, nullptr), -1);
    EXPECT_EQ(custommp4_write_audio_frame(w, shortAudio.data(), 10, 0, nullptr), -1);
    SetAudio(w);
    EXPECT_EQ(custommp4_write_audio_frame(w, shortAudio.data(), 10, 0, nullptr), 164);
    // Video declared after the segment received a frame: that segment stays without video.
    SetVideo(w);
    EXPECT_EQ(custommp4_write_video_frame(w, frame.data(), frame.size(), 40, 3, nullptr), -1);
    custommp4_close(w);

    auto bytes = fixtures::ReadFileBytes(path);
    const std::size_t data = 200 + 48 + 96000;
    // 96248 + 164 = 96412: the refused video and audio frames left no bytes behind.
    ASSERT_EQ(bytes.size(), data + 164);
    EXPECT_EQ(GetU32(bytes, 200 + 48 + 4), 10u);  // the entry records the given length
    for (std::size_t i = 0; i < 164; ++i) EXPECT_EQ(bytes[data + i], i < 10 ? 0x5A : 0) << i;
    Custommp4Context* r = Open(path, kCustommp4Read);
    ASSERT_NE(r, nullptr);
    // Filled with 0xEE so that the zero checked at index 10 must come from the reader and not from
    // the buffer's initial state.
    std::vector<BYTE> buffer(1000, 0xEE);
    DWORD stamp, duration;
    // The reader returns the padded size, although the index entry says 10.
    EXPECT_EQ(custommp4_read_audio_sample(r, buffer.data(), 1000, &stamp, &duration), 164);
    EXPECT_EQ(buffer[9], 0x5A);
    EXPECT_EQ(buffer[10], 0);
    custommp4_close(r);
}

TEST_F(Custommp4Write, AWriteThatWouldReachTheLimitIsRefused) {
    std::string path = Path("limit.qbv");
    // Mode 2 needs an existing file, so an empty one is created first.
    ASSERT_TRUE(fixtures::WriteFileBytes(path, {}));
    // Starting 190000 bytes below the limit reaches it with little data; the skipped part is never
    // written.
    const std::int64_t base = custommp4::kFileLimit - 190000;  // a sparse file
    Custommp4Context* w = Open(path, kCustommp4Overwrite, base);
    ASSERT_NE(w, nullptr);
    SetVideo(w);
    std::vector<BYTE> frame(5000, 0);
    frame[3] = 1;
    const std::int64_t first = base + 200 + 48 + 84000;  // video only
    EXPECT_EQ(custommp4_write_video_frame(w, frame.data(), 5000, 0, 3, nullptr), 5000);
    // Bytes left after the first frame: 190000 - 84248 - 5000 = 100752.
    DWORD room = static_cast<DWORD>(custommp4::kFileLimit - (first + 5000));
    std::vector<BYTE> big(room + 1, 0);
    // The end of a frame must stay below the limit; landing exactly on it is already refused.
    EXPECT_EQ(custommp4_write_video_frame(w, big.data(), room, 40, 1, nullptr), -1);  // ends at it
    // One byte less, 100751, is accepted under the same stamp, so the refusal before it left the
    // writer usable.
    EXPECT_EQ(custommp4_write_video_frame(w, big.data(), room - 1, 40, 1, nullptr),
              static_cast<int>(room - 1));
    // The data now ends one byte below the limit, so even a single byte more would reach it.
    EXPECT_EQ(custommp4_write_video_frame(w, big.data(), 1, 80, 1, nullptr), -1);
    custommp4_close(w);

    Custommp4Context* r = Open(path, kCustommp4Read, base);
    ASSERT_NE(r, nullptr);
    // Only the two accepted frames are counted; the refused ones took no index entry.
    EXPECT_EQ(custommp4_get_video_frame_count(r), 2u);
    std::vector<BYTE> buffer(room);
    DWORD stamp;
    BYTE type, audio;
    EXPECT_EQ(custommp4_read_one_media_frame(r, buffer.data(), room, &stamp, &type, &audio), 5000);
    EXPECT_EQ(custommp4_read_one_media_frame(r, buffer.data(), room, &stamp, &type, &audio),
              static_cast<int>(room - 1));
    custommp4_close(r);
}

TEST_F(Custommp4Write, ARewrittenChannelByteIsReported) {
    std::string path = Path("channel.qbv");
    Custommp4Context* w = Open(path, kCustommp4Create);
    custommp4_set_channel(w, 1);
    SetVideo(w);
    WriteVideo(w, 1);
    custommp4_close(w);
    auto bytes = fixtures::ReadFileBytes(path);
    EXPECT_EQ(bytes[66], 1);
    // Patches the channel byte at offset 66 directly, which shows that the reader takes the
    // channel from the file.
    bytes[66] = 5;
    ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes));
    Custommp4Context* r = Open(path, kCustommp4Read);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(custommp4_get_channel(r), 5);
    custommp4_close(r);
}

TEST_F(Custommp4Write, AWidePathOpensTheFileOfItsUtf8Name) {
    std::string path = Path("\xE5\xBD\x95\xE5\x83\x8F.qbv");  // "录像.qbv"
    std::wstring wide = Utf8ToWide(path.c_str());
    // Checks the conversion on its own first, so that a failure below points at the open and not
    // at the helper.
    ASSERT_NE(wide.find(L"\u5F55\u50CF"), std::wstring::npos);
    Custommp4Context* w = custommp4_open(wide.c_str(), kCustommp4Create, 0);
    ASSERT_NE(w, nullptr);
    custommp4_close(w);
    // Reading through the UTF-8 name finds the empty container, so the wide path created exactly
    // that file.
    EXPECT_EQ(fixtures::ReadFileBytes(path).size(), 248u);
    Custommp4Context* r = custommp4_open(wide.c_str(), kCustommp4Read, 0);
    ASSERT_NE(r, nullptr);
    custommp4_close(r);
}

}  // namespace

namespace {

// A full disk: the frame whose bytes cannot be written and the close both report it.
TEST_F(Custommp4Write, AFullDiskIsReportedByTheWritersAndTheClose) {
    // This device opens normally but fails writes for lack of space. It is not registered through
    // Path, because TearDown would try to delete it.
    Custommp4Context* w = Open("/dev/full", kCustommp4Create);
    ASSERT_NE(w, nullptr);
    SetVideo(w);
    SetAudio(w);
    std::vector<BYTE> frame(64 * 1024, 0);  // larger than the stream's buffer: fails at once
    frame[3] = 1;
    EXPECT_EQ(custommp4_write_video_frame(w, frame.data(), static_cast<DWORD>(frame.size()), 0, 3,
                                          nullptr),
              -1);
    // The close still reports the failure after the writer has already returned -1 for the frame.
    EXPECT_EQ(custommp4_close(w), -1);

    // Small writes sit in the stream's buffer; the close finds they never reached the file.
    w = Open("/dev/full", kCustommp4Create);
    ASSERT_NE(w, nullptr);
    SetAudio(w);
    std::vector<BYTE> audio(164, 0);
    // The result is left unchecked, because a write this small can succeed into the buffer alone.
    custommp4_write_audio_frame(w, audio.data(), 164, 0, nullptr);
    EXPECT_EQ(custommp4_close(w), -1);
}

TEST_F(Custommp4Write, ASoundWriteClosesWithOne) {
    Custommp4Context* w = Open(Path("sound.qbv"), kCustommp4Create);
    ASSERT_NE(w, nullptr);
    SetVideo(w);
    WriteVideo(w, 3);
    // The counterpart to the full disk: 1 for success, against -1 when data was lost.
    EXPECT_EQ(custommp4_close(w), 1);
}

}  // namespace
