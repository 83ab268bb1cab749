// The readers of a container: combined, sequential per track, and the seeks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/container/custommp4_context.h"

using namespace custommp4;

namespace {

// The readers below start with this check, so a null or writing context gets 0 from them before
// any other field is touched.
bool IsReading(const Custommp4Context* ctx) {
    return ctx && ctx->mode == kCustommp4Read;
}

// A frame longer than this cannot lie below the limit, and its length would not fit the result.
bool TooLong(std::uint64_t length, DWORD bufferLength) {
    return length > bufferLength || length >= static_cast<std::uint64_t>(kFileLimit);
}

// Lets callers pass null for results they do not want. T is deduced from both arguments, so the
// value must have exactly the pointed-to type; hence the BYTE{0} and DWORD{...} at the calls.
template <typename T>
void Put(T* out, T value) {
    if (out) *out = value;
}

// Reads `length` bytes at `offset`; returns the length, or 0 when the read failed.
int ReadFrameAt(Custommp4Context* ctx, std::int64_t offset, BYTE* buffer, std::uint32_t length) {
    // Only the logical position is set; custommp4_read_data moves the stream itself when needed.
    ctx->position = offset;
    int items = custommp4_read_data(ctx, buffer, length);
    // items is 0 or 1, so a 500 byte frame gives 500 or 0. An entry of length 0 gives 0 as well
    // and looks like a failed read.
    return static_cast<int>(length) * items;
}

// The combined reader's frame from the current segment, for custommp4_get_last_frame_place.
int ReadCombinedFrameAt(Custommp4Context* ctx, std::int64_t offset, BYTE* buffer,
                        std::uint32_t length) {
    // Recorded before the read, so the place is known for a frame that could not be read too.
    ctx->lastFrameOffset = offset;
    ctx->lastFrameLength = length;
    ctx->lastFrameSegment = ctx->currentSegment;
    return ReadFrameAt(ctx, offset, buffer, length);
}

// The combined reader and a sequential reader share the index arrays; make sure the current
// segment's tables are the ones loaded before entries are indexed.
bool CurrentTablesLoaded(Custommp4Context* ctx) {
    // The sequential readers load tables for the segment they are in, which need not be the
    // combined reader's. Each table is reloaded only when its number differs.
    std::int32_t k = static_cast<std::int32_t>(ctx->currentSegment);
    if (ctx->loadedVideoSegment != k && !ReadmdatVideoIndexTable(ctx, ctx->currentSegment))
        return false;
    if (ctx->loadedAudioSegment != k && !ReadmdatAudioIndexTable(ctx, ctx->currentSegment))
        return false;
    return true;
}

int ReadVideoEntry(Custommp4Context* ctx, BYTE* buffer, DWORD bufferLength, DWORD* timeStamp,
                   BYTE* frameType, BYTE* isAudio, bool audioLeft) {
    // Returns the frame's length, 0 when the read failed and -1 when the entry was refused.
    const VideoEntry& e = ctx->videoIndex[ctx->videoCursor];
    // Used in the warning only: 2 while both tracks still have entries in this segment, 1 when
    // this track alone does.
    int which = audioLeft ? 2 : 1;
    // Checked before anything is written or moved, so after -1 the cursor still stands on this
    // frame and a call with a larger buffer can fetch it.
    if (e.offset > kFileLimit || TooLong(e.length, bufferLength)) {
        std::printf("warning:%s error %d,frame offset:%d,frame length:%d,buffer length:%d\n",
                    e.offset > kFileLimit ? "offset" : "size", which, static_cast<int>(e.offset),
                    static_cast<int>(e.length), static_cast<int>(bufferLength));
        return -1;
    }
    static const BYTE kNoStartCode[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Overwrites the start of the buffer before the read, so that a read that delivers nothing
    // does not leave the previous frame's first bytes there. Buffers under 4 bytes are filled only
    // as far as they reach.
    std::memcpy(buffer, kNoStartCode, std::min<DWORD>(bufferLength, 4));
    int n = ReadCombinedFrameAt(ctx, e.offset, buffer, e.length);
    Put(timeStamp, e.timeStamp);
    Put(frameType, e.frameType);
    Put(isAudio, BYTE{0});
    // Moves on after a failed read too, so one unreadable frame does not hold up the rest.
    ++ctx->videoCursor;
    return n;
}

int ReadAudioEntry(Custommp4Context* ctx, BYTE* buffer, DWORD bufferLength, DWORD* timeStamp,
                   BYTE* frameType, BYTE* isAudio, bool videoLeft) {
    const AudioEntry& e = ctx->audioIndex[ctx->audioCursor];
    std::uint32_t frameBytes = ctx->audioProps.bytesPerFrame;
    // An entry with length 0 takes the stream's fixed frame size.
    std::uint32_t length = e.length ? e.length : frameBytes;
    int which = videoLeft ? 2 : 1;
    bool badOffset = e.offset > kFileLimit;
    // Both lengths must fit the buffer. With 640 bytes per frame and an entry of 320, only 320
    // bytes are read, yet a buffer of 400 is refused.
    if (badOffset || TooLong(frameBytes, bufferLength) || TooLong(length, bufferLength)) {
        std::printf("warning:%s error %d,sample offset:%d,sample length:%d,buffer length:%d\n",
                    badOffset ? "offset" : "size", which, static_cast<int>(e.offset),
                    static_cast<int>(frameBytes), static_cast<int>(bufferLength));
        return -1;
    }
    int n = ReadCombinedFrameAt(ctx, e.offset, buffer, length);
    Put(timeStamp, e.timeStamp);
    // Audio entries have no frame type, so 0 is reported and isAudio is what tells the tracks
    // apart.
    Put(frameType, BYTE{0});
    Put(isAudio, BYTE{1});
    ++ctx->audioCursor;
    return n;
}

// What the sequential readers need of one track.
template <typename Entry>
struct Track {
    // Pointers to members let NextSample and SampleDuration be written once and work on either
    // track's fields of the context.
    std::vector<Entry> Custommp4Context::*index;
    std::uint32_t Custommp4Context::*frameNumber;
    std::uint32_t Custommp4Context::*total;
    std::int32_t Custommp4Context::*loaded;
    std::uint32_t SegmentDescriptor::*count;
    // Turns a frame number counted through the whole container into a segment and an index within
    // it; false when there is no such frame.
    bool (*find)(const Custommp4Context*, std::uint32_t, std::uint32_t*, std::uint32_t*);
    // Reads this track's table of the given segment into the index vector and returns 0 on
    // failure.
    int (*load)(Custommp4Context*, std::uint32_t);
};

// The values are matched to the fields of Track by order alone, so both tables must follow any
// change to the struct.
const Track<VideoEntry> kVideoTrack{&Custommp4Context::videoIndex,
                                    &Custommp4Context::videoFrameNumber,
                                    &Custommp4Context::totalVideoFrames,
                                    &Custommp4Context::loadedVideoSegment,
                                    &SegmentDescriptor::videoCount,
                                    custommp4_find_video_frame,
                                    ReadmdatVideoIndexTable};
const Track<AudioEntry> kAudioTrack{&Custommp4Context::audioIndex,
                                    &Custommp4Context::audioFrameNumber,
                                    &Custommp4Context::totalAudioFrames,
                                    &Custommp4Context::loadedAudioSegment,
                                    &SegmentDescriptor::audioCount,
                                    custommp4_find_audio_frame,
                                    ReadmdatAudioIndexTable};

// The track's next frame (segment k, index i), its segment's table loaded; null at the end.
template <typename Entry>
const Entry* NextSample(Custommp4Context* ctx, const Track<Entry>& t, std::uint32_t* k,
                        std::uint32_t* i) {
    // Does not advance the frame number; the caller does that once the sample is dealt with.
    std::uint32_t frame = ctx->*t.frameNumber;
    if (frame >= ctx->*t.total || !t.find(ctx, frame, k, i)) return nullptr;
    // A table that cannot be loaded also gives null, so the sample readers return 0 for it just as
    // at the end of the track.
    if (ctx->*t.loaded != static_cast<std::int32_t>(*k) && !t.load(ctx, *k)) return nullptr;
    // Points into the shared index vector, so it is good only until another table is loaded.
    return &(ctx->*t.index)[*i];
}

// Time from frame i of segment k to the track's next frame: within the segment, else the
// first stamp of the segment holding the next frame (its table is loaded for it), else
// `last` for the container's last frame.
template <typename Entry>
DWORD SampleDuration(Custommp4Context* ctx, const Track<Entry>& t, std::uint32_t k, std::uint32_t i,
                     DWORD last) {
    // A reference to the context's vector, so after the load below it shows the next segment's
    // entries. The current stamp is therefore taken first.
    const std::vector<Entry>& index = ctx->*t.index;
    DWORD stamp = index[i].timeStamp;
    // For stamps 1000 and 1040 in one segment the duration is 40.
    if (i + 1 < ctx->segments[k].*t.count) return index[i + 1].timeStamp - stamp;
    std::uint32_t nk = 0;
    std::uint32_t ni = 0;
    // Counts on frameNumber still naming the current frame, so the caller must increment it only
    // after this call.
    if (t.find(ctx, ctx->*t.frameNumber + 1, &nk, &ni) && t.load(ctx, nk))
        return index[ni].timeStamp - stamp;
    return last;
}

// Positions every reader on the first key frame whose stamp + tolerance reaches `ms`.
int SeekToKeyFrame(Custommp4Context* ctx, DWORD ms, std::uint32_t tolerance) {
    // Returns 1 when the readers were moved, 0 when no key frame fits and -1 when an index could
    // not be read.
    if (!IsReading(ctx)) return 0;
    // The sample readers take the same lock, so none of them runs while the tables and frame
    // numbers change.
    std::lock_guard<std::recursive_mutex> hold(ctx->lock);
    // Faults of samples read before the seek no longer apply.
    ctx->videoSampleFailed = false;
    ctx->audioSampleFailed = false;
    // Frames in the segments passed over, needed to turn an index within a segment into a number
    // for the whole container.
    std::uint64_t videoBefore = 0;
    std::uint64_t audioBefore = 0;
    for (std::uint32_t k = 0; k < ctx->segments.size(); ++k) {
        const SegmentDescriptor& seg = ctx->segments[k];
        // Segments ending before `ms` are skipped by their header alone, without loading a table.
        // The tolerance plays no part in this choice.
        if (seg.lastTimeStamp >= ms) {
            // Takes the old segment numbers off the tables before they are overwritten, so the
            // loaded checks cannot match a stale number.
            ctx->loadedVideoSegment = kNoSegment;
            ctx->loadedAudioSegment = kNoSegment;
            if (!ReadmdatIndexTable(ctx, k)) {
                std::printf("custommp4_seek_to_time_stamp:ReadmdatIndexTable error\n");
                return -1;
            }
            for (std::uint32_t i = 0; i < seg.videoCount; ++i) {
                const VideoEntry& e = ctx->videoIndex[i];
                if (!IsKeyFrameType(e.frameType)) continue;
                // Summed in 64 bits because a late stamp plus the tolerance could wrap in 32. For
                // `ms` 10000 and tolerance 1600, a key frame at 8400 is taken and one at 8399 is
                // passed over.
                if (static_cast<std::uint64_t>(e.timeStamp) + tolerance < ms) continue;
                std::uint32_t audio = 0;
                // Audio starts with the first stamp strictly later than the key frame's;
                // custommp4_seek_to_key_frame_at_or_before keeps an equal one.
                while (audio < seg.audioCount && ctx->audioIndex[audio].timeStamp <= e.timeStamp)
                    ++audio;
                // The cursors serve the combined reader, the frame numbers the sequential ones, so
                // both have to be set. currentSegment is not set here but left to
                // ReadmdatIndexTable.
                ctx->videoCursor = i;
                ctx->audioCursor = audio;
                ctx->videoFrameNumber = static_cast<std::uint32_t>(videoBefore + i);
                ctx->audioFrameNumber = static_cast<std::uint32_t>(audioBefore + audio);
                return 1;
            }
        }
        // Also reached when the segment was searched but held no fitting key frame; the search
        // then goes on in the next one.
        videoBefore += seg.videoCount;
        audioBefore += seg.audioCount;
    }
    return 0;
}

}  // namespace

// Returns the frame's length, 0 at the end or after a failed read, and -1 for a null buffer, a
// refused entry or an index that cannot be loaded. custommp4_has_frames_left helps to tell the
// meanings of 0 apart.
int custommp4_read_one_media_frame(Custommp4Context* ctx, BYTE* buffer, DWORD bufferLength,
                                   DWORD* timeStamp, BYTE* frameType, BYTE* isAudio) {
    if (!IsReading(ctx)) return 0;
    if (ctx->currentSegment >= ctx->segments.size()) return 0;
    if (!buffer) return -1;
    const SegmentDescriptor* seg = &ctx->segments[ctx->currentSegment];
    // The next segment is entered only when both tracks of the current one are used up.
    if (ctx->videoCursor >= seg->videoCount && ctx->audioCursor >= seg->audioCount) {
        std::uint32_t next = ctx->currentSegment + 1;
        if (next >= ctx->segments.size()) return 0;
        // The cursors are not reset here, so this call has to make `next` the current segment and
        // put them at its start.
        if (!ReadmdatIndexTable(ctx, next)) {
            std::printf("custommp4_read_one_media_frame:ReadmdatIndexTable error\n");
            return -1;
        }
        seg = &ctx->segments[next];
    }
    // Needed even without a segment change, as a sequential reader may have replaced a table since
    // the last call.
    if (!CurrentTablesLoaded(ctx)) {
        std::printf("custommp4_read_one_media_frame:ReadmdatIndexTable error\n");
        return -1;
    }
    bool videoLeft = ctx->videoCursor < seg->videoCount;
    bool audioLeft = ctx->audioCursor < seg->audioCount;
    // Reached when the segment just entered has no entries; a call moves on by one segment at
    // most.
    if (!videoLeft && !audioLeft) return 0;
    // Audio goes first only when its stamp is strictly earlier.
    bool audio = !videoLeft || (audioLeft && ctx->audioIndex[ctx->audioCursor].timeStamp <
                                                 ctx->videoIndex[ctx->videoCursor].timeStamp);
    // Audio at 3990 goes before video at 4000, while at 4000 against 4000 the video frame is
    // returned first.
    if (audio)
        return ReadAudioEntry(ctx, buffer, bufferLength, timeStamp, frameType, isAudio, videoLeft);
    return ReadVideoEntry(ctx, buffer, bufferLength, timeStamp, frameType, isAudio, audioLeft);
}

// Follows its own frame number through the container and leaves the combined reader's cursors
// alone. Returns the length, 0 at the end or on a failed read, and -1 for a missing or too small
// buffer.
int custommp4_read_video_sample(Custommp4Context* ctx, BYTE* buffer, DWORD bufferLength,
                                DWORD* timeStamp, DWORD* duration, BYTE* frameType) {
    if (!IsReading(ctx)) return 0;
    std::lock_guard<std::recursive_mutex> hold(ctx->lock);
    std::uint32_t k = 0;
    std::uint32_t i = 0;
    const VideoEntry* next = NextSample(ctx, kVideoTrack, &k, &i);
    if (!next) return 0;
    // Copied because SampleDuration may load the next segment's table over the entry.
    const VideoEntry e = *next;
    // Nothing has advanced yet, so the same frame can be asked for again with a larger buffer.
    if (!buffer || TooLong(e.length, bufferLength)) return -1;
    int n = ReadFrameAt(ctx, e.offset, buffer, e.length);
    // Lets custommp4_get_video_sample_fault tell a failed read from the end of the track, as both
    // return 0. The stamp is stored each time but handed out only while the flag is set.
    ctx->videoSampleFailed = n <= 0;
    ctx->failedVideoStamp = e.timeStamp;
    Put(timeStamp, e.timeStamp);
    Put(frameType, e.frameType);
    // Comes before the increment because SampleDuration looks up frameNumber + 1. The container's
    // last frame has no successor and is given 40.
    Put(duration, SampleDuration(ctx, kVideoTrack, k, i, 40));
    ++ctx->videoFrameNumber;
    return n;
}

// The audio twin of custommp4_read_video_sample, with its own frame number, so the two tracks can
// be read at different paces.
int custommp4_read_audio_sample(Custommp4Context* ctx, BYTE* buffer, DWORD bufferLength,
                                DWORD* timeStamp, DWORD* duration) {
    if (!IsReading(ctx)) return 0;
    std::lock_guard<std::recursive_mutex> hold(ctx->lock);
    std::uint32_t k = 0;
    std::uint32_t i = 0;
    const AudioEntry* next = NextSample(ctx, kAudioTrack, &k, &i);
    if (!next) return 0;
    const AudioEntry e = *next;
    // The stream's bytes per audio frame are read, whatever the entry records.
    std::uint32_t length = ctx->audioProps.bytesPerFrame;
    if (!buffer || TooLong(length, bufferLength)) return -1;
    int n = ReadFrameAt(ctx, e.offset, buffer, length);
    // Set on every read, so a good sample clears the fault of the one before.
    ctx->audioSampleFailed = n <= 0;
    Put(timeStamp, e.timeStamp);
    // The last audio frame is given 30, and as with video the call must precede the increment.
    Put(duration, SampleDuration(ctx, kAudioTrack, k, i, 30));
    ++ctx->audioFrameNumber;
    return n;
}

// Without tolerance the chosen key frame is never earlier than `ms`.
int custommp4_seek_to_time_stamp(Custommp4Context* ctx, DWORD ms) {
    return SeekToKeyFrame(ctx, ms, 0);
}

// Accepts a key frame up to 1600 ms before the wanted time instead of jumping ahead to the next
// one.
int custommp4_seek_to_time_stamp_near(Custommp4Context* ctx, DWORD ms) {
    return SeekToKeyFrame(ctx, ms, 1600);
}

// Returns 1 with the readers moved and the stamp in keyStamp, 0 when the container has no key
// frame, and -1 when an index cannot be read.
int custommp4_seek_to_key_frame_at_or_before(Custommp4Context* ctx, DWORD ms, DWORD* keyStamp) {
    if (!IsReading(ctx)) return 0;
    std::lock_guard<std::recursive_mutex> hold(ctx->lock);
    bool found = false;
    std::uint32_t bestSegment = 0, bestIndex = 0;
    std::uint64_t videoBefore = 0, audioBefore = 0, bestVideoBefore = 0, bestAudioBefore = 0;
    DWORD bestStamp = 0;
    // The key frames are judged by their own stamps, which ascend through the container, not
    // by the segment headers' stamps, which a damaged header gets wrong: the search ends on
    // the first key frame past `ms` (the first of the container when none lies before it).
    bool past = false;
    for (std::uint32_t k = 0; k < ctx->segments.size() && !past; ++k) {
        const SegmentDescriptor& seg = ctx->segments[k];
        // A segment without video is not loaded, but its audio count still goes into the totals
        // below.
        if (seg.videoCount > 0 && !ReadmdatIndexTable(ctx, k)) {
            std::printf("custommp4_seek_to_key_frame_at_or_before:ReadmdatIndexTable error\n");
            return -1;
        }
        for (std::uint32_t i = 0; i < seg.videoCount && !past; ++i) {
            const VideoEntry& e = ctx->videoIndex[i];
            if (!IsKeyFrameType(e.frameType)) continue;
            // With key frames at 0, 2000 and 4000 and `ms` 3000, the one at 4000 ends the search
            // and 2000 is kept. If the first key frame is at 5000, it is past `ms` but taken,
            // since nothing was found before it.
            past = e.timeStamp > ms;
            if (found && past) break;
            found = true;
            bestSegment = k, bestIndex = i, bestStamp = e.timeStamp;
            // The totals are saved with the candidate because they go on growing while later
            // segments are searched.
            bestVideoBefore = videoBefore, bestAudioBefore = audioBefore;
        }
        videoBefore += seg.videoCount;
        audioBefore += seg.audioCount;
    }
    if (!found) {
        // Back on the first frame, where the readers stood before the search.
        if (ctx->segments.empty()) return 0;
        // The search has loaded other segments' tables, so the first one is brought back for the
        // readers.
        if (!ReadmdatIndexTable(ctx, 0)) return -1;
        ctx->videoFrameNumber = 0;
        ctx->audioFrameNumber = 0;
        return 0;
    }
    // The search may have gone on into a later segment before it ended, so the chosen segment's
    // tables are loaded again before the audio stamps are compared.
    if (!ReadmdatIndexTable(ctx, bestSegment)) return -1;
    const SegmentDescriptor& seg = ctx->segments[bestSegment];
    // Counts the audio entries strictly before the key frame, so one with the same stamp is still
    // played.
    std::uint32_t audio = 0;
    while (audio < seg.audioCount && ctx->audioIndex[audio].timeStamp < bestStamp) ++audio;
    ctx->videoCursor = bestIndex;
    ctx->audioCursor = audio;
    ctx->videoFrameNumber = static_cast<std::uint32_t>(bestVideoBefore + bestIndex);
    ctx->audioFrameNumber = static_cast<std::uint32_t>(bestAudioBefore + audio);
    Put(keyStamp, bestStamp);
    return 1;
}

// Taken from the last segment's descriptor, not from an index entry. 0 also stands for no segments
// or a context not opened for reading.
DWORD custommp4_get_last_time_stamp(Custommp4Context* ctx) {
    if (!IsReading(ctx) || ctx->segments.empty()) return 0;
    return ctx->segments.back().lastTimeStamp;
}

// Works from the counts in the segment table alone, so no index is loaded and no reader moves. It
// speaks for the combined reader, not for the sequential ones.
int custommp4_has_frames_left(Custommp4Context* ctx) {
    if (!IsReading(ctx)) return 0;
    for (std::uint32_t k = ctx->currentSegment; k < ctx->segments.size(); ++k) {
        const SegmentDescriptor& seg = ctx->segments[k];
        // The cursors belong to the current segment; later segments count as untouched.
        const std::uint32_t videoDone = k == ctx->currentSegment ? ctx->videoCursor : 0;
        const std::uint32_t audioDone = k == ctx->currentSegment ? ctx->audioCursor : 0;
        if (videoDone < seg.videoCount || audioDone < seg.audioCount) return 1;
    }
    return 0;
}

// If the section object states 10 segments and only 7 headers could be read, the result is 1.
int custommp4_lists_unread_segments(Custommp4Context* ctx) {
    if (!IsReading(ctx)) return 0;
    return ctx->listedSegments > ctx->segments.size() ? 1 : 0;
}

// Describes the last frame the combined reader tried to read; the sequential readers do not update
// it. A negative offset means there is no such frame.
int custommp4_get_last_frame_place(Custommp4Context* ctx, Custommp4FramePlace* place) {
    if (!IsReading(ctx) || ctx->lastFrameOffset < 0 ||
        ctx->lastFrameSegment >= ctx->segments.size() || !place)
        return 0;
    const SegmentDescriptor& seg = ctx->segments[ctx->lastFrameSegment];
    place->offset = ctx->lastFrameOffset;
    place->length = ctx->lastFrameLength;
    // The start of the frame data is worked out from the table capacities, not from the number of
    // frames present.
    place->dataBegin = FrameDataPos(seg.position, seg.videoCapacity, seg.audioCapacity);
    place->dataEnd = seg.end;
    return 1;
}

// custommp4_read_data sets this only on failure, so it keeps the last failed read's value after
// later good reads. A value of 0 can also mean that the file ended too early.
int custommp4_get_read_error(const Custommp4Context* ctx) {
    return ctx ? ctx->readError : 0;
}

// Returns 1 while the most recent audio sample read has failed. systemError may be 0 then, when
// the data ended early without a system error.
int custommp4_get_audio_sample_fault(const Custommp4Context* ctx, int* systemError) {
    if (!IsReading(ctx) || !ctx->audioSampleFailed) return 0;
    Put(systemError, ctx->readError);
    return 1;
}

int custommp4_get_video_sample_fault(const Custommp4Context* ctx, DWORD* timeStamp,
                                     int* systemError) {
    if (!IsReading(ctx) || !ctx->videoSampleFailed) return 0;
    Put(timeStamp, DWORD{ctx->failedVideoStamp});
    Put(systemError, ctx->readError);
    return 1;
}

int custommp4_get_stream_properties(Custommp4Context* ctx, VideoStreamPropertiesObject* video,
                                    AudioStreamPropertiesObject* audio) {
    if (!IsReading(ctx)) return 0;
    // A track the file properties mark as absent yields a zeroed object, not what its header
    // happens to hold.
    if (video) *video = ctx->fileProps.hasVideo ? ctx->videoProps : VideoStreamPropertiesObject{};
    if (audio) *audio = ctx->fileProps.hasAudio ? ctx->audioProps : AudioStreamPropertiesObject{};
    return 1;
}

// Takes a time on the same clock as startTime and endTime, not an offset into the recording.
int custommp4_seek_seconds(Custommp4Context* ctx, DWORD seconds) {
    if (!ctx) return 0;
    DWORD start = ctx->fileProps.startTime;
    if (seconds > ctx->fileProps.endTime) return 0;
    // Times before the start go to the beginning; handled apart because the unsigned subtraction
    // below would wrap.
    if (seconds < start) return custommp4_seek_to_time_stamp_near(ctx, 0);
    // Stamps are taken as milliseconds since startTime: start 1000 and seconds 1012 seek to 12000.
    return custommp4_seek_to_time_stamp_near(ctx, (seconds - start) * 1000u);
}

// Judged by the audio frames counted in the segments, not by the hasAudio mark in the header.
int custommp4_has_audio(Custommp4Context* ctx) {
    return ctx && ctx->totalAudioFrames != 0 ? 1 : 0;
}

std::int64_t custommp4_get_duration(Custommp4Context* ctx) {
    if (!ctx || ctx->segments.empty()) return 0;
    // The signed cast makes a last stamp below the first come out negative, so that the check
    // below rejects it.
    std::int32_t d = static_cast<std::int32_t>(ctx->segments.back().lastTimeStamp -
                                               ctx->segments.front().firstTimeStamp);
    if (d > 0) return d;
    // Fallback from the header times in seconds: start 100 and end 160 give 60000. Widened to 64
    // bits first so that neither the difference nor the product wraps.
    return (static_cast<std::int64_t>(ctx->fileProps.endTime) - ctx->fileProps.startTime) * 1000;
}

DWORD custommp4_get_end_time(Custommp4Context* ctx) {
    if (!ctx) return 0;
    // Part seconds are dropped: a duration of 7900 adds 7.
    return static_cast<DWORD>(ctx->fileProps.startTime + custommp4_get_duration(ctx) / 1000);
}

DWORD custommp4_get_start_time(Custommp4Context* ctx) {
    return ctx ? ctx->fileProps.startTime : 0;
}
// The size is set only when a file is opened for reading; it covers the whole file, including
// bytes before the base.
std::int64_t custommp4_get_file_size(Custommp4Context* ctx) {
    return ctx ? ctx->fileSize : 0;
}
// Counts only the segments whose headers could be read.
DWORD custommp4_get_video_frame_count(Custommp4Context* ctx) {
    return ctx ? ctx->totalVideoFrames : 0;
}
DWORD custommp4_get_audio_frame_count(Custommp4Context* ctx) {
    return ctx ? ctx->totalAudioFrames : 0;
}
WORD custommp4_get_width(Custommp4Context* ctx) {
    return ctx ? ctx->videoProps.width : 0;
}
WORD custommp4_get_height(Custommp4Context* ctx) {
    return ctx ? ctx->videoProps.height : 0;
}
WORD custommp4_get_channel(Custommp4Context* ctx) {
    return ctx ? ctx->fileProps.channel : 0;
}
WORD custommp4_get_audio_bits(Custommp4Context* ctx) {
    return ctx ? ctx->audioProps.bitsPerSample : 0;
}
DWORD custommp4_get_sample_rate(Custommp4Context* ctx) {
    return ctx ? ctx->audioProps.sampleRate : 0;
}
DWORD custommp4_get_audio_fourcc(Custommp4Context* ctx) {
    return ctx ? ctx->audioProps.fourcc : 0;
}
// Gives 0 when no audio frame was counted, even if the audio header states a frame size; the other
// audio getters return the header's value regardless.
DWORD custommp4_get_audio_frame_bytes(Custommp4Context* ctx) {
    return ctx && ctx->totalAudioFrames ? ctx->audioProps.bytesPerFrame : 0;
}
