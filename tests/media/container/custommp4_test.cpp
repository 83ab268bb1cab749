// Round trips of written containers: bytes on disk, the readers and the seeks.
#include "media/container/custommp4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/container/custommp4_format.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/damaged_segments.h"
#include "tests/fixtures/recording_builder.h"

namespace {

using fixtures::GetU32;
using fixtures::RecordingSpec;
using fixtures::WrittenFrame;
using fixtures::WrittenRecording;

// 0x140000 is 1,310,720 bytes, far more than a frame of these tiny recordings needs, so reads with
// this length are not refused for size. The refusal test passes shorter lengths instead.
constexpr DWORD kBufferLength = 0x140000;

// `base` is the byte position in the file where the container begins; the tests here leave it at
// 0. The caller checks the result for null and closes it before removing the file.
Custommp4Context* OpenForReading(const std::string& path, std::int64_t base = 0) {
    return custommp4_open(Utf8ToWide(path.c_str()).c_str(), kCustommp4Read, base);
}

// `bytes` keeps the reader's return value: the frame's length, 0 at the end, or -1 when the frame
// is refused. `data` stays empty in the last two cases.
struct ReadFrame {
    int bytes = 0;
    DWORD stamp = 0;
    BYTE type = 0;
    BYTE audio = 0;
    std::vector<BYTE> data;
};

// Each successful call moves the context's combined reader on by one frame. The vector has exactly
// `bufferLength` bytes, so a write past the stated length leaves the allocation; for length 0 it
// still holds one byte, so that `data()` points at real storage.
ReadFrame ReadOne(Custommp4Context* ctx, DWORD bufferLength = kBufferLength) {
    std::vector<BYTE> buffer(bufferLength ? bufferLength : 1);
    ReadFrame f;
    f.bytes = custommp4_read_one_media_frame(ctx, buffer.data(), bufferLength, &f.stamp, &f.type,
                                             &f.audio);
    // Without the test a return of -1 would form a range that ends before the buffer begins.
    if (f.bytes > 0) f.data.assign(buffer.begin(), buffer.begin() + f.bytes);
    return f;
}

// A small recording with both kinds; audio runs on past the last video frame.
RecordingSpec BothKinds() {
    RecordingSpec spec;
    spec.width = 176;
    spec.height = 144;
    spec.fps = 20;
    spec.keyInterval = 10;
    // At 20 fps the pictures are 50 ms apart and end at 29 x 50 = 1450 ms, while the 40 audio
    // frames, 40 ms apart, end at 1560 ms. Stamps coincide every 200 ms, which gives the tests of
    // the video-first rule several ties.
    spec.videoFrames = 30;
    spec.hasAudio = true;
    spec.audioFrames = 40;
    spec.channel = 2;
    return spec;
}

class Custommp4RoundTrip : public ::testing::Test {
  protected:
    // The recording is written once and the tests of this suite just read it, each through its own
    // context, so no reader position carries over. Both pointers are set before the ASSERT,
    // because the teardown dereferences `path_` even if writing fails.
    static void SetUpTestSuite() {
        path_ = new std::string(fixtures::TestFilePath("roundtrip.qbv"));
        written_ = new WrittenRecording;
        ASSERT_TRUE(fixtures::WriteRecording(*path_, BothKinds(), written_));
    }
    static void TearDownTestSuite() {
        std::remove(path_->c_str());
        delete path_;
        delete written_;
    }
    // `written_` holds the frames as they were handed to the writer, which is what the bytes and
    // the readers are compared with.
    static std::string* path_;
    static WrittenRecording* written_;
};
std::string* Custommp4RoundTrip::path_ = nullptr;
WrittenRecording* Custommp4RoundTrip::written_ = nullptr;

TEST_F(Custommp4RoundTrip, StoredBytesFollowTheLayout) {
    auto bytes = fixtures::ReadFileBytes(*path_);
    // 180248 is 200 bytes of header objects, 48 of segment header, 3000 x 28 of video slots and
    // 4000 x 24 of audio slots. It must be an ASSERT, as the lines below index into the vector
    // without a check.
    ASSERT_GT(bytes.size(), 180248u);
    // The objects lie end to end, so each position is the sum of the sizes before it: 68, 68 + 56
    // = 124, 124 + 48 = 172, and 172 + 28 = 200, where segment 1 starts.
    const struct {
        std::size_t pos;
        const custommp4::Guid& guid;
        std::uint32_t size;
    } objects[] = {{0, custommp4::kFilePropertiesGuid, 68},
                   {68, custommp4::kVideoPropertiesGuid, 56},
                   {124, custommp4::kAudioPropertiesGuid, 48},
                   {172, custommp4::kSectionGuid, 28}};
    for (const auto& o : objects) {
        EXPECT_TRUE(custommp4::GuidEquals(&bytes[o.pos], o.guid)) << o.pos;
        // The size follows the 16-byte GUID and counts the whole object, GUID included.
        EXPECT_EQ(GetU32(bytes, o.pos + 16), o.size) << o.pos;
    }
    // The first GUID as its registry text gives it: {ABD3D211-A9BA-11CF-8EE6-00C00C205365}.
    const BYTE first[16] = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                            0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    EXPECT_TRUE(std::equal(first, first + 16, bytes.begin()));
    // The text has 29 characters and is padded with zeros to 32. Both strings are built with an
    // explicit length, since otherwise they would stop at the first zero and the padding would go
    // unchecked.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[20]), 32),
              std::string("This is DVR record file ver 2\0\0\0", 32));
    EXPECT_EQ(GetU32(bytes, 52), 1700000000u);   // start
    EXPECT_EQ(GetU32(bytes, 56), 1700000000u);   // one segment: end kept as start
    EXPECT_EQ(GetU32(bytes, 60), bytes.size());  // total length
    EXPECT_EQ(bytes[64], 1);
    // This byte is 1 with audio and 0 in the video-only container of the last test. The byte after
    // it is the channel, 2 from `BothKinds`.
    EXPECT_EQ(bytes[65], 1);
    EXPECT_EQ(bytes[66], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[68 + 36]), 4), "H264");
    EXPECT_EQ(GetU32(bytes, 192), 1u);  // one segment

    // Segment 1: header, video slots at S + 48 + n x 28, audio slots after 3000 of them.
    const std::size_t s = 200;
    EXPECT_TRUE(custommp4::GuidEquals(&bytes[s], custommp4::kMdatSegmentGuid));
    // With a single segment its size reaches from its header to the end of the file.
    EXPECT_EQ(GetU32(bytes, s + 16), bytes.size() - s);
    EXPECT_EQ(GetU32(bytes, s + 28), 30u);
    EXPECT_EQ(GetU32(bytes, s + 32), 40u);
    // The index regions are reserved at full capacity, 3000 and 4000 slots, although 30 and 40 are
    // in use. That is why the audio slots and the frame data begin at fixed distances from the
    // segment.
    EXPECT_EQ(GetU32(bytes, s + 36), 3000u);
    EXPECT_EQ(GetU32(bytes, s + 40), 4000u);
    auto video = written_->VideoFrames();
    auto audio = written_->AudioFrames();
    // 48 + 3000 x 28 + 4000 x 24 = 180048, counted from the segment header.
    std::uint32_t data = s + 180048;
    EXPECT_EQ(GetU32(bytes, s + 48), data);  // the first frame begins the frame data
    for (std::size_t n = 0; n < video.size(); ++n) {
        std::size_t slot = s + 48 + n * 28;
        // Slot offsets count from the start of the file, not of the segment, so they index `bytes`
        // directly. Within a video slot the length is at +4, the stamp at +16 and the frame type
        // at +20.
        std::uint32_t offset = GetU32(bytes, slot);
        EXPECT_EQ(GetU32(bytes, slot + 4), video[n].data.size());
        EXPECT_EQ(GetU32(bytes, slot + 16), video[n].timeStamp);
        EXPECT_EQ(bytes[slot + 20], video[n].frameType);
        ASSERT_TRUE(std::equal(video[n].data.begin(), video[n].data.end(), &bytes[offset])) << n;
    }
    for (std::size_t n = 0; n < audio.size(); ++n) {
        // 84000 is the full video region, 3000 x 28. Audio slots are 24 bytes, four shorter than
        // video slots, but keep offset and stamp at the same places, +0 and +16.
        std::size_t slot = s + 48 + 84000 + n * 24;
        std::uint32_t offset = GetU32(bytes, slot);
        EXPECT_EQ(GetU32(bytes, slot + 16), audio[n].timeStamp);
        ASSERT_TRUE(std::equal(audio[n].data.begin(), audio[n].data.end(), &bytes[offset])) << n;
    }
}

