// Thousands of damaged copies of one small two-segment recording, each opened and read to
// the end with every reader and every seek: nothing may crash, spin or allocate more than
// the file could justify. Under the sanitizers a read past a buffer ends the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "media/container/custommp4.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
// No allocation made for a recording of under a megabyte may come near this.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=64";
}
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::GetU32;
using fixtures::PutU32;

constexpr std::size_t kSectionCount = 192;
constexpr std::uint32_t kKeptVideo = 9;  // frames left in use in segment 1
constexpr std::uint32_t kKeptAudio = 7;

// Library diagnostics go to /dev/null while the cases run (there are many thousands).
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(fileno(stdout));
        std::FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), fileno(stdout));
        std::fclose(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, fileno(stdout));
        close(saved_);
    }

  private:
    int saved_ = -1;
};

// What the current case did, printed when a sanitizer stops the program.
std::string g_case;
void PrintCase() {
    std::fprintf(stderr, "custommp4 robustness case: %s\n", g_case.c_str());
}

struct Fixture {
    Bytes bytes;
    std::vector<std::size_t> segments;  // positions of the segment headers
    std::vector<std::size_t> fields;    // u32 fields worth attacking
    std::vector<std::size_t> cuts;      // lengths worth truncating at
};

// Segment 1 keeps only its first few frames in use and the data after them is dropped
// (segment 2 moves up, its offsets with it), so that a case reads a few dozen frames of a
// file of about 360 KB yet crosses a segment boundary.
Fixture MakeFixture() {
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.keyInterval = 4;
    spec.videoFrames = 8;
    std::vector<fixtures::EncodedFrame> video = fixtures::EncodeRecordingVideo(spec);
    spec.videoFrames = 3005;  // the 8 frames again and again; 3000 close segment 1
    spec.hasAudio = true;
    spec.audioFrames = 3010;
    spec.audioFrameBytes = 12;
    spec.audioMsPerFrame = 40;
    std::string path = fixtures::TestFilePath("robust_base.qbv");
    EXPECT_TRUE(fixtures::WriteRecordingFrames(path, spec, video));
    Bytes written = fixtures::ReadFileBytes(path);
    std::remove(path.c_str());
    EXPECT_EQ(GetU32(written, kSectionCount), 2u);

    const std::size_t s1 = 200;
    const std::size_t oldS2 = s1 + GetU32(written, s1 + 16);
    const std::size_t audio1 = s1 + 48 + 3000 * 28;
    std::size_t keptEnd = 0;
    for (std::uint32_t i = 0; i < kKeptVideo; ++i) {
        std::size_t slot = s1 + 48 + i * 28;
        keptEnd = std::max<std::size_t>(keptEnd, GetU32(written, slot) + GetU32(written, slot + 4));
    }
    for (std::uint32_t i = 0; i < kKeptAudio; ++i)
        keptEnd = std::max<std::size_t>(keptEnd, GetU32(written, audio1 + i * 24) + 12);
    Fixture f;
    f.bytes.assign(written.begin(), written.begin() + keptEnd);
    f.bytes.insert(f.bytes.end(), written.begin() + oldS2, written.end());
    const std::size_t s2 = keptEnd;
    f.segments = {s1, s2};
    PutU32(&f.bytes, s1 + 16, static_cast<std::uint32_t>(keptEnd - s1));
    PutU32(&f.bytes, s1 + 24, GetU32(f.bytes, s1 + 48 + (kKeptVideo - 1) * 28 + 16));
    PutU32(&f.bytes, s1 + 28, kKeptVideo);
    PutU32(&f.bytes, s1 + 32, kKeptAudio);
    const std::uint32_t moved = static_cast<std::uint32_t>(oldS2 - s2);
    const std::size_t audio2 = s2 + 48 + 3000 * 28;
    for (std::uint32_t i = 0; i < GetU32(f.bytes, s2 + 28); ++i)
        PutU32(&f.bytes, s2 + 48 + i * 28, GetU32(f.bytes, s2 + 48 + i * 28) - moved);
    for (std::uint32_t i = 0; i < GetU32(f.bytes, s2 + 32); ++i)
        PutU32(&f.bytes, audio2 + i * 24, GetU32(f.bytes, audio2 + i * 24) - moved);
    PutU32(&f.bytes, 60, static_cast<std::uint32_t>(f.bytes.size()));

    for (std::size_t p = 0; p < 200; p += 4) f.fields.push_back(p);
    for (std::size_t s : f.segments) {
        for (std::size_t p = 16; p < 48; p += 4) f.fields.push_back(s + p);
        std::uint32_t videoCount = GetU32(f.bytes, s + 28);
        std::uint32_t audioCount = GetU32(f.bytes, s + 32);
        std::size_t audioRegion = s + 48 + GetU32(f.bytes, s + 36) * 28;
        for (std::uint32_t i = 0; i < videoCount; ++i)
            for (std::size_t p = 0; p < 24; p += 4) f.fields.push_back(s + 48 + i * 28 + p);
        for (std::uint32_t i = 0; i < audioCount; ++i)
            for (std::size_t p = 0; p < 24; p += 4) f.fields.push_back(audioRegion + i * 24 + p);
        for (std::size_t c : {s, s + 48, s + 48 + 28, audioRegion, audioRegion + 24})
            f.cuts.push_back(c);
    }
    for (std::size_t c : {std::size_t{68}, std::size_t{124}, std::size_t{172}, std::size_t{200}})
        f.cuts.push_back(c);
    f.cuts.push_back(f.bytes.size() - 1);
    return f;
}

