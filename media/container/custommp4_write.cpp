// The writers of a container: properties, frames with segment roll-over, and close.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "media/container/custommp4_context.h"

using namespace custommp4;

namespace {

// An empty segment holds no data yet, so its capacities may still change, its first frame still
// has to set the first stamp, and ending it writes nothing.
bool SegmentEmpty(const SegmentDescriptor& seg) {
    return seg.videoCount == 0 && seg.audioCount == 0;
}

void WriteFileProperties(Custommp4Context* ctx) {
    WriteObjectAt(ctx, ctx->base + kFilePropertiesPos, ctx->fileProps);
}

// Writes the current segment's final header and counts it in SectionObject.
void FinishSegment(Custommp4Context* ctx) {
    const SegmentDescriptor& seg = ctx->segments.front();
    MdatSegmentObject h = MakeSegmentHeader();
    // The size spans header, index tables and frame data, so endOfData must already take in the
    // last frame when this runs.
    h.segmentSize = static_cast<std::uint32_t>(ctx->endOfData - seg.position);
    h.firstTimeStamp = seg.firstTimeStamp;
    h.lastTimeStamp = seg.lastTimeStamp;
    h.videoCount = seg.videoCount;
    h.audioCount = seg.audioCount;
    h.videoCapacity = seg.videoCapacity;
    h.audioCapacity = seg.audioCapacity;
    WriteObjectAt(ctx, seg.position, h);
    // The header goes out before the count, so SectionObject does not count a segment whose header
    // has yet to be written.
    ++ctx->section.segmentCount;
    WriteObjectAt(ctx, ctx->base + kSectionPos, ctx->section);
}

// A new, empty segment at the end of the data; its header is written when it closes.
void BeginSegment(Custommp4Context* ctx) {
    // The writer keeps one descriptor and reuses it, so whatever is needed from the old segment
    // must be in the file before this reset.
    SegmentDescriptor& seg = ctx->segments.front();
    std::uint32_t now = NowSeconds();
    seg = SegmentDescriptor{};
    seg.position = ctx->endOfData;
    // Placeholder stamps: PlaceFrame overwrites both with the first frame's own stamp.
    seg.firstTimeStamp = now;
    seg.lastTimeStamp = now;
    // A track declared while the previous segment already held frames gets its index room here.
    seg.videoCapacity = ctx->fileProps.hasVideo ? kVideoCapacity : 0;
    seg.audioCapacity = ctx->fileProps.hasAudio ? kAudioCapacity : 0;
}

// Where the next frame's data goes: the segment's frame data for its first frame.
std::int64_t NextFramePos(const Custommp4Context* ctx) {
    const SegmentDescriptor& seg = ctx->segments.front();
    // Frame data starts behind index tables sized by both capacities, so neither capacity may
    // change once a frame is stored.
    if (SegmentEmpty(seg)) return FrameDataPos(seg.position, seg.videoCapacity, seg.audioCapacity);
    return ctx->position;
}

// Counts a frame of `stamp` in the segment and moves to where its data goes.
void PlaceFrame(Custommp4Context* ctx, DWORD stamp, std::uint32_t* kindCount,
                std::uint32_t* kindTotal) {
    SegmentDescriptor& seg = ctx->segments.front();
    // The position and the first stamp both depend on the segment still being empty, so they come
    // before the counts go up.
    ctx->position = NextFramePos(ctx);
    if (SegmentEmpty(seg)) seg.firstTimeStamp = stamp;
    ++*kindCount;
    ++*kindTotal;
    seg.lastTimeStamp = stamp;
}

// After a frame and its index entry: back to the end of data, or on to the next segment
// when this kind has filled the segment.
void AfterFrame(Custommp4Context* ctx, std::uint32_t kindCount, std::uint32_t capacity,
                BYTE* segmentChanged) {
    ctx->position = ctx->endOfData;
    // The two kinds share the segment: when either one is full, both go on in the next segment.
    if (kindCount < capacity) return;
    FinishSegment(ctx);
    BeginSegment(ctx);
    if (segmentChanged) *segmentChanged = 1;
}

}  // namespace