TEST_F(Custommp4RoundTrip, PropertiesAndTimesReadBack) {
    Custommp4Context* ctx = OpenForReading(*path_);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(custommp4_get_width(ctx), 176);
    EXPECT_EQ(custommp4_get_height(ctx), 144);
    EXPECT_EQ(custommp4_get_channel(ctx), 2);
    EXPECT_EQ(custommp4_get_video_frame_count(ctx), 30u);
    EXPECT_EQ(custommp4_get_audio_frame_count(ctx), 40u);
    EXPECT_EQ(custommp4_has_audio(ctx), 1);
    EXPECT_EQ(custommp4_get_audio_bits(ctx), 16);
    EXPECT_EQ(custommp4_get_sample_rate(ctx), 8000u);
    EXPECT_EQ(custommp4_get_audio_fourcc(ctx), custommp4::FourCC("G726"));
    EXPECT_EQ(custommp4_get_audio_frame_bytes(ctx), 164u);
    EXPECT_EQ(custommp4_get_start_time(ctx), 1700000000u);
    // Last stamp 39 x 40 = 1560 ms: the true end comes from the stamps, not the stored end.
    EXPECT_EQ(custommp4_get_duration(ctx), 1560);
    // The start plus 1560 ms in whole seconds: the remaining 560 ms are dropped.
    EXPECT_EQ(custommp4_get_end_time(ctx), 1700000001u);
    custommp4_close(ctx);
}

