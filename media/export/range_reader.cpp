#include "media/export/range_reader.h"

#include <cstdio>

#include "media/container/custommp4.h"
#include "media/container/zr_file.h"

ExportResult RangeReader::Begin(std::uint64_t fromMs, std::uint64_t toMs) {
    Custommp4Context* ctx = recording_ ? recording_->container : nullptr;
    if (!ctx) return ExportResult::ReadFailed;
    custommp4::VideoStreamPropertiesObject video{};
    custommp4::AudioStreamPropertiesObject audio{};
    if (!custommp4_get_stream_properties(ctx, &video, &audio)) return ExportResult::ReadFailed;
    hasVideo_ = video.size != 0;
    hasAudio_ = audio.size != 0;
    audioFrameBytes_ = audio.bytesPerFrame;
    startMs_ = RecorderMs(ZR_FileGetStartTime(recording_));
    toMs_ = toMs;
    readsLeft_ = std::uint64_t{ZR_FileGetVideoFrameCount(recording_)} +
                 ZR_FileGetAudioFrameCount(recording_);
    if (fromMs != kRangeFromFirstFrame && toMs != kRangeToEnd && toMs < fromMs)
        return ExportResult::NothingInRange;
    if (toMs != kRangeToEnd && toMs < startMs_) return ExportResult::NothingInRange;
    if (fromMs == kRangeFromFirstFrame) return ExportResult::Done;
    if (fromMs > startMs_ + custommp4_get_last_time_stamp(ctx))
        return custommp4_lists_unread_segments(ctx) ? ExportResult::ReadFailed
                                                    : ExportResult::NothingInRange;

    const std::uint64_t offset = fromMs > startMs_ ? fromMs - startMs_ : 0;
    const DWORD ms = offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(offset);
    DWORD keyStamp = 0;
    const int sought = custommp4_seek_to_key_frame_at_or_before(ctx, ms, &keyStamp);
    if (sought < 0) {
        systemError_ = custommp4_get_read_error(ctx);
        return ExportResult::ReadFailed;
    }
    // Without any key frame, only a range from the recording's start has a frame to begin on,
    // unless the range's key frame lies in segments the container lists but cannot give.
    if (sought == 0) {
        if (fromMs <= startMs_) return ExportResult::Done;
        if (!custommp4_lists_unread_segments(ctx)) return ExportResult::NothingInRange;
        std::printf(
            "recording read short: no key frame before the segments past the last one "
            "read\n");
        return ExportResult::ReadFailed;
    }
    if (toMs != kRangeToEnd && startMs_ + keyStamp > toMs) return ExportResult::NothingInRange;
    return ExportResult::Done;
}

int RangeReader::Next(BYTE* buffer, DWORD capacity, DWORD* stamp, BYTE* frameType, BYTE* isAudio) {
    if (ended_) return 0;
    Custommp4Context* ctx = recording_->container;
    // The container never holds more frames than its counts; a damaged one is not read on.
    for (;;) {
        if (readsLeft_ == 0 || !custommp4_has_frames_left(ctx)) {
            ended_ = true;
            // Segments the container lists but cannot give (past the 256 MiB the format
            // allows) hold frames of a range that reaches beyond the last one read.
            if (custommp4_lists_unread_segments(ctx) &&
                (toMs_ == kRangeToEnd || toMs_ > startMs_ + custommp4_get_last_time_stamp(ctx))) {
                std::printf("recording read short: segments past the last one read\n");
                return -1;
            }
            return 0;
        }
        --readsLeft_;
        int n = ZR_FileReadOneMediaFrame(recording_, buffer, capacity, stamp, frameType, isAudio);
        // A stored frame that gives no bytes: the file ended under its index (cut short while
        // it is read), so the output would hold fewer frames than the recording.
        if (n <= 0) {
            systemError_ = custommp4_get_read_error(ctx);
            return -1;
        }
        if (toMs_ != kRangeToEnd && startMs_ + *stamp > toMs_) {
            ended_ = true;
            return 0;
        }
        if (!Intact(n, *stamp, *isAudio != 0)) {
            std::printf("damaged frame: %s at %u ms\n", *isAudio ? "sound" : "video", *stamp);
            return -1;
        }
        // Sound a recorder wrote late, in the segment after the range's first picture, lies
        // before that picture: it is left out, as the seek leaves out such sound in the
        // picture's own segment.
        if (!first_ && *isAudio && *stamp < firstStamp_) continue;
        if (first_) {
            firstStamp_ = *stamp;
            first_ = false;
        }
        return n;
    }
}

bool RangeReader::Intact(int length, DWORD stamp, bool audio) {
    Custommp4FramePlace place;
    if (!custommp4_get_last_frame_place(recording_->container, &place)) return false;
    const std::int64_t end = place.offset + length;
    if (static_cast<std::uint32_t>(length) != place.length || place.offset < place.dataBegin ||
        end > place.dataEnd)
        return false;
    if (audio ? !hasAudio_ || static_cast<DWORD>(length) > audioFrameBytes_ : !hasVideo_)
        return false;
    // Stamps ascend through each kind; a cut's stamps count from its first frame (sound
    // before it is passed over by Next).
    if (!audio && !first_ && stamp < firstStamp_) return false;
    const int kind = audio ? 1 : 0;
    if (seen_[kind] && stamp < lastStamp_[kind]) return false;
    seen_[kind] = true;
    lastStamp_[kind] = stamp;
    return true;
}
