/*
 * Checks the ZR_File functions through real files on disk. A RecordingSpec describes the video and
 * audio, Write turns it into a recording and keeps what was written, and ZR_FileOpen gives the
 * handle whose answers are compared with that. Frames then flow from a reader into a caller's
 * buffer and, in the decoding tests, on to the decoder of the same handle. The write test runs the
 * other way and reopens its own output. A handle keeps reading positions between calls, so the
 * order of reads and seeks within a test matters, and each opened handle is closed by its test.
 */
#include "media/container/zr_file.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/container/fourcc.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

using fixtures::RecordingAudio;
using fixtures::RecordingSpec;
using fixtures::WrittenRecording;

// 2 MiB, passed as the capacity wherever a test does not mean to provoke a size failure.
constexpr DWORD kBuffer = 0x200000;

std::wstring Wide(const std::string& path) {
    return Utf8ToWide(path.c_str());
}

struct Recording {
    std::string path;
    WrittenRecording written;
    std::vector<std::int16_t> pcm;
};

// A failed write is recorded but does not stop the test here, so the callers still check the
// opened handle before using it.
Recording Write(const std::string& name, const RecordingSpec& spec) {
    Recording r;
    r.path = fixtures::TestFilePath(name);
    EXPECT_TRUE(fixtures::WriteRecording(r.path, spec, &r.written));
    return r;
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so only the
// difference between two calls has a meaning.
int OpenFileCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST(ZrFile, ReadsPropertiesAndEveryFrameInTimeOrder) {
    RecordingSpec spec;
    spec.channel = 2;
    spec.videoFrames = 30;
    spec.keyInterval = 10;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, 20);
    Recording r = Write("zr_props.qbv", spec);
    MediaFileHandle* h = ZR_FileOpen(Wide(r.path).c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZR_FileHasAudio(h), 1);
    EXPECT_EQ(ZR_FileGetAudioFourcc(h), kFourccG726);
    // A 4-byte head and 160 bytes of payload.
    EXPECT_EQ(ZR_FileGetAudioFrameBytes(h), 164u);
    EXPECT_EQ(ZR_FileGetWidth(h), 352);
    EXPECT_EQ(ZR_FileGetHeight(h), 288);
    EXPECT_EQ(ZR_FileGetChannel(h), 2);
    EXPECT_EQ(ZR_FileGetAudioBits(h), 16);
    EXPECT_EQ(ZR_FileGetAudioSampleRate(h), 8000u);
    EXPECT_EQ(ZR_FileGetVideoFrameCount(h), 30u);
    EXPECT_EQ(ZR_FileGetAudioFrameCount(h), 20u);
    EXPECT_EQ(ZR_FileGetStartTime(h), spec.startTime);
    EXPECT_EQ(ZR_FileGetDuration(h), 1160u);  // last frame: video 29 at 1160 ms
    // The end time is in seconds while the duration is in milliseconds: 1160 ms adds 1 to the
    // start time.
    EXPECT_EQ(ZR_FileGetEndTime(h), spec.startTime + 1);

    std::vector<BYTE> buffer(kBuffer);
    // No seek comes before this loop: each read moves the handle on by one frame, so the audio and
    // video frames must come back in the order they were written.
    for (const auto& expected : r.written.frames) {
        DWORD stamp = 0;
        BYTE type = 0, isAudio = 0;
        int n = ZR_FileReadOneMediaFrame(h, buffer.data(), kBuffer, &stamp, &type, &isAudio);
        // This has to stop the test on a mismatch, because n is the length given to memcmp below
        // and a -1 would turn into a huge size.
        ASSERT_EQ(n, int(expected.data.size()));
        EXPECT_EQ(stamp, expected.timeStamp);
        EXPECT_EQ(isAudio, expected.audio ? 1 : 0);
        if (!expected.audio) {
            EXPECT_EQ(type, expected.frameType);
        }
        EXPECT_EQ(0, std::memcmp(buffer.data(), expected.data.data(), n));
    }
    DWORD stamp = 0;
    BYTE type = 0, isAudio = 0;
    // Running out of frames gives 0, which keeps the end apart from the -1 of a refused read.
    EXPECT_EQ(ZR_FileReadOneMediaFrame(h, buffer.data(), kBuffer, &stamp, &type, &isAudio), 0);
    ZR_FileClose(h);
}