TEST_F(Custommp4RoundTrip, CombinedReaderGivesEveryFrameInStampOrderVideoFirst) {
    Custommp4Context* ctx = OpenForReading(*path_);
    ASSERT_NE(ctx, nullptr);
    // `frames` holds both kinds in the order they were written, so this loop also requires that
    // order to be the one the combined reader gives.
    for (std::size_t n = 0; n < written_->frames.size(); ++n) {
        const WrittenFrame& w = written_->frames[n];
        ReadFrame r = ReadOne(ctx);
        ASSERT_EQ(r.bytes, static_cast<int>(w.data.size())) << n;
        EXPECT_EQ(r.data, w.data) << n;
        EXPECT_EQ(r.stamp, w.timeStamp) << n;
        EXPECT_EQ(r.audio, w.audio ? 1 : 0) << n;
        // Audio frames have no frame type and must report 0, even if the frame before was a
        // picture.
        EXPECT_EQ(r.type, w.audio ? 0 : w.frameType) << n;
        // Equal stamps: the video frame comes first.
        if (n > 0 && r.stamp == written_->frames[n - 1].timeStamp) {
            // Two frames share a stamp only as a picture and its sound, so the second of the pair
            // has to be the audio one.
            EXPECT_EQ(r.audio, 1) << n;
        }
    }
    // The end is a lasting state: a further read gives 0 again, neither an error nor a restart.
    EXPECT_EQ(ReadOne(ctx).bytes, 0);
    EXPECT_EQ(ReadOne(ctx).bytes, 0);
    custommp4_close(ctx);
}