int custommp4_write_video_frame(Custommp4Context* ctx, const BYTE* data, DWORD length,
                                DWORD timeStamp, BYTE frameType, BYTE* segmentChanged) {
    if (segmentChanged) *segmentChanged = 0;
    // A track without index room in this segment is refused. That includes one declared after the
    // segment got its first frame, which has to wait for the next segment.
    if (!IsWriting(ctx) || ctx->segments.front().videoCapacity == 0) return -1;
    // Checked before anything is counted, so a refused frame leaves the segment as it was. The sum
    // is 64-bit and cannot wrap, while the index entry below keeps only 32 bits of the offset.
    if ((!data && length) || NextFramePos(ctx) + length >= kFileLimit) return -1;
    SegmentDescriptor& seg = ctx->segments.front();
    PlaceFrame(ctx, timeStamp, &seg.videoCount, &ctx->totalVideoFrames);

    // Writing uses just the first in-memory entry, as the current frame's; the full index lives in
    // the file.
    VideoEntry& e = ctx->videoIndex.front();
    // Offsets count from the container's base, not from the start of the file.
    e.offset = ctx->position - ctx->base;
    e.length = length;
    e.timeStamp = timeStamp;
    e.frameType = frameType;
    // A failed write does not return early: the frame stays counted and indexed, and the result
    // tells at the end.
    bool written = custommp4_write_data(ctx, data, length) == 1;
    // Taken before the index entry is written, as that entry lies back in the segment's table and
    // not at the end of the data.
    ctx->endOfData = ctx->position;

    VideoIndexEntry raw{};
    raw.offset = static_cast<std::uint32_t>(e.offset);
    raw.length = length;
    raw.timeStamp = timeStamp;
    raw.frameType = frameType;
    // PlaceFrame has already counted this frame, so the first one has count 1 and goes to slot 0.
    WriteObjectAt(ctx, VideoSlotPos(seg.position, seg.videoCount - 1), raw);
    // This may reset the descriptor behind seg, so the entry must be written before it and seg not
    // be read after it.
    AfterFrame(ctx, seg.videoCount, ctx->videoIndexCapacity, segmentChanged);
    return written ? static_cast<int>(length) : -1;
}

int custommp4_write_audio_frame(Custommp4Context* ctx, const BYTE* data, DWORD length,
                                DWORD timeStamp, BYTE* segmentChanged) {
    if (segmentChanged) *segmentChanged = 0;
    if (!IsWriting(ctx) || ctx->segments.front().audioCapacity == 0) return -1;
    std::uint32_t frameBytes = ctx->audioProps.bytesPerFrame;
    // The room is checked for the full fixed frame size, since that is what gets stored whatever
    // the caller's length.
    if ((!data && length) || NextFramePos(ctx) + frameBytes >= kFileLimit) return -1;
    SegmentDescriptor& seg = ctx->segments.front();
    PlaceFrame(ctx, timeStamp, &seg.audioCount, &ctx->totalAudioFrames);

    AudioEntry& e = ctx->audioIndex.front();
    e.offset = ctx->position - ctx->base;
    e.length = length;
    e.timeStamp = timeStamp;
    // Always the stream's bytes per frame; data shorter than that is padded with zeros.
    std::uint32_t given = std::min(length, frameBytes);
    bool written = custommp4_write_data(ctx, data, given) == 1;
    if (given < frameBytes) {
        std::vector<BYTE> zeros(frameBytes - given, 0);
        // The call stands left of the &&, so the padding is attempted even when the data before it
        // failed.
        written = custommp4_write_data(ctx, zeros.data(), zeros.size()) == 1 && written;
    }
    ctx->endOfData = ctx->position;

    AudioIndexEntry raw{};
    raw.offset = static_cast<std::uint32_t>(e.offset);
    raw.length = length;
    raw.timeStamp = timeStamp;
    // The place of an audio slot depends on the video capacity too, another reason to keep that
    // fixed while the segment has frames.
    WriteObjectAt(ctx, AudioSlotPos(seg.position, seg.videoCapacity, seg.audioCount - 1), raw);
    AfterFrame(ctx, seg.audioCount, ctx->audioIndexCapacity, segmentChanged);
    return written ? static_cast<int>(frameBytes) : -1;
}

int custommp4_end_segment(Custommp4Context* ctx) {
    if (!IsWriting(ctx)) return -1;
    // Nothing to finish: no header is written, and the open segment stays in use for the next
    // frame.
    if (SegmentEmpty(ctx->segments.front())) return 1;
    FinishSegment(ctx);
    BeginSegment(ctx);
    return 1;
}