TEST(ZrFile, OpenWithoutAudioLeavesOneContainerAndAnImaDecoder) {
    RecordingSpec spec;
    spec.videoFrames = 5;
    Recording r = Write("zr_noaudio.qbv", spec);
    // Taken after the recording is written and before the open, so the difference of one below
    // belongs to the handle alone.
    int before = OpenFileCount();
    MediaFileHandle* h = ZR_FileOpen(Wide(r.path).c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OpenFileCount(), before + 1);
    EXPECT_EQ(ZR_FileHasAudio(h), 0);
    EXPECT_EQ(ZR_FileGetAudioFrameBytes(h), 0u);
    // The voice state was reset for IMA ADPCM (id 35): a 10-word block gives 33 samples.
    std::vector<BYTE> frame = {0x00, 0x01, 10, 0x00, 0x20, 0x00, 5, 0};
    // Only the 16 bytes after the first eight become 0x17. They hold 32 four-bit codes, and the
    // starting sample in the block's own 4-byte head makes 33, so 66 bytes come out.
    frame.resize(4 + 20, 0x17);
    std::vector<BYTE> out(1024);
    DWORD length = 0;
    ASSERT_EQ(ZR_FileDecodeAudio(h, frame.data(), DWORD(frame.size()), out.data(), 1024, &length),
              0);
    EXPECT_EQ(length, 33u * 2);
    ZR_FileClose(h);
    EXPECT_EQ(OpenFileCount(), before);
    EXPECT_EQ(ZR_FileOpen(Wide(r.path + ".missing").c_str(), 0, kZrFileRead), nullptr);
    // A mode that is neither read nor write is refused even though the file exists.
    EXPECT_EQ(ZR_FileOpen(Wide(r.path).c_str(), 0, 7), nullptr);
}

TEST(ZrFile, EachAudioKindDecodesToItsSampleCountCloseToTheSource) {
    // minSnrDb is the lowest accepted ratio of signal to decoding error. The 16-bit raw case has
    // by far the highest floor, as it stores samples without lossy coding.
    struct Case {
        const char* name;
        RecordingAudio kind;
        double minSnrDb;
    } const cases[] = {
        {"G726", RecordingAudio::G726, 20},
        {"726B, 84 bytes", RecordingAudio::B726With, 8},
        {"726B, 80 bytes", RecordingAudio::B726Bare, 8},
        {"ADPA", RecordingAudio::Adpa, 20},
        {"GRAW 16-bit", RecordingAudio::Graw16, 90},
    };
    // The cases reuse one file name, so each handle is closed before the next round writes the
    // file again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSpec spec;
        spec.videoFrames = 10;
        std::vector<std::int16_t> pcm = fixtures::SetRecordingAudio(&spec, c.kind, 25);
        Recording r = Write("zr_audio.qbv", spec);
        MediaFileHandle* h = ZR_FileOpen(Wide(r.path).c_str(), 0, kZrFileRead);
        ASSERT_NE(h, nullptr);
        std::vector<BYTE> frame(kBuffer);
        std::vector<std::int16_t> decoded;
        DWORD stamp = 0, duration = 0;
        int n;
        // The loop ends on 0 and on -1 alike. A read that fails midway is caught afterwards, when
        // the decoded sample count falls short of the source.
        while ((n = ZR_FileReadAudioFrame(h, frame.data(), kBuffer, &stamp, &duration)) > 0) {
            BYTE out[1024];
            DWORD length = 0;
            ASSERT_EQ(ZR_FileDecodeAudio(h, frame.data(), DWORD(n), out, sizeof out, &length), 0);
            // Two bytes for each 16-bit sample, so the 1024-byte output has room for 512 samples.
            ASSERT_EQ(length, DWORD(fixtures::SamplesPerFrame(c.kind)) * 2);
            const auto* s = reinterpret_cast<const std::int16_t*>(out);
            decoded.insert(decoded.end(), s, s + length / 2);
        }
        EXPECT_EQ(decoded.size(), pcm.size());
        EXPECT_GT(fixtures::SignalToNoiseDb(pcm, decoded), c.minSnrDb);
        ZR_FileClose(h);
    }
}

// A handle over a recording of one audio kind, for frames handed in directly.
MediaFileHandle* OpenWithAudio(RecordingAudio kind) {
    RecordingSpec spec;
    spec.videoFrames = 2;
    fixtures::SetRecordingAudio(&spec, kind, 2);
    Recording r = Write("zr_kind.qbv", spec);
    // The caller owns the handle and must close it; a failed open arrives there as null.
    return ZR_FileOpen(Wide(r.path).c_str(), 0, kZrFileRead);
}