TEST_F(Custommp4RoundTrip, SequentialReadersGiveEachTrackWithDurations) {
    Custommp4Context* ctx = OpenForReading(*path_);
    ASSERT_NE(ctx, nullptr);
    std::vector<BYTE> buffer(kBufferLength);
    auto video = written_->VideoFrames();
    for (std::size_t n = 0; n < video.size(); ++n) {
        DWORD stamp = 0, duration = 0;
        BYTE type = 0;
        int r = custommp4_read_video_sample(ctx, buffer.data(), kBufferLength, &stamp, &duration,
                                            &type);
        ASSERT_EQ(r, static_cast<int>(video[n].data.size()));
        EXPECT_TRUE(std::equal(video[n].data.begin(), video[n].data.end(), buffer.begin()));
        EXPECT_EQ(stamp, video[n].timeStamp);
        // Type 3 is a key frame and 1 any other picture; with a key interval of 10 the key frames
        // are 0, 10 and 20.
        EXPECT_EQ(type, n % 10 == 0 ? 3 : 1);
        // A duration is the distance to the next stamp of the same track, here 50 ms. The last
        // frame has no next one and gets a fixed value that differs from the spacing, so the two
        // cases cannot be confused.
        EXPECT_EQ(duration, n + 1 < video.size() ? 50u : 40u);  // the last: 40 ms
    }
    DWORD stamp, duration;
    BYTE type;
    EXPECT_EQ(
        custommp4_read_video_sample(ctx, buffer.data(), kBufferLength, &stamp, &duration, &type),
        0);
    auto audio = written_->AudioFrames();
    for (std::size_t n = 0; n < audio.size(); ++n) {
        // The video reader already stands at its end, yet audio starts from its first frame: the
        // two sequential readers keep separate positions.
        int r = custommp4_read_audio_sample(ctx, buffer.data(), kBufferLength, &stamp, &duration);
        ASSERT_EQ(r, 164);
        EXPECT_TRUE(std::equal(audio[n].data.begin(), audio[n].data.end(), buffer.begin()));
        EXPECT_EQ(stamp, audio[n].timeStamp);
        EXPECT_EQ(duration, n + 1 < audio.size() ? 40u : 30u);  // the last: 30 ms
    }
    EXPECT_EQ(custommp4_read_audio_sample(ctx, buffer.data(), kBufferLength, &stamp, &duration), 0);
    custommp4_close(ctx);
}

TEST_F(Custommp4RoundTrip, FramesLongerThanTheBufferAreRefusedAndNotSkipped) {
    Custommp4Context* ctx = OpenForReading(*path_);
    ASSERT_NE(ctx, nullptr);
    const auto& first = written_->frames[0];  // the first key frame
    DWORD exact = static_cast<DWORD>(first.data.size());
    // The library reports a refused frame on standard output, so the capture has to start before
    // the reads that fail.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadOne(ctx, exact - 1).bytes, -1);
    EXPECT_EQ(ReadOne(ctx, 3).bytes, -1);
    std::string out = testing::internal::GetCapturedStdout();
    // The offset 180248 is where the frame data begins, which shows that the refused frame was the
    // very first one.
    EXPECT_NE(out.find("warning:size error 2,frame offset:180248,frame length:" +
                       std::to_string(exact) + ",buffer length:" + std::to_string(exact - 1)),
              std::string::npos)
        << out;
    // Two refusals came before this read and it still gives the first frame, so a refusal leaves
    // the position where it was.
    ReadFrame r = ReadOne(ctx, exact);  // exactly the frame's length is enough
    EXPECT_EQ(r.data, first.data);
    // Next comes audio frame 0 (stamp 0): a buffer below the bytes per frame is refused.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadOne(ctx, 163).bytes, -1);
    out = testing::internal::GetCapturedStdout();
    // The audio offset depends on the length of the encoded key frame before it, so only the text
    // around the number is compared.
    EXPECT_NE(out.find("warning:size error 2,sample offset:"), std::string::npos) << out;
    EXPECT_NE(out.find(",sample length:164,buffer length:163"), std::string::npos) << out;
    r = ReadOne(ctx, 164);
    EXPECT_EQ(r.audio, 1);
    EXPECT_EQ(r.bytes, 164);

    std::vector<BYTE> buffer(kBufferLength);
    // The combined reader has passed both first frames, but the sequential readers still start at
    // them. The true stamp is 0, so the 99 set beforehand shows that the reader really stored it.
    DWORD stamp = 99, duration = 0;
    BYTE type = 0;
    EXPECT_EQ(custommp4_read_video_sample(ctx, buffer.data(), exact - 1, &stamp, &duration, &type),
              -1);
    ASSERT_EQ(custommp4_read_video_sample(ctx, buffer.data(), exact, &stamp, &duration, &type),
              static_cast<int>(exact));
    EXPECT_EQ(stamp, 0u);
    stamp = 99;
    EXPECT_EQ(custommp4_read_audio_sample(ctx, buffer.data(), 163, &stamp, &duration), -1);
    ASSERT_EQ(custommp4_read_audio_sample(ctx, buffer.data(), 164, &stamp, &duration), 164);
    EXPECT_EQ(stamp, 0u);
    custommp4_close(ctx);
}