int custommp4_set_time(Custommp4Context* ctx, DWORD seconds) {
    // Works in either mode and changes memory only; when writing, the times reach the file with
    // the next write of the file properties.
    if (!ctx) return 1;
    ctx->fileProps.startTime = seconds;
    ctx->fileProps.endTime = seconds;
    return 1;
}

int custommp4_set_channel(Custommp4Context* ctx, WORD channel) {
    if (!IsWriting(ctx)) return 1;
    ctx->fileProps.channel = channel;
    WriteFileProperties(ctx);
    return 1;
}

int custommp4_set_video_properties(Custommp4Context* ctx, DWORD timescale, WORD width, WORD height,
                                   float frameRate, DWORD maxFrameSize, DWORD fourcc,
                                   WORD bitDepth) {
    if (!IsWriting(ctx)) return 1;
    VideoStreamPropertiesObject& v = ctx->videoProps;
    v.timescale = timescale;
    v.width = width;
    v.height = height;
    v.frameRate = frameRate;
    v.maxFrameSize = maxFrameSize;
    v.fourcc = fourcc;
    v.bitDepth = bitDepth;
    // BeginSegment reads this flag, so later segments reserve video index room as well.
    ctx->fileProps.hasVideo = 1;
    WriteFileProperties(ctx);
    WriteObjectAt(ctx, ctx->base + kVideoPropertiesPos, v);
    SegmentDescriptor& seg = ctx->segments.front();
    // Only an empty segment can take the new capacity; with frames stored, it would shift where
    // the audio slots and frame data are looked for.
    if (SegmentEmpty(seg)) seg.videoCapacity = kVideoCapacity;
    return 1;
}

int custommp4_set_audio_properties(Custommp4Context* ctx, DWORD timescale, WORD channels,
                                   WORD bitsPerSample, DWORD sampleRate, DWORD fourcc,
                                   DWORD bytesPerFrame, DWORD msPerFrame) {
    if (!IsWriting(ctx)) return 1;
    AudioStreamPropertiesObject& a = ctx->audioProps;
    a.timescale = timescale;
    a.channels = channels;
    a.bitsPerSample = bitsPerSample;
    a.sampleRate = sampleRate;
    a.fourcc = fourcc;
    a.bytesPerFrame = bytesPerFrame;
    a.msPerFrame = msPerFrame;
    ctx->fileProps.hasAudio = 1;
    WriteFileProperties(ctx);
    WriteObjectAt(ctx, ctx->base + kAudioPropertiesPos, a);
    SegmentDescriptor& seg = ctx->segments.front();
    if (SegmentEmpty(seg)) seg.audioCapacity = kAudioCapacity;
    return 1;
}

int custommp4_close(Custommp4Context* ctx) {
    if (!ctx) return 1;
    // Kept in a local because the file pointer is cleared further down, before the result is
    // decided.
    const bool writing = IsWriting(ctx);
    if (writing && !SegmentEmpty(ctx->segments.front())) {
        std::uint32_t lastStamp = ctx->segments.front().lastTimeStamp;
        FinishSegment(ctx);
        if (ctx->section.segmentCount != 1)
            ctx->fileProps.endTime = ctx->fileProps.startTime + lastStamp / 1000u;
        ctx->fileProps.totalLength = static_cast<std::uint32_t>(ctx->endOfData - ctx->base);
        WriteFileProperties(ctx);
    }
    // A full disk shows only here for the buffered bytes: a file that did not get all of
    // them is not a finished recording.
    int error = ctx->writeError;
    bool failed = writing && ctx->writeFailed;
    // Each later step records its errno only if nothing failed before it, so the first error is
    // the one reported.
    if (writing && std::fflush(ctx->file) != 0) {
        if (!failed) error = errno;
        failed = true;
    }
    // Closed even after a failed flush, or the stream would leak.
    if (writing && std::fclose(ctx->file) != 0) {
        if (!failed) error = errno;
        failed = true;
    }
    // Keeps custommp4_destroy from meeting a stream that is already closed.
    if (writing) ctx->file = nullptr;
    custommp4_destroy(ctx);
    // A failed close leaves the system's error of the first write that failed in errno.
    if (failed) errno = error;
    return failed ? -1 : 1;
}
