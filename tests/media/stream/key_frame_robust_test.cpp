// Damaged recordings through the key-frame table loader and the fast reader: a real recording
// whose header, segment header and index bytes are overwritten by a fixed pseudo-random
// sequence, or that is cut short anywhere. Nothing may crash, loop or grow without bound.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "media/container/custommp4_format.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/stream/key_frame_index.h"
#include "tests/fixtures/recording_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The engine's sequence is fixed by the standard, so every run damages the same bytes.
using Random = std::mt19937_64;
int Below(Random& random, int n) {
    return static_cast<int>(random() % static_cast<std::uint64_t>(n));
}
std::uint8_t RandomByte(Random& random) {
    return static_cast<std::uint8_t>(random() >> 56);
}

std::atomic<std::uint32_t> g_now{0};
std::uint32_t FakeNow() {
    return g_now.fetch_add(40);  // every look at the clock lets 40 ms pass
}

const Bytes& RealRecording() {
    static const Bytes bytes = [] {
        fixtures::RecordingSpec spec;
        spec.width = 64;
        spec.height = 64;
        spec.keyInterval = 5;
        spec.videoFrames = 40;
        spec.hasAudio = true;
        spec.audioFrames = 20;
        const std::string path = fixtures::TestFilePath("kf_robust_source.qbv");
        EXPECT_TRUE(fixtures::WriteRecording(path, spec));
        Bytes read = fixtures::ReadFileBytes(path);
        std::remove(path.c_str());
        return read;
    }();
    return bytes;
}

class KeyFrameRobust : public testing::Test {
  protected:
    void SetUp() override {
        SetSkipTickSource(FakeNow);
        path_ = fixtures::TestFilePath("kf_robust.qbv");
        wide_ = Utf8ToWide(path_.c_str());
    }
    void TearDown() override {
        SetSkipTickSource(nullptr);
        std::remove(path_.c_str());
    }

    // Loads the table of the damaged bytes, then reads them fast at a random level.
    void Check(const Bytes& bytes, Random& random) {
        ASSERT_TRUE(fixtures::WriteFileBytes(path_, bytes));
        KeyFrameTable table;
        const int result = LoadKeyFrameTable(wide_.c_str(), 0, &table, 0);
        ASSERT_TRUE(result == 0 || result == -1);
        // Every stamp came from a 28-byte index entry inside the file.
        ASSERT_LE(table.size() * sizeof(custommp4::VideoIndexEntry), bytes.size());

        MediaFileHandle* handle = ZR_FileOpen(wide_.c_str(), 0, kZrFileRead);
        if (!handle) return;
        SkipState state;
        std::uint32_t clock = 0;
        const int level = 1 + Below(random, 5);
        for (int call = 0; call < 100; ++call) {
            FrameInfo info;
            if (ReadFrameFast(level, handle, table, buffer_.data(), buffer_.size(), &info, &state,
                              &clock) != 0)
                break;
            ASSERT_GT(info.bytes, 0);
        }
        ZR_FileClose(handle);
    }

    std::string path_;
    std::wstring wide_;
    Bytes buffer_ = Bytes(0x80000);
};

TEST_F(KeyFrameRobust, HostileHeaderWords) {
    const Bytes& original = RealRecording();
    ASSERT_GT(original.size(), 1000u);
    Random random(0x6B66);
    const std::uint32_t values[] = {0,          1,          2,          47,         48,
                                    49,         3000,       3001,       0x7FFFFFFF, 0xFFFFFFFF,
                                    0x0FFFFFFF, 0x10000000, 0x80000000, 28,         0xFFFFFFD0};
    // The segment count and every word of the first segment header.
    std::vector<std::size_t> words = {custommp4::kSegmentCountPos};
    for (std::size_t at = 16; at < sizeof(custommp4::MdatSegmentObject); at += 4)
        words.push_back(custommp4::kFirstSegmentPos + at);
    for (int round = 0; round < 250; ++round) {
        Bytes bytes = original;
        const int changes = 1 + Below(random, 3);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = words[static_cast<std::size_t>(Below(random, words.size()))];
            const std::uint32_t value = Below(random, 2)
                                            ? values[Below(random, sizeof values / sizeof *values)]
                                            : static_cast<std::uint32_t>(random());
            fixtures::PutU32(&bytes, at, value);
        }
        SCOPED_TRACE(round);
        Check(bytes, random);
    }
}

TEST_F(KeyFrameRobust, RandomBytesInHeadersAndIndex) {
    const Bytes& original = RealRecording();
    Random random(0x1D3);
    // The container's objects, the segment header and the first entries of the video index.
    const int span = custommp4::kFirstSegmentPos + 48 + 45 * 28;
    for (int round = 0; round < 250; ++round) {
        Bytes bytes = original;
        const int changes = 1 + Below(random, 12);
        for (int c = 0; c < changes; ++c)
            bytes[static_cast<std::size_t>(Below(random, span))] = RandomByte(random);
        SCOPED_TRACE(round);
        Check(bytes, random);
    }
}

TEST_F(KeyFrameRobust, CutShortAnywhere) {
    const Bytes& original = RealRecording();
    Random random(0xC47);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= custommp4::kFirstSegmentPos + 48 + 8; ++n) lengths.push_back(n);
    for (int k = 0; k < 60; ++k)
        lengths.push_back(
            static_cast<std::size_t>(Below(random, static_cast<int>(original.size()))));
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        Check(Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)),
              random);
    }
}

}  // namespace