// Key frames every `keyInterval` frames at 25 fps, with audio every 40 ms.
class Custommp4Seek : public ::testing::Test {
  protected:
    // Sound and picture counts are equal and both are spaced 40 ms, so every picture has an audio
    // frame with its own stamp. The seek tests rely on this when they expect sound at the key
    // frame or 40 ms later.
    static RecordingSpec Spec(int keyInterval, int frames) {
        RecordingSpec spec;
        spec.width = 64;
        spec.height = 64;
        spec.keyInterval = keyInterval;
        spec.videoFrames = frames;
        spec.hasAudio = true;
        spec.audioFrames = frames;
        return spec;
    }
    static std::string Write(const char* name, int keyInterval, int frames) {
        std::string path = fixtures::TestFilePath(name);
        // A function that returns a value cannot use ASSERT, so a failed write is recorded here
        // and the test goes on to its own check of the opened context. The caller removes the
        // file.
        EXPECT_TRUE(fixtures::WriteRecording(path, Spec(keyInterval, frames)));
        return path;
    }
    // The stamp of the next frame the combined reader gives, and that it is a key frame.
    static void ExpectNextKeyFrame(Custommp4Context* ctx, DWORD stamp) {
        // This moves the combined reader past the key frame and up to three frames more, so a test
        // must seek again before it checks another landing.
        ReadFrame r = ReadOne(ctx);
        EXPECT_GT(r.bytes, 0);
        EXPECT_EQ(r.audio, 0);
        EXPECT_EQ(r.type, 3);
        EXPECT_EQ(r.stamp, stamp);
        // The audio that follows is the first after the key frame.
        for (int i = 0; i < 3; ++i) {
            // After a seek to 2000 the picture at 2040 comes first and the sound at 2040 second,
            // so the audio frame is found within the three reads.
            ReadFrame next = ReadOne(ctx);
            if (next.audio) {
                EXPECT_GT(next.stamp, stamp);
                break;
            }
        }
    }
};