TEST(ZrFile, AudioEdgeCases) {
    std::vector<BYTE> out(1024, 0xEE);
    // Starts at a value no decode here yields, so the 0 expected below proves that the call stored
    // it.
    DWORD length = 99;

    MediaFileHandle* b = OpenWithAudio(RecordingAudio::B726With);
    ASSERT_NE(b, nullptr);
    std::vector<BYTE> odd(100, 0x55);  // neither 80 nor 84 bytes: nothing decoded
    // An odd frame size counts as success with no output, unlike the -1 given for a short output
    // buffer.
    EXPECT_EQ(ZR_FileDecodeAudio(b, odd.data(), 100, out.data(), 1024, &length), 0);
    EXPECT_EQ(length, 0u);
    std::vector<BYTE> bare(80, 0x5A);
    // The recording was made with 84-byte frames, yet a bare 80-byte one decodes too. Its 640 bits
    // at 2 bits a sample give 320 samples, or 640 bytes.
    EXPECT_EQ(ZR_FileDecodeAudio(b, bare.data(), 80, out.data(), 1024, &length), 0);
    EXPECT_EQ(length, 640u);
    // One byte less than the 640 needed, so the decode must fail rather than cut the result.
    EXPECT_EQ(ZR_FileDecodeAudio(b, bare.data(), 80, out.data(), 639, &length), -1);
    ZR_FileClose(b);

    MediaFileHandle* g = OpenWithAudio(RecordingAudio::G726);
    ASSERT_NE(g, nullptr);
    std::vector<BYTE> claims = {0x00, 0x01, 80, 0x00};  // 160 payload bytes claimed, 40 held
    // The 4-byte head leaves 40 bytes of payload, so trusting the claimed 160 would read 120 bytes
    // past the end.
    claims.resize(44, 0x33);
    EXPECT_EQ(ZR_FileDecodeAudio(g, claims.data(), DWORD(claims.size()), out.data(), 1024, &length),
              -1);
    EXPECT_EQ(ZR_FileDecodeAudio(g, nullptr, 10, out.data(), 1024, &length), -1);
    ZR_FileClose(g);

    MediaFileHandle* raw = OpenWithAudio(RecordingAudio::Graw8);
    ASSERT_NE(raw, nullptr);
    // Signed 8-bit samples come out unsigned by adding 128: 0x00 becomes 0x80, 0x80 (-128) becomes
    // 0x00, and 0x7F becomes 0xFF.
    const BYTE signedBytes[] = {0x00, 0x80, 0x7F, 0xFF};
    ASSERT_EQ(ZR_FileDecodeAudio(raw, signedBytes, 4, out.data(), 1024, &length), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 4),
              (std::vector<BYTE>{0x80, 0x00, 0xFF, 0x7F}));
    std::vector<BYTE> longRaw(2000, 1);  // a raw frame longer than the output
    EXPECT_EQ(ZR_FileDecodeAudio(raw, longRaw.data(), 2000, out.data(), 1024, &length), -1);
    ZR_FileClose(raw);
}

