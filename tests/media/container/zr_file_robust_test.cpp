// Robustness of the recording-file interface against damaged recordings: mutated H.264
// bytes, hostile voice frame headers and truncated files must neither crash, hang nor write
// past a buffer. Every buffer here is a heap block of exactly the size given to the callee,
// so the address sanitizer sees any overrun.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/codecs/h264_decoder.h"
#include "media/codecs/h264_decoder_sps.h"
#include "media/codecs/voice_kit.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

using fixtures::RecordingAudio;
using fixtures::RecordingSpec;
using Bytes = std::vector<std::uint8_t>;

constexpr DWORD kReadBuffer = 0x200000;

// Exactly `size` bytes on the heap (a vector may keep spare capacity past its size).
struct ExactBuffer {
    explicit ExactBuffer(std::size_t n) : size(n), data(new BYTE[n ? n : 1]) {}
    std::size_t size;
    std::unique_ptr<BYTE[]> data;
};

ExactBuffer CopyExact(const BYTE* from, std::size_t n) {
    ExactBuffer b(n);
    std::copy(from, from + n, b.data.get());
    return b;
}

// Flips, overwrites or cuts a few bytes of a frame, biased towards its first bytes (where
// the start code, the SPS and the voice header lie).
Bytes Mutate(std::mt19937& rng, Bytes data) {
    if (data.empty()) return data;
    int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !data.empty(); ++e) {
        std::size_t span = rng() % 2 ? std::min<std::size_t>(data.size(), 40) : data.size();
        std::size_t at = rng() % span;
        switch (rng() % 5) {
            case 0:
                data[at] ^= std::uint8_t(1u << (rng() % 8));
                break;
            case 1:
                data[at] = std::uint8_t(rng());
                break;
            case 2:
                data[at] = rng() % 2 ? 0xFF : 0x00;
                break;
            case 3:
                data.resize(at);
                break;
            default:
                data.insert(data.begin() + std::ptrdiff_t(at), std::uint8_t(rng()));
                break;
        }
    }
    return data;
}

// Voice frames with hostile headers: flags kept valid so the length checks are reached,
// payload lengths of 0, 0xFF and everything between, frames cut short or made longer.
Bytes MutateVoice(std::mt19937& rng, Bytes frame) {
    if (frame.size() >= 4 && rng() % 3 == 0) {
        frame[0] = 0x00;
        frame[1] = 0x01;
        std::uint8_t lengths[] = {0, 1, 2, 0x28, 0x3C, 0x50, 0x78, 0x7A, 0x7B, 0xFF};
        frame[2] = rng() % 2 ? lengths[rng() % sizeof lengths] : std::uint8_t(rng());
    }
    if (rng() % 4 == 0) frame.resize(rng() % (frame.size() + 300));
    return rng() % 2 ? Mutate(rng, std::move(frame)) : frame;
}

struct DecodeCounts {
    int frames = 0;
    int pictures = 0;
    int audioDecoded = 0;
};

// Reads every frame, decodes each into buffers of exact capacity and checks what came out.
void ReadAndDecodeAll(MediaFileHandle* h, DecodeCounts* counts) {
    std::vector<BYTE> buffer(kReadBuffer);
    const std::size_t fullPicture = std::size_t(ZR_FileGetWidth(h)) * ZR_FileGetHeight(h) * 3 / 2;
    std::mt19937 rng(counts->frames + 1);
    for (int guard = 0; guard < 10000; ++guard) {
        DWORD stamp = 0;
        BYTE type = 0, isAudio = 0;
        int n = ZR_FileReadOneMediaFrame(h, buffer.data(), kReadBuffer, &stamp, &type, &isAudio);
        if (n <= 0) return;
        ASSERT_LE(DWORD(n), kReadBuffer);
        ++counts->frames;
        ExactBuffer frame = CopyExact(buffer.data(), std::size_t(n));
        if (isAudio) {
            // Room for one voice frame, for the raw frame itself, or a little less.
            std::size_t room[] = {962, std::size_t(n), std::size_t(n) / 2 + 1, 1};
            ExactBuffer out(room[rng() % 4]);
            DWORD outLength = 0;
            if (ZR_FileDecodeAudio(h, frame.data.get(), DWORD(n), out.data.get(), DWORD(out.size),
                                   &outLength) == 0) {
                EXPECT_LE(outLength, out.size);
                ++counts->audioDecoded;
            }
        } else {
            // The recording's own size, or less, as a caller with a stale size would give.
            std::size_t room = rng() % 4 ? fullPicture : fullPicture / 4 + rng() % 64;
            ExactBuffer picture(room);
            DWORD length = 0;
            WORD w = 0, hgt = 0;
            if (ZR_FileDecodeVideo(h, type, frame.data.get(), DWORD(n), picture.data.get(),
                                   DWORD(picture.size), &length, &w, &hgt) == 0) {
                EXPECT_LE(length, picture.size);
                EXPECT_EQ(std::size_t(length), std::size_t(w) * hgt * 3 / 2);
                ++counts->pictures;
            }
        }
    }
    FAIL() << "reading did not end";
}

// The separate readers, with buffers of an exact small size, and seeks in and outside.
void ReadSeparatelyAndSeek(MediaFileHandle* h) {
    const DWORD start = ZR_FileGetStartTime(h);
    for (DWORD seconds : {0u, start, start + 1, ZR_FileGetEndTime(h), 0xFFFFFFFFu}) {
        ZR_FileSeek(h, seconds);
        for (DWORD room : {1u, 64u, 4096u, 0x40000u}) {
            ExactBuffer b(room);
            DWORD stamp = 0, duration = 0;
            BYTE type = 0;
            int v = ZR_FileReadVideoFrame(h, b.data.get(), room, &stamp, &duration, &type);
            EXPECT_LE(v, int(room));
            int a = ZR_FileReadAudioFrame(h, b.data.get(), room, &stamp, &duration);
            EXPECT_LE(a, int(room));
        }
    }
    for (DWORD ms : {0u, 500u, 0x7FFFFFFFu}) ZR_FileSeekMs(h, ms);
}

