#include "media/key_frame_index.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "media/str_convert.h"

namespace {

// Container layout and limits: segment count at base + 192, first segment at base + 200.
constexpr std::int64_t kSegmentCountOffset = 192;
constexpr std::int64_t kFirstSegmentOffset = 200;
constexpr std::int64_t kContainerLimit = 0x10000000;
constexpr std::size_t kSegmentHeaderSize = 48;
constexpr std::size_t kVideoEntrySize = 28;
constexpr std::size_t kEntryStampOffset = 16;
constexpr std::size_t kEntryTypeOffset = 20;
constexpr std::uint32_t kMaxVideoPerSegment = 3000;
constexpr std::uint32_t kMaxAudioPerSegment = 4000;
constexpr std::uint8_t kFirstKeyFrameType = 3;
constexpr std::uint32_t kMinSkipWait = 8;
constexpr std::uint8_t kSegmentGuid[16] = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                           0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

std::uint32_t SteadyTicks() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::atomic<TickSource> g_tickSource{nullptr};
std::atomic<WindowStopQuery> g_stopQuery{nullptr};

bool StopRequested(int window) {
    const WindowStopQuery query = g_stopQuery.load(std::memory_order_relaxed);
    return query && query(window);
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct SegmentHeader {
    std::uint32_t size = 0;
    std::uint32_t videoCount = 0;
};

// The container reader's acceptance of a segment header at absolute `position`, plus the
// bounds that keep a hostile header from sizing a read: counts within capacities and the
// per-segment limits, the segment and its video index below the container limit.
bool AcceptSegmentHeader(const std::uint8_t* raw, std::int64_t position, SegmentHeader* header) {
    if (std::memcmp(raw, kSegmentGuid, sizeof kSegmentGuid) != 0) return false;
    const std::uint32_t size = ReadU32(raw + 16);
    const std::uint32_t videoCount = ReadU32(raw + 28);
    const std::uint32_t audioCount = ReadU32(raw + 32);
    const std::uint32_t videoCapacity = ReadU32(raw + 36);
    const std::uint32_t audioCapacity = ReadU32(raw + 40);
    if (size < kSegmentHeaderSize) return false;
    if (videoCount > videoCapacity || audioCount > audioCapacity ||
        videoCount > kMaxVideoPerSegment || audioCount > kMaxAudioPerSegment)
        return false;
    const std::int64_t indexEnd = position + static_cast<std::int64_t>(kSegmentHeaderSize) +
                                  static_cast<std::int64_t>(videoCount) * kVideoEntrySize;
    if (position + size > kContainerLimit || indexEnd > kContainerLimit) return false;
    header->size = size;
    header->videoCount = videoCount;
    return true;
}

struct FileCloser {
    std::FILE* file;
    ~FileCloser() { std::fclose(file); }
};

bool ReadAt(std::FILE* file, std::int64_t position, void* data, std::size_t length) {
    if (position < 0 || position + static_cast<std::int64_t>(length) > kContainerLimit)
        return false;
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    return length == 0 || std::fread(data, length, 1, file) == 1;
}

std::uint32_t TruncatedWait(double milliseconds) {
    if (!(milliseconds >= 0)) return 0;
    if (milliseconds >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace

double Pow2(int exponent) {
    return std::ldexp(1.0, exponent);
}

void SetSkipTickSource(TickSource source) {
    g_tickSource.store(source);
}

std::uint32_t SkipTicks() {
    const TickSource source = g_tickSource.load(std::memory_order_relaxed);
    return source ? source() : SteadyTicks();
}

void SetWindowStopQuery(WindowStopQuery query) {
    g_stopQuery.store(query);
}

int LoadKeyFrameTable(const wchar_t* path, std::int64_t base, KeyFrameTable* table, int window) {
    if (!path || !*path || !table || base < 0) return -1;
    std::FILE* file = std::fopen(WideToUtf8(path).c_str(), "rb");
    if (!file) return -1;
    FileCloser closer{file};

    std::uint8_t countBytes[4];
    if (!ReadAt(file, base + kSegmentCountOffset, countBytes, sizeof countBytes)) return -1;
    const std::uint32_t segmentCount = ReadU32(countBytes);
    table->clear();

    std::vector<std::uint8_t> index;
    std::int64_t position = base + kFirstSegmentOffset;
    for (std::uint32_t segment = 0; segment < segmentCount; ++segment) {
        if (StopRequested(window)) return 0;
        std::uint8_t raw[kSegmentHeaderSize];
        if (!ReadAt(file, position, raw, sizeof raw)) return -1;
        SegmentHeader header;
        if (!AcceptSegmentHeader(raw, position, &header)) return 0;
        index.resize(header.videoCount * kVideoEntrySize);
        if (!ReadAt(file, position + static_cast<std::int64_t>(kSegmentHeaderSize), index.data(),
                    index.size()))
            return -1;
        for (std::size_t at = 0; at < index.size(); at += kVideoEntrySize) {
            if (StopRequested(window)) return 0;
            if (index[at + kEntryTypeOffset] >= kFirstKeyFrameType)
                table->push_back(ReadU32(&index[at + kEntryStampOffset]));
        }
        position += header.size;
    }
    return 0;
}

int FindKeyFrame(std::uint32_t timeStamp, const KeyFrameTable& table) {
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(table.size()) - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        const std::uint32_t entry = table[static_cast<std::size_t>(middle)];
        if (timeStamp < entry)
            high = middle - 1;
        else if (timeStamp > entry)
            low = middle + 1;
        else
            return static_cast<int>(middle);
    }
    return -1;
}

void NextSkipInterval(const KeyFrameTable& table, int index, float factor, SkipState* state) {
    if (!state) return;
    state->wait = 0;
    const std::int64_t count = static_cast<std::int64_t>(table.size());
    if (index >= 0) {
        for (std::int64_t k = index + 1; k < count; ++k) {
            state->from = index;
            state->to = static_cast<std::int32_t>(k);
            const std::uint32_t gap = table[static_cast<std::size_t>(k)] - table[index];
            state->wait = TruncatedWait(gap / static_cast<double>(factor));
            if (state->wait >= kMinSkipWait) break;
        }
    }
    state->tick = SkipTicks();
    state->steps = 1;
}