TEST_F(Custommp4Seek, ExactNearAndBySecondsLandOnKeyFrames) {
    std::string keysEvery2s = Write("seek2.qbv", 50, 125);  // keys at 0, 2000, 4000
    std::string keysEvery1s = Write("seek1.qbv", 25, 75);   // keys at 0, 1000, 2000
    Custommp4Context* a = OpenForReading(keysEvery2s);
    Custommp4Context* b = OpenForReading(keysEvery1s);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The exact seek takes the first key frame at or after the target: 3500 gives 4000 and 1001
    // gives 2000. The near seek lands before the target, but not necessarily on the closest key
    // frame: 2500 with keys every second gives 1000, not 2000.
    const struct {
        Custommp4Context* ctx;
        bool near;
        DWORD target;
        DWORD landed;
    } cases[] = {{a, true, 3500, 2000}, {a, false, 3500, 4000}, {a, false, 2000, 2000},
                 {a, true, 0, 0},       {b, true, 2500, 1000},  {b, false, 1001, 2000}};
    // The contexts are reused from case to case, so the seeks go backwards as well as forwards,
    // from wherever the last check left the readers.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + (c.near ? " near" : " exact"));
        int r = c.near ? custommp4_seek_to_time_stamp_near(c.ctx, c.target)
                       : custommp4_seek_to_time_stamp(c.ctx, c.target);
        ASSERT_EQ(r, 1);
        ExpectNextKeyFrame(c.ctx, c.landed);
    }
    // The sequential readers follow a seek too.
    ASSERT_EQ(custommp4_seek_to_time_stamp(a, 3500), 1);
    std::vector<BYTE> buffer(kBufferLength);
    DWORD stamp = 0, duration = 0;
    BYTE type = 0;
    EXPECT_GT(
        custommp4_read_video_sample(a, buffer.data(), kBufferLength, &stamp, &duration, &type), 0);
    EXPECT_EQ(stamp, 4000u);
    EXPECT_EQ(custommp4_read_audio_sample(a, buffer.data(), kBufferLength, &stamp, &duration), 164);
    EXPECT_EQ(stamp, 4040u);

    // After the last key frame (4000) nothing is found.
    EXPECT_EQ(custommp4_seek_to_time_stamp(a, 4001), 0);
    EXPECT_EQ(custommp4_seek_to_time_stamp(a, 999999), 0);

    // By seconds: past the end nothing moves; before the start goes to stamp 0.
    ASSERT_EQ(custommp4_seek_to_time_stamp(a, 2000), 1);
    // The last stamp is 124 x 40 = 4960 ms, which adds four whole seconds to the start. So
    // 1700000005 is the first second refused.
    EXPECT_EQ(custommp4_get_end_time(a), 1700000004u);
    EXPECT_EQ(custommp4_seek_seconds(a, 1700000005), 0);
    ExpectNextKeyFrame(a, 2000);
    EXPECT_EQ(custommp4_seek_seconds(a, 1600000000), 1);
    ExpectNextKeyFrame(a, 0);
    EXPECT_EQ(custommp4_seek_seconds(a, 1700000003), 1);  // 3000 ms, near: 2000
    ExpectNextKeyFrame(a, 2000);
    EXPECT_EQ(custommp4_seek_seconds(a, 1700000004), 1);  // the end second itself
    ExpectNextKeyFrame(a, 4000);
    custommp4_close(a);
    custommp4_close(b);
    std::remove(keysEvery2s.c_str());
    std::remove(keysEvery1s.c_str());
}