void Exercise(const std::string& path, DecodeCounts* counts) {
    std::wstring wide = Utf8ToWide(path.c_str());
    MediaFileHandle* h = ZR_FileOpen(wide.c_str(), 0, kZrFileRead);
    if (!h) return;
    ReadAndDecodeAll(h, counts);
    ReadSeparatelyAndSeek(h);
    ZR_FileSeek(h, 0);
    ReadAndDecodeAll(h, counts);
    ZR_FileClose(h);
}

TEST(ZrFileRobust, MutatedFramesAndTruncatedFilesAreReadSafely) {
    RecordingSpec base;
    base.width = 176;
    base.height = 144;
    base.videoFrames = 8;
    base.keyInterval = 4;
    const auto video = fixtures::EncodeRecordingVideo(base);
    ASSERT_FALSE(video.empty());
    const std::string path = fixtures::TestFilePath("zr_robust.qbv");
    const RecordingAudio kinds[] = {RecordingAudio::G726,     RecordingAudio::B726With,
                                    RecordingAudio::B726Bare, RecordingAudio::Adpa,
                                    RecordingAudio::Graw8,    RecordingAudio::Graw16};
    std::mt19937 rng(20261215);
    DecodeCounts counts;
    for (int round = 0; round < 80; ++round) {
        RecordingSpec spec = base;
        fixtures::SetRecordingAudio(&spec, kinds[round % 6], 10);
        for (auto& frame : spec.audioData) frame = MutateVoice(rng, std::move(frame));
        std::uint32_t seed = rng();
        spec.videoFilter = [seed](int index, Bytes frame) {
            std::mt19937 r(seed + std::uint32_t(index));
            return r() % 3 ? Mutate(r, std::move(frame)) : frame;
        };
        ASSERT_TRUE(fixtures::WriteRecordingFrames(path, spec, video));
        Exercise(path, &counts);

        // The same file cut at a few places, the header and the index included.
        const Bytes whole = fixtures::ReadFileBytes(path);
        for (int cut = 0; cut < 3; ++cut) {
            std::size_t at =
                cut == 0 ? rng() % std::min<std::size_t>(whole.size(), 4096) : rng() % whole.size();
            ASSERT_TRUE(fixtures::WriteFileBytes(path, Bytes(whole.begin(), whole.begin() + at)));
            Exercise(path, &counts);
        }
    }
    // The mutations leave most frames readable, so decoding was really exercised.
    EXPECT_GT(counts.frames, 200);
    EXPECT_GT(counts.pictures, 20);
    EXPECT_GT(counts.audioDecoded, 20);
    std::remove(path.c_str());
}

TEST(ZrFileRobust, SpsReadersTakeRandomBytesOfEveryShortLength) {
    std::mt19937 rng(7);
    for (std::size_t length = 0; length <= 64; ++length) {
        for (int trial = 0; trial < 400; ++trial) {
            ExactBuffer b(length);
            for (std::size_t i = 0; i < length; ++i) b.data[i] = std::uint8_t(rng());
            // Half the strings begin like an SPS, so that the parse gets deep.
            const BYTE head[] = {0, 0, 0, 1, 0x67, std::uint8_t(trial % 2 ? 66 : 100)};
            if (trial % 2 == 0)
                for (std::size_t i = 0; i < length && i < sizeof head; ++i) b.data[i] = head[i];
            if (trial % 8 == 0)  // long runs of zero bits: the longest Exp-Golomb codes
                for (std::size_t i = 8; i < length; ++i) b.data[i] &= 0x01;
            std::ptrdiff_t at = h264::FindStartCode(b.data.get(), length);
            EXPECT_LT(at, std::ptrdiff_t(length));
            h264::SpsSize size;
            h264::ParseSps(b.data.get(), length, &size);
            WORD w = 0, h = 0;
            if (CH264Decoder::GetSpsSize(b.data.get(), DWORD(length), &w, &h)) {
                EXPECT_EQ(w % 16, 0);
                EXPECT_GT(w, 0);
            }
        }
    }
}

TEST(ZrFileRobust, VoiceKitTakesRandomFramesOfEveryLength) {
    std::mt19937 rng(11);
    for (int id : {HI_VOICE_DEC_ADPCM_IMA, HI_VOICE_DEC_G726_16K, HI_VOICE_DEC_G726_32K}) {
        HiVoiceState state;
        ASSERT_EQ(HI_VOICE_DecReset(&state, id), 0);
        for (std::size_t length = 0; length <= 300; ++length) {
            for (int trial = 0; trial < 6; ++trial) {
                ExactBuffer frame(length);
                for (std::size_t i = 0; i < length; ++i) frame.data[i] = std::uint8_t(rng());
                if (length >= 2 && trial % 2 == 0) {
                    frame.data[0] = 0x00;
                    frame.data[1] = 0x01;
                }
                if (length >= 3 && trial % 3 == 0) frame.data[2] = std::uint8_t((length - 4) / 2);
                DWORD capacity = trial == 5 ? DWORD(rng() % 500) : kVoiceMaxFrameSamples;
                std::unique_ptr<std::int16_t[]> samples(new std::int16_t[capacity ? capacity : 1]);
                WORD count = 0;
                if (HI_VOICE_DecodeFrame(&state, frame.data.get(), DWORD(length), samples.get(),
                                         capacity, &count) == 0) {
                    EXPECT_LE(count, capacity);
                }
            }
        }
    }
}

}  // namespace