std::uint32_t HostileValue(std::mt19937& rng, std::uint32_t original, std::size_t fileSize) {
    static const std::uint32_t kValues[] = {
        0,          1,          2,          3,          5,          47,         48,
        49,         2999,       3000,       3001,       3999,       4000,       4001,
        0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFF0, 0x0FFFFFFF,
        0x10000000, 0x10000001, 0x0FFFFF00, 0x00FFFFFF, 0xFFFF,     0x10000,    1600,
    };
    switch (rng() % 4) {
        case 0:
            return original + (rng() % 9) - 4;
        case 1:
            return static_cast<std::uint32_t>(fileSize) + (rng() % 65) - 32;
        case 2:
            return static_cast<std::uint32_t>(rng());
        default:
            return kValues[rng() % (sizeof(kValues) / sizeof(kValues[0]))];
    }
}

// One to four damages of `bytes` in place; the bytes changed are noted in `undo` and the
// length to write is returned (a cut only shortens it). `what` tells which damages.
struct Undo {
    std::size_t pos;
    std::uint8_t value;
};
std::size_t Damage(const Fixture& f, Bytes* b, std::mt19937& rng, std::vector<Undo>* undo,
                   std::string* what) {
    std::size_t length = b->size();
    int damages = 1 + static_cast<int>(rng() % 4);
    for (int d = 0; d < damages; ++d) {
        unsigned kind = rng() % 10;
        if (kind < 5) {
            std::size_t pos = f.fields[rng() % f.fields.size()];
            std::uint32_t v = HostileValue(rng, GetU32(*b, pos), length);
            for (std::size_t i = 0; i < 4; ++i) undo->push_back({pos + i, (*b)[pos + i]});
            PutU32(b, pos, v);
            *what += " u32@" + std::to_string(pos) + "=" + std::to_string(v);
        } else if (kind < 8) {
            // Mostly inside the headers and the index slots in use, sometimes anywhere.
            std::size_t pos =
                rng() % 2 ? f.fields[rng() % f.fields.size()] + rng() % 4 : rng() % b->size();
            undo->push_back({pos, (*b)[pos]});
            (*b)[pos] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            *what += " flip@" + std::to_string(pos);
        } else {
            std::size_t cut =
                rng() % 2 ? f.cuts[rng() % f.cuts.size()] + rng() % 64 - 32 : rng() % b->size();
            if (cut >= length) continue;
            length = cut;
            *what += " cut@" + std::to_string(cut);
        }
    }
    return length;
}

// The damaged container behind `base` bytes of filler, as a recorder file holds many.
// The file is rewritten in place and cut to its length: emptying it first would make the
// file system write it out at every close.
bool WriteCase(const std::string& path, const Bytes& bytes, std::size_t length, std::size_t base) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<std::uint8_t> filler(base, 0x5A);
    bool ok = (base == 0 || std::fwrite(filler.data(), base, 1, file) == 1) &&
              (length == 0 || std::fwrite(bytes.data(), length, 1, file) == 1) &&
              std::fflush(file) == 0 &&
              ftruncate(fileno(file), static_cast<off_t>(base + length)) == 0;
    return std::fclose(file) == 0 && ok;
}

