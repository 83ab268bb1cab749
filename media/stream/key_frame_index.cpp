#include "media/stream/key_frame_index.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "media/container/custommp4_format.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"

namespace {

using custommp4::MdatSegmentObject;
using custommp4::VideoIndexEntry;

constexpr std::uint8_t kFirstKeyFrameType = 3;
constexpr std::uint32_t kMinSkipWait = 8;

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

// The container reader's acceptance of a segment header at absolute `position`: its GUID, a
// size of at least 48, and its index in use inside the segment and the file.
bool AcceptSegmentHeader(const MdatSegmentObject& h, std::int64_t position, std::int64_t fileSize) {
    if (!custommp4::GuidEquals(h.guid, custommp4::kMdatSegmentGuid)) return false;
    if (h.segmentSize < sizeof(MdatSegmentObject)) return false;
    return custommp4::SegmentIndexFits(h, position, fileSize);
}

struct FileCloser {
    std::FILE* file;
    ~FileCloser() { std::fclose(file); }
};

bool ReadAt(std::FILE* file, std::int64_t position, void* data, std::size_t length) {
    if (position < 0 || position + static_cast<std::int64_t>(length) > custommp4::kFileLimit)
        return false;
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    return length == 0 || std::fread(data, length, 1, file) == 1;
}

std::int64_t FileSize(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    return ftello(file);
}

std::uint32_t TruncatedWait(double milliseconds) {
    if (!(milliseconds >= 0)) return 0;
    if (milliseconds >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(milliseconds);
}

struct ReadFrame {
    int bytes = 0;
    std::uint32_t stamp = 0;
    std::uint32_t duration = 0;
    std::uint8_t type = 0;
};

int Deliver(const ReadFrame& frame, FrameInfo* info) {
    info->bytes = frame.bytes;
    info->timeStamp = frame.stamp;
    info->duration = frame.duration;
    info->frameType = frame.type;
    return 0;
}

// The skipping read over a frame source with Read(ReadFrame*) -> bool and SeekMs(stamp) -> int.
// Every pass of the loop either returns or moves the source on, so it always ends.
// Reads the source's next frame; a frame that fails for a read error is passed over to the
// next key frame after it that can be read, noted in `info`. False at the end, when nothing
// after a failed frame can be read, and when stopped.
template <typename Source>
bool ReadPastFaults(Source& source, const KeyFrameTable& table, ReadFrame* frame, FrameInfo* info,
                    SkipState* state, int window) {
    for (;;) {
        if (source.Read(frame)) return true;
        std::uint32_t stamp = 0;
        int error = 0;
        if (!source.Fault(&stamp, &error) || error == 0) return false;
        if (info->readError == 0) {
            info->unreadFrom = stamp;
            info->readError = error;
        }
        state->wait = 0;
        // Each try lands past the frame that failed, so the walk ends.
        auto next = std::upper_bound(table.begin(), table.end(), stamp);
        while (next != table.end() && source.SeekMs(*next) != 1) ++next;
        if (next == table.end() || StopRequested(window)) return false;
    }
}

template <typename Source>
int ReadSkipping(int level, Source& source, const KeyFrameTable& table, FrameInfo* info,
                 SkipState* state, std::uint32_t* clock, int window) {
    ReadFrame frame;
    if (level <= 0) {
        const bool got = ReadPastFaults(source, table, &frame, info, state, window);
        *clock = got ? frame.stamp : 0;
        return got ? Deliver(frame, info) : -1;
    }
    const float factor = static_cast<float>(Pow2(level));
    bool afterSeek = false;
    bool seekFailed = false;
    for (bool first = true;; first = false) {
        if (!first && StopRequested(window)) {
            state->wait = 0;
            return -1;
        }
        if (!ReadPastFaults(source, table, &frame, info, state, window)) return -1;
        *clock = frame.stamp;
        const bool key = frame.type >= kFirstKeyFrameType;
        const bool targetValid =
            state->to >= 0 && static_cast<std::size_t>(state->to) < table.size();
        // A seek lands only on types 3 and 5: when it missed the target (or the target is no
        // longer in the table) the interval ends and this frame is read as usual.
        if (state->wait != 0 && (!targetValid || (afterSeek && frame.stamp != table[state->to])))
            state->wait = 0;
        afterSeek = false;

        if (state->wait == 0) {
            if (!key) return Deliver(frame, info);
            const int index = FindKeyFrame(frame.stamp, table);
            if (index < 0) continue;  // a key frame the table does not know is dropped
            NextSkipInterval(table, index, factor, state);
            return Deliver(frame, info);
        }
        if (SkipTicks() - state->tick <= state->wait) {
            if (key)
                NextSkipInterval(table, state->to, factor, state);
            else
                ++state->steps;
            return Deliver(frame, info);
        }
        const std::uint32_t target = table[state->to];
        if (frame.stamp == target) {
            if (key) NextSkipInterval(table, state->to, factor, state);
            return Deliver(frame, info);
        }
        // A target the seek cannot land on (no type 3 or 5 at or after it) is read up to
        // instead, dropping the frames before it, without seeking again on every frame.
        if (seekFailed) continue;
        if (source.SeekMs(target) != 1) {
            seekFailed = true;
            continue;
        }
        *clock = target;
        afterSeek = true;
    }
}

// Video frames of a recording handle into the caller's buffer.
struct RecordingSource {
    MediaFileHandle* handle;
    std::uint8_t* buffer;
    DWORD bufferLength;

    bool Read(ReadFrame* frame) {
        DWORD stamp = 0;
        DWORD duration = 0;
        BYTE type = 0;
        const int bytes =
            ZR_FileReadVideoFrame(handle, buffer, bufferLength, &stamp, &duration, &type);
        if (bytes <= 0) return false;
        *frame = {bytes, stamp, duration, type};
        return true;
    }
    int SeekMs(std::uint32_t stamp) { return ZR_FileSeekMs(handle, stamp); }
    bool Fault(std::uint32_t* stamp, int* error) {
        DWORD at = 0;
        if (!ZR_FileGetVideoReadFault(handle, &at, error)) return false;
        *stamp = at;
        return true;
    }
};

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

    const std::int64_t fileSize = FileSize(file);
    std::uint32_t segmentCount = 0;
    if (!ReadAt(file, base + custommp4::kSegmentCountPos, &segmentCount, sizeof segmentCount))
        return -1;
    table->clear();

    std::vector<VideoIndexEntry> index;
    std::int64_t position = base + custommp4::kFirstSegmentPos;
    for (std::uint32_t segment = 0; segment < segmentCount; ++segment) {
        if (StopRequested(window)) return 0;
        MdatSegmentObject header;
        if (!ReadAt(file, position, &header, sizeof header)) return -1;
        if (!AcceptSegmentHeader(header, position, fileSize)) return 0;
        index.resize(header.videoCount);  // bounded by the segment's bytes inside the file
        if (!ReadAt(file, position + static_cast<std::int64_t>(sizeof header), index.data(),
                    index.size() * sizeof(VideoIndexEntry)))
            return -1;
        for (const VideoIndexEntry& entry : index) {
            if (StopRequested(window)) return 0;
            // A key frame whose data the file does not hold whole cannot be sought to.
            const bool inFile =
                fileSize < 0 ||
                base + std::int64_t{entry.offset} + std::int64_t{entry.length} <= fileSize;
            if (entry.frameType >= kFirstKeyFrameType && inFile) table->push_back(entry.timeStamp);
        }
        position += header.segmentSize;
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

int ReadFrameFast(int level, MediaFileHandle* handle, const KeyFrameTable& table,
                  std::uint8_t* buffer, std::size_t bufferSize, FrameInfo* info, SkipState* state,
                  std::uint32_t* clock, int window) {
    if (!handle || !buffer || !info || !state || !clock) return -1;
    const DWORD length =
        static_cast<DWORD>(std::min<std::size_t>(bufferSize, std::numeric_limits<DWORD>::max()));
    info->unreadFrom = 0;
    info->readError = 0;
    RecordingSource source{handle, buffer, length};
    return ReadSkipping(level, source, table, info, state, clock, window);
}