// Segments of ten pictures (400 ms), key frames at 0, 480, 960, 1440 and 1920; the header of
// segment 3 (stamps 1200 to 1560) gives a first stamp whose top byte a bad sector changed.
// The seek to the key frame at or before a mark judges the key frames by their own stamps;
// the playback seeks, which skip segments by their last stamps, land as before.
TEST_F(Custommp4Seek, KeyFrameAtOrBeforeIsNotMovedByADamagedSegmentHeader) {
    // A key frame every 12 x 40 = 480 ms and 50 pictures in segments of ten make five segments.
    // Counted from 0, segment 3 holds the key frame at 1440.
    RecordingSpec spec = Spec(12, 50);
    spec.videoFramesPerSegment = 10;
    const std::string path = fixtures::TestFilePath("seek_damaged_header.qbv");
    // The low bytes 0x04B0 are 1200, the segment's real first stamp; the top byte 0xF7 turns it
    // into a time far beyond the recording.
    ASSERT_TRUE(fixtures::WriteRecordingWithSegmentFirstStamp(path, spec, 3, 0xF70004B0));
    Custommp4Context* ctx = OpenForReading(path);
    ASSERT_NE(ctx, nullptr);
    enum Seek { AtOrBefore, Exact, Near };
    // The marks lie on a key frame (0, 1440), one millisecond before one (479, 1919), between two,
    // and far past the end. There the seek still succeeds with the last key frame, where the exact
    // seek would find nothing.
    const struct {
        Seek seek;
        DWORD mark;
        DWORD landed;
    } cases[] = {
        {AtOrBefore, 0, 0},        {AtOrBefore, 479, 0},     {AtOrBefore, 1000, 960},
        {AtOrBefore, 1440, 1440},  {AtOrBefore, 1500, 1440}, {AtOrBefore, 1919, 1440},
        {AtOrBefore, 99999, 1920}, {Exact, 1500, 1920},      {Near, 1500, 1440},
    };
    std::vector<BYTE> buffer(kBufferLength);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mark) + " seek " + std::to_string(c.seek));
        DWORD key = 0;
        const int r = c.seek == AtOrBefore
                          ? custommp4_seek_to_key_frame_at_or_before(ctx, c.mark, &key)
                      : c.seek == Exact ? custommp4_seek_to_time_stamp(ctx, c.mark)
                                        : custommp4_seek_to_time_stamp_near(ctx, c.mark);
        ASSERT_EQ(r, 1);
        // The playback seeks do not take `key`, which then stays 0.
        if (c.seek == AtOrBefore) {
            EXPECT_EQ(key, c.landed);
        }
        // Both readers stand on the key frame, the sound on its first frame not before it (the
        // playback seeks: after it).
        const ReadFrame picture = ReadOne(ctx);
        EXPECT_EQ(picture.audio, 0);
        EXPECT_EQ(picture.type, 3);
        EXPECT_EQ(picture.stamp, c.landed);
        ReadFrame sound = ReadOne(ctx);
        // For the landing at 1440, the at-or-before seek leaves the sound at 1440, which follows
        // the picture at once. The playback seeks leave it at 1480, so the picture at 1480 comes
        // in between and a second read is needed.
        if (!sound.audio) sound = ReadOne(ctx);  // the next picture goes before equal sound
        EXPECT_EQ(sound.audio, 1);
        EXPECT_EQ(sound.stamp, c.seek == AtOrBefore ? c.landed : c.landed + 40);
        DWORD stamp = 0, duration = 0;
        BYTE type = 0;
        // The sequential reader has its own position, so it still gives the key frame after the
        // combined reader has gone past it.
        EXPECT_GT(custommp4_read_video_sample(ctx, buffer.data(), kBufferLength, &stamp, &duration,
                                              &type),
                  0);
        EXPECT_EQ(stamp, c.landed);
    }
    custommp4_close(ctx);
    std::remove(path.c_str());
}

TEST(Custommp4Read, VideoOnlyContainerHasNoAudioRegionAndNeverGivesAudio) {
    RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.videoFrames = 5;
    std::string path = fixtures::TestFilePath("videoonly.qbv");
    fixtures::WrittenRecording written;
    ASSERT_TRUE(fixtures::WriteRecording(path, spec, &written));
    auto bytes = fixtures::ReadFileBytes(path);
    EXPECT_EQ(GetU32(bytes, 200 + 40), 0u);                 // audio capacity
    // With no audio slots reserved the first frame lies at 84248, not at 180248 as in a recording
    // with sound.
    EXPECT_EQ(GetU32(bytes, 200 + 48), 200u + 48 + 84000);  // frame data after the video region
    EXPECT_EQ(bytes[65], 0);

    Custommp4Context* ctx = OpenForReading(path);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(custommp4_has_audio(ctx), 0);
    EXPECT_EQ(custommp4_get_audio_frame_bytes(ctx), 0u);
    for (int n = 0; n < 5; ++n) {
        ReadFrame r = ReadOne(ctx);
        EXPECT_EQ(r.audio, 0);
        // Without audio `frames` holds pictures alone, so `n` counts them directly.
        EXPECT_EQ(r.data, written.frames[n].data);
    }
    EXPECT_EQ(ReadOne(ctx).bytes, 0);
    std::vector<BYTE> buffer(1000);
    DWORD stamp, duration;
    // A missing track reads like one at its end, 0, so a caller's loop stops without treating it
    // as an error.
    EXPECT_EQ(custommp4_read_audio_sample(ctx, buffer.data(), 1000, &stamp, &duration), 0);
    custommp4_close(ctx);
    std::remove(path.c_str());
}

}  // namespace