// Every reader to its end, then the seeks each followed by reads; the buffer is exactly
// `bufferLength` bytes so that a write past it is seen.
void Exercise(Custommp4Context* ctx, std::mt19937& rng) {
    const DWORD bufferLength = rng() % 3 ? 0x8000 : 1 + rng() % 64;
    std::vector<BYTE> buffer(bufferLength);
    DWORD stamp = 0;
    DWORD duration = 0;
    BYTE type = 0;
    BYTE audio = 0;
    const std::uint64_t frames = static_cast<std::uint64_t>(custommp4_get_video_frame_count(ctx)) +
                                 custommp4_get_audio_frame_count(ctx);
    ASSERT_LE(frames, 20000u);  // a file under a megabyte cannot index more
    // Calls that may be made before every reader must have stopped.
    const std::uint64_t bound = frames + 16;

    auto combined = [&](std::uint64_t calls) {
        for (std::uint64_t n = 0; n < calls; ++n) {
            int got = custommp4_read_one_media_frame(ctx, buffer.data(), bufferLength, &stamp,
                                                     &type, &audio);
            ASSERT_LE(got, static_cast<int>(bufferLength));
            if (got < 0) break;
        }
    };
    auto sequential = [&](std::uint64_t calls) {
        for (std::uint64_t n = 0; n < calls; ++n) {
            int got = custommp4_read_video_sample(ctx, buffer.data(), bufferLength, &stamp,
                                                  &duration, &type);
            ASSERT_LE(got, static_cast<int>(bufferLength));
            if (got <= 0) break;
        }
        for (std::uint64_t n = 0; n < calls; ++n) {
            int got =
                custommp4_read_audio_sample(ctx, buffer.data(), bufferLength, &stamp, &duration);
            ASSERT_LE(got, static_cast<int>(bufferLength));
            if (got <= 0) break;
        }
    };
    combined(bound);
    sequential(bound);

    const DWORD start = custommp4_get_start_time(ctx);
    const DWORD end = custommp4_get_end_time(ctx);
    const std::int64_t length = custommp4_get_duration(ctx);
    const DWORD stamps[] = {
        0, 1000, 2000, 118000, static_cast<DWORD>(length), static_cast<DWORD>(rng()), 0xFFFFFFFF};
    for (DWORD ms : stamps) {
        EXPECT_GE(custommp4_seek_to_time_stamp(ctx, ms), -1);
        combined(8);
        EXPECT_GE(custommp4_seek_to_time_stamp_near(ctx, ms), -1);
        sequential(8);
    }
    const DWORD seconds[] = {0, start - 1, start, start + 2, end, end + 1, 0xFFFFFFFF};
    for (DWORD s : seconds) {
        EXPECT_GE(custommp4_seek_seconds(ctx, s), -1);
        combined(4);
        sequential(4);
    }
    combined(bound);
}

TEST(Custommp4Robust, DamagedRecordingsNeverCrashSpinOrOverAllocate) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(PrintCase);
#endif
    const Fixture fixture = MakeFixture();
    ASSERT_FALSE(fixture.bytes.empty());
    Bytes bytes = fixture.bytes;
    const std::string path = fixtures::TestFilePath("robust.qbv");
    {
        // Undamaged, every frame of both segments reads back.
        ASSERT_TRUE(WriteCase(path, bytes, bytes.size(), 0));
        Custommp4Context* ctx = custommp4_open(Utf8ToWide(path.c_str()).c_str(), kCustommp4Read, 0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(custommp4_get_video_frame_count(ctx), kKeptVideo + 5);
        EXPECT_EQ(custommp4_get_audio_frame_count(ctx), kKeptAudio + 11);
        std::vector<BYTE> buffer(0x8000);
        DWORD stamp;
        BYTE type, audio;
        DWORD frames = 0;
        while (custommp4_read_one_media_frame(ctx, buffer.data(), 0x8000, &stamp, &type, &audio) >
               0)
            ++frames;
        EXPECT_EQ(frames, kKeptVideo + 5 + kKeptAudio + 11);
        custommp4_close(ctx);
    }
    std::mt19937 rng(20261215);
    int opened = 0;
    const auto begin = std::chrono::steady_clock::now();
    {
        QuietStdout quiet;
        for (int n = 0; n < 3000; ++n) {
            g_case = "case " + std::to_string(n) + ":";
            std::vector<Undo> undo;
            std::size_t length = Damage(fixture, &bytes, rng, &undo, &g_case);
            // Some cases put the container behind other bytes, as a recorder file holds many.
            std::int64_t base = rng() % 4 == 0 ? 4096 : 0;
            ASSERT_TRUE(WriteCase(path, bytes, length, static_cast<std::size_t>(base)));
            for (auto u = undo.rbegin(); u != undo.rend(); ++u) bytes[u->pos] = u->value;
            Custommp4Context* ctx =
                custommp4_open(Utf8ToWide(path.c_str()).c_str(), kCustommp4Read, base);
            if (!ctx) continue;
            ++opened;
            SCOPED_TRACE(g_case);
            Exercise(ctx, rng);
            custommp4_close(ctx);
            if (HasFatalFailure()) break;
        }
    }
    std::remove(path.c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%d of 3000 damaged copies opened, %.1f s\n", opened, seconds);
    // Most damages leave a readable container: the readers really ran.
    EXPECT_GT(opened, 1000);
}

}  // namespace
