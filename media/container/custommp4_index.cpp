// Segment headers and index tables of a container being read.
#include <algorithm>
#include <cstring>
#include <new>

#include "media/container/custommp4_context.h"

namespace custommp4 {

namespace {

// The messages for a failed allocation and a failed read, passed in so that the combined and the
// single-kind loaders can share LoadVideo and LoadAudio yet print their own text.
struct LoadTexts {
    const char* grow;
    const char* read;
};

// Reads `count` raw entries of `entrySize` bytes at `pos` into the context's scratch buffer.
bool ReadEntries(Custommp4Context* ctx, std::int64_t pos, std::uint32_t count,
                 std::size_t entrySize, const char* failText) {
    // The resize below can throw bad_alloc, which is left to LoadVideo and LoadAudio to catch. The
    // logical position is not put back afterwards.
    std::size_t bytes = static_cast<std::size_t>(count) * entrySize;
    ctx->indexBytes.resize(bytes);  // bounded by the segment, checked when its header was read
    ctx->position = pos;
    if (custommp4_read_data(ctx, ctx->indexBytes.data(), bytes) != 1) {
        std::printf("%s", failText);
        return false;
    }
    return true;
}

// Fills the first videoCount elements of videoIndex from segment k. The vector grows but never
// shrinks here, so elements past that count may be left over from a larger segment: bound any walk
// by the segment's count, not by the vector's size.
bool LoadVideo(Custommp4Context* ctx, std::uint32_t k, const LoadTexts& texts) {
    const SegmentDescriptor& seg = ctx->segments[k];
    // A segment without video loads successfully and leaves the old entries in place.
    if (seg.videoCount == 0) return true;
    try {
        if (ctx->videoIndex.size() < seg.videoCount) ctx->videoIndex.resize(seg.videoCount);
        ctx->videoIndexCapacity = static_cast<std::uint32_t>(ctx->videoIndex.size());
        // Only the entries in use are read, not the whole reserved region.
        if (!ReadEntries(ctx, VideoSlotPos(seg.position, 0), seg.videoCount,
                         sizeof(VideoIndexEntry), texts.read))
            return false;
    } catch (const std::bad_alloc&) {
        std::printf("%s", texts.grow);
        return false;
    }
    for (std::uint32_t i = 0; i < seg.videoCount; ++i) {
        VideoIndexEntry raw;
        std::memcpy(&raw, ctx->indexBytes.data() + i * sizeof(raw), sizeof(raw));
        VideoEntry& e = ctx->videoIndex[i];
        // Stored offsets count from the container's base: with the base at 1000, a stored 180248
        // becomes 181248 in the file.
        e.offset = ctx->base + raw.offset;
        e.length = raw.length;
        e.timeStamp = raw.timeStamp;
        e.frameType = raw.frameType;
    }
    return true;
}

bool LoadAudio(Custommp4Context* ctx, std::uint32_t k, const LoadTexts& texts) {
    const SegmentDescriptor& seg = ctx->segments[k];
    if (seg.audioCount == 0) return true;
    try {
        if (ctx->audioIndex.size() < seg.audioCount) ctx->audioIndex.resize(seg.audioCount);
        ctx->audioIndexCapacity = static_cast<std::uint32_t>(ctx->audioIndex.size());
        // The audio region begins after the video region's full capacity, however few video
        // entries are used: for a segment at 200 with room for 3000, that is 200 + 48 + 84000 =
        // 84248.
        if (!ReadEntries(ctx, AudioSlotPos(seg.position, seg.videoCapacity, 0), seg.audioCount,
                         sizeof(AudioIndexEntry), texts.read))
            return false;
    } catch (const std::bad_alloc&) {
        std::printf("%s", texts.grow);
        return false;
    }
    for (std::uint32_t i = 0; i < seg.audioCount; ++i) {
        AudioIndexEntry raw;
        std::memcpy(&raw, ctx->indexBytes.data() + i * sizeof(raw), sizeof(raw));
        AudioEntry& e = ctx->audioIndex[i];
        e.offset = ctx->base + raw.offset;
        // A stored 0 is kept as 0, so code using the entry has to put the stream's bytes per audio
        // frame in its place.
        e.length = raw.length;
        e.timeStamp = raw.timeStamp;
    }
    return true;
}

// Needs the running totals videoBefore and audioBefore to be filled in and never falling from one
// segment to the next. With counts 3, 0, 2 the totals are 0, 3, 3: frame 2 is index 2 of the first
// segment, frame 3 is index 0 of the third, and frame 5 is refused. The outputs are written only
// on success.
bool FindFrame(const Custommp4Context* ctx, std::uint32_t frame, bool video, std::uint32_t* segment,
               std::uint32_t* index) {
    // Pointers to members let one search serve both kinds.
    std::uint32_t SegmentDescriptor::*before =
        video ? &SegmentDescriptor::videoBefore : &SegmentDescriptor::audioBefore;
    std::uint32_t SegmentDescriptor::*count =
        video ? &SegmentDescriptor::videoCount : &SegmentDescriptor::audioCount;
    // The last segment whose first frame number is at most `frame`: of several that begin
    // there, the empty ones come first, so this is the one that may hold it.
    auto after = std::upper_bound(
        ctx->segments.begin(), ctx->segments.end(), frame,
        [before](std::uint32_t f, const SegmentDescriptor& seg) { return f < seg.*before; });
    if (after == ctx->segments.begin()) return false;
    const SegmentDescriptor& seg = *(after - 1);
    std::uint32_t inSegment = frame - seg.*before;
    // Catches a number past the last frame, for which the search still returns a segment.
    if (inSegment >= seg.*count) return false;
    *segment = static_cast<std::uint32_t>(after - 1 - ctx->segments.begin());
    *index = inSegment;
    return true;
}

}  // namespace

// Success leaves the logical position at the segment's end, where the next header is expected, so
// calls with i = 0, 1, 2 walk the chain. The row segments[i] must already exist, and its
// videoBefore and audioBefore are not touched.
int ReadmdatSegmentObject(Custommp4Context* ctx, std::uint32_t i) {
    SegmentDescriptor& seg = ctx->segments[i];
    seg.position = ctx->position;
    MdatSegmentObject h;
    const char* fault = nullptr;
    // The order matters: `h` has no contents until the read succeeds, and the later tests run only
    // after that. The minimum size also ensures that each accepted header moves the walk forward
    // by at least 48 bytes.
    if (custommp4_read_data(ctx, &h, sizeof(h)) != 1)
        fault = "1";
    else if (!GuidEquals(h.guid, kMdatSegmentGuid))
        fault = "2";
    else if (h.segmentSize < sizeof(MdatSegmentObject))
        fault = "3";
    else if (!SegmentIndexFits(h, seg.position, ctx->fileSize))
        fault = "4";
    if (fault) {
        std::printf("ReadmdatSegmentObject%d (offset:%d) failed %s\n", static_cast<int>(i + 1),
                    static_cast<int>(seg.position), fault);
        return 0;
    }
    seg.firstTimeStamp = h.firstTimeStamp;
    seg.lastTimeStamp = h.lastTimeStamp;
    seg.videoCount = h.videoCount;
    seg.audioCount = h.audioCount;
    seg.videoCapacity = h.videoCapacity;
    seg.audioCapacity = h.audioCapacity;
    seg.end = seg.position + h.segmentSize;
    ctx->position = seg.end;
    return 1;
}

int ReadmdatIndexTable(Custommp4Context* ctx, std::uint32_t k) {
    if (k >= ctx->segments.size()) return 0;
    // Both markers are cleared before loading, because a failure halfway may already have
    // overwritten one table. Neither then claims to hold a segment.
    ctx->loadedVideoSegment = kNoSegment;
    ctx->loadedAudioSegment = kNoSegment;
    if (!LoadVideo(
            ctx, k,
            {"read video index table failed:realloc\n", "read video index table failed:read\n"}))
        return 0;
    if (!LoadAudio(
            ctx, k,
            {"read audio index table failed:realloc\n", "read audio index table failed:read\n"}))
        return 0;
    // Set even when the segment has no frames of a kind; its count of 0 then says that no entry is
    // valid.
    ctx->loadedVideoSegment = static_cast<std::int32_t>(k);
    ctx->loadedAudioSegment = static_cast<std::int32_t>(k);
    ctx->currentSegment = k;
    // The cursors go back to 0 with the new tables, so the combined reader starts at the segment's
    // first frames. A failed load leaves them and currentSegment as they were.
    ctx->videoCursor = 0;
    ctx->audioCursor = 0;
    return 1;
}

// Replaces the same videoIndex that ReadmdatIndexTable fills but leaves currentSegment and the
// cursors alone. The table may then belong to a segment other than currentSegment, which
// loadedVideoSegment tells.
int ReadmdatVideoIndexTable(Custommp4Context* ctx, std::uint32_t k) {
    if (k >= ctx->segments.size()) return 0;
    ctx->loadedVideoSegment = kNoSegment;
    if (!LoadVideo(ctx, k,
                   {"read video index table failed 1\n", "read video index table failed 2\n"}))
        return 0;
    ctx->loadedVideoSegment = static_cast<std::int32_t>(k);
    return 1;
}

// The audio counterpart: the video table and its marker stay as they are, so the two markers may
// name different segments.
int ReadmdatAudioIndexTable(Custommp4Context* ctx, std::uint32_t k) {
    if (k >= ctx->segments.size()) return 0;
    ctx->loadedAudioSegment = kNoSegment;
    if (!LoadAudio(ctx, k,
                   {"read audio index table failed 1\n", "read audio index table failed 2\n"}))
        return 0;
    ctx->loadedAudioSegment = static_cast<std::int32_t>(k);
    return 1;
}

bool custommp4_find_video_frame(const Custommp4Context* ctx, std::uint32_t frame,
                                std::uint32_t* segment, std::uint32_t* index) {
    return FindFrame(ctx, frame, true, segment, index);
}

bool custommp4_find_audio_frame(const Custommp4Context* ctx, std::uint32_t frame,
                                std::uint32_t* segment, std::uint32_t* index) {
    return FindFrame(ctx, frame, false, segment, index);
}

}  // namespace custommp4