TEST(ZrFile, VideoDecodesThroughTheHandle) {
    RecordingSpec spec;
    spec.videoFrames = 12;
    spec.keyInterval = 6;
    Recording r = Write("zr_video.qbv", spec);
    MediaFileHandle* h = ZR_FileOpen(Wide(r.path).c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    // A 4:2:0 picture takes 12 bits a pixel: 352 * 288 * 3 / 2 = 152064 bytes.
    std::vector<BYTE> frame(kBuffer), picture(352 * 288 * 3 / 2);
    DWORD stamp = 0, duration = 0;
    BYTE type = 0;
    int n, decoded = 0;
    while ((n = ZR_FileReadVideoFrame(h, frame.data(), kBuffer, &stamp, &duration, &type)) > 0) {
        DWORD length = 0;
        WORD w = 0, hgt = 0;
        // The frame type comes straight from the read before it, so reader and decoder must agree
        // on its values.
        ASSERT_EQ(ZR_FileDecodeVideo(h, type, frame.data(), DWORD(n), picture.data(),
                                     DWORD(picture.size()), &length, &w, &hgt),
                  0);
        EXPECT_EQ(length, picture.size());
        EXPECT_EQ(w, 352);
        EXPECT_EQ(hgt, 288);
        ++decoded;
    }
    // Every frame gave a full picture in its own call, with none held back for a later one.
    EXPECT_EQ(decoded, 12);
    // A picture that does not fit the output fails.
    ASSERT_EQ(ZR_FileSeekMs(h, 0), 1);
    n = ZR_FileReadVideoFrame(h, frame.data(), kBuffer, &stamp, &duration, &type);
    DWORD length = 0;
    EXPECT_EQ(ZR_FileDecodeVideo(h, type, frame.data(), DWORD(n), picture.data(), 1000, &length,
                                 nullptr, nullptr),
              -1);
    ZR_FileClose(h);
}

TEST(ZrFile, ReadersRefuseAFrameLongerThanTheBufferWithoutSkippingIt) {
    RecordingSpec spec;
    spec.videoFrames = 3;
    Recording r = Write("zr_short.qbv", spec);
    MediaFileHandle* h = ZR_FileOpen(Wide(r.path).c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    const auto& first = r.written.frames[0].data;
    std::vector<BYTE> buffer(kBuffer);
    DWORD stamp = 0, duration = 0;
    BYTE type = 0, isAudio = 0;
    // One byte under the first frame's size, the smallest shortfall; the later reads with the
    // exact size must succeed.
    DWORD tooShort = DWORD(first.size()) - 1;
    EXPECT_EQ(ZR_FileReadOneMediaFrame(h, buffer.data(), tooShort, &stamp, &type, &isAudio), -1);
    EXPECT_EQ(ZR_FileReadVideoFrame(h, buffer.data(), tooShort, &stamp, &duration, &type), -1);
    EXPECT_EQ(
        ZR_FileReadOneMediaFrame(h, buffer.data(), DWORD(first.size()), &stamp, &type, &isAudio),
        int(first.size()));
    // Expects the first frame's length again although the other reader has just returned that
    // frame: the two readers do not share a position.
    EXPECT_EQ(
        ZR_FileReadVideoFrame(h, buffer.data(), DWORD(first.size()), &stamp, &duration, &type),
        int(first.size()));
    EXPECT_EQ(ZR_FileReadOneMediaFrame(h, nullptr, kBuffer, &stamp, &type, &isAudio), -1);
    ZR_FileClose(h);
}

TEST(ZrFile, SeekBySecondsAndByStamp) {
    RecordingSpec spec;
    spec.videoFrames = 100;  // 4 s, key frames every second
    Recording r = Write("zr_seek.qbv", spec);
    MediaFileHandle* h = ZR_FileOpen(Wide(r.path).c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> buffer(kBuffer);
    // Returns the frame length, with the stamp and type through the pointers; the audio flag is
    // dropped because this recording holds video only.
    auto next = [&](DWORD* stamp, BYTE* type) {
        BYTE isAudio = 0;
        return ZR_FileReadOneMediaFrame(h, buffer.data(), kBuffer, stamp, type, &isAudio);
    };
    DWORD stamp = 0;
    BYTE type = 0;
    // Two reads move past the first frame, so that the seek below visibly has to go back.
    next(&stamp, &type);
    next(&stamp, &type);
    EXPECT_EQ(ZR_FileSeek(h, spec.startTime - 100), 1);  // before the start: first key frame
    ASSERT_GT(next(&stamp, &type), 0);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(ZR_FileSeek(h, ZR_FileGetEndTime(h) + 1), 0);
    EXPECT_EQ(ZR_FileSeekMs(h, 1500), 1);
    ASSERT_GT(next(&stamp, &type), 0);
    // A seek lands on the first key frame at or after the asked time. Key frames lie at 0, 1000,
    // 2000 and 3000 ms, so 1500 leads to 2000 and 3500 finds none.
    EXPECT_EQ(stamp, 2000u);
    EXPECT_EQ(ZR_FileSeekMs(h, 3500), 0);  // no key frame after the last one
    ZR_FileClose(h);
}

TEST(ZrFile, WritesARecordingThatReadsBack) {
    auto video = fixtures::EncodeTestSequence(fixtures::H264Settings{}, 10);
    std::string path = fixtures::TestFilePath("zr_write.qbv");
    MediaFileHandle* w = ZR_FileOpen(Wide(path).c_str(), 12345, kZrFileWrite);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ZR_FileGetChannel(w), -1);
    // The data does not matter here: audio is refused until ZR_FileSetAudio has described it.
    EXPECT_EQ(ZR_FileWriteAudioFrame(w, video[0].data.data(), 10, 0), -1);  // no audio yet
    EXPECT_EQ(ZR_FileSetTime(w, 1600000000), 1);
    ZR_FileSetVideo(w, 352, 288, 25.0f, 0);
    // Type 3 is the one that reads back as kFourccG726 below.
    ZR_FileSetAudio(w, 1, 16, 8000, 3, 164, 40);
    ZR_FileSetChannel(w, 5);
    std::vector<BYTE> audio(164, 0);
    // Builds the head 00 01 50 00: 80 words are 160 bytes of payload, which with the head fill the
    // 164-byte frame.
    audio[1] = 1;
    audio[2] = 80;
    for (int i = 0; i < 10; ++i) {
        const auto& f = video[i].data;
        // Key frames are written as type 3 and the others as type 1; success returns the number of
        // bytes handed in.
        EXPECT_EQ(
            ZR_FileWriteVideoFrame(w, f.data(), DWORD(f.size()), i * 40, video[i].key ? 3 : 1),
            int(f.size()));
        EXPECT_EQ(ZR_FileWriteAudioFrame(w, audio.data(), 164, i * 40), 164);
    }
    std::vector<BYTE> buffer(kBuffer);
    DWORD stamp = 0;
    BYTE type = 0, isAudio = 0;
    // A writing handle has nothing to read and answers as if at the end.
    EXPECT_EQ(ZR_FileReadOneMediaFrame(w, buffer.data(), kBuffer, &stamp, &type, &isAudio), 0);
    ZR_FileClose(w);

    MediaFileHandle* h = ZR_FileOpen(Wide(path).c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZR_FileGetVideoFrameCount(h), 10u);
    EXPECT_EQ(ZR_FileGetAudioFrameCount(h), 10u);
    EXPECT_EQ(ZR_FileGetAudioFourcc(h), kFourccG726);
    EXPECT_EQ(ZR_FileGetChannel(h), 5);
    EXPECT_EQ(ZR_FileGetStartTime(h), 1600000000u);
    EXPECT_EQ(ZR_FileWriteVideoFrame(h, buffer.data(), 10, 0, 3), 0);  // not a writing handle
    ZR_FileClose(h);

    // Audio type 5 stores four zero bytes as the fourcc.
    MediaFileHandle* z = ZR_FileOpen(Wide(path).c_str(), 0, kZrFileWrite);
    ZR_FileSetVideo(z, 352, 288, 25.0f, 0);
    ZR_FileSetAudio(z, 1, 16, 8000, 5, 164, 40);
    ZR_FileWriteVideoFrame(z, video[0].data.data(), DWORD(video[0].data.size()), 0, 3);
    ZR_FileClose(z);
    auto bytes = fixtures::ReadFileBytes(path);
    // The field read next occupies bytes 156 to 159, so this check keeps the access inside the
    // file's bytes.
    ASSERT_GE(bytes.size(), 200u);
    EXPECT_EQ(fixtures::GetU32(bytes, 124 + 32), 0u);
}

TEST(ZrFile, HandlesThatAreNotOpen) {
    // A null handle gives each function's own failure value, not a common one: the channel, the
    // time setter and the decoders answer -1, while the seeks, the media reader and the video
    // writer answer 0.
    EXPECT_EQ(ZR_FileHasAudio(nullptr), 0);
    EXPECT_EQ(ZR_FileGetDuration(nullptr), 0u);
    EXPECT_EQ(ZR_FileGetEndTime(nullptr), 0u);
    EXPECT_EQ(ZR_FileGetChannel(nullptr), -1);
    EXPECT_EQ(ZR_FileSetTime(nullptr, 5), -1);
    EXPECT_EQ(ZR_FileSeek(nullptr, 5), 0);
    EXPECT_EQ(ZR_FileSeekMs(nullptr, 5), 0);
    BYTE b[8];
    DWORD d = 0;
    BYTE t = 0, a = 0;
    EXPECT_EQ(ZR_FileReadOneMediaFrame(nullptr, b, 8, &d, &t, &a), 0);
    EXPECT_EQ(ZR_FileDecodeVideo(nullptr, 3, b, 8, b, 8, &d, nullptr, nullptr), -1);
    EXPECT_EQ(ZR_FileDecodeAudio(nullptr, b, 8, b, 8, &d), -1);
    EXPECT_EQ(ZR_FileWriteVideoFrame(nullptr, b, 8, 0, 3), 0);
    // These return nothing, so the test is simply that they come back without touching the null
    // handle.
    ZR_FileSetVideo(nullptr, 1, 1, 1, 0);
    ZR_FileSetChannel(nullptr, 1);
    ZR_FileClose(nullptr);
    for (BYTE type : {0, 1, 2, 3, 4, 5, 6})
        EXPECT_EQ(ZR_FileIsKeyFrame(type), type == 3 || type == 5);
}

}  // namespace
