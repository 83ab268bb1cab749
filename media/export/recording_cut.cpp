#include "media/export/recording_cut.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "media/container/custommp4.h"
#include "media/container/zr_file.h"
#include "media/export/output_files.h"

namespace {

using namespace custommp4;

constexpr DWORD kFrameBufferBytes = 0x200000;

struct RecordingCloser {
    void operator()(MediaFileHandle* h) const { ZR_FileClose(h); }
};
using Recording = std::unique_ptr<MediaFileHandle, RecordingCloser>;

// Declares the output's tracks as the source stores them.
void CopyProperties(Custommp4Context* out, const VideoStreamPropertiesObject& v,
                    const AudioStreamPropertiesObject& a, WORD channel) {
    custommp4_set_channel(out, channel);
    if (v.size != 0)
        custommp4_set_video_properties(out, v.timescale, v.width, v.height, v.frameRate,
                                       v.maxFrameSize, v.fourcc, v.bitDepth);
    if (a.size != 0)
        custommp4_set_audio_properties(out, a.timescale, a.channels, a.bitsPerSample, a.sampleRate,
                                       a.fourcc, a.bytesPerFrame, a.msPerFrame);
}

// Whether a frame, written next into the output's segment, reads back in the order written. A
// segment's reader takes a sound frame before the next video frame only when its stamp is
// earlier, so a video frame must be later than the sound frames since the video frame before
// it, and a sound frame no earlier than the video frames since the sound frame before it. The
// source gives its frames in that order within each of its segments, not always across them
// (a recorder that writes its sound late): there the cut begins a segment of its own too.
class ReadBackOrder {
  public:
    bool Takes(bool audio, DWORD at) {
        Run& mine = audio ? audio_ : video_;
        Run& other = audio ? video_ : audio_;
        if (other.open && (audio ? at < other.latest : at <= other.latest)) return false;
        other.open = false;
        mine.latest = mine.open ? std::max(mine.latest, at) : at;
        mine.open = true;
        return true;
    }

  private:
    // The frames of one kind written since the last frame of the other kind.
    struct Run {
        bool open = false;
        DWORD latest = 0;
    };
    Run audio_, video_;
};

ExportResult Failed(const RecordingCutOptions& options, ExportResult result, int systemError) {
    if (options.systemError) *options.systemError = systemError;
    return result;
}

ExportResult WriteFrames(MediaFileHandle* src, Custommp4Context* out, RangeReader& frames,
                         const RecordingCutOptions& options) {
    AviExportProgress progress;
    progress.durationMs = ZR_FileGetDuration(src);
    const std::uint64_t total =
        std::uint64_t{ZR_FileGetVideoFrameCount(src)} + ZR_FileGetAudioFrameCount(src);
    progress.frameTotal = static_cast<DWORD>(std::min<std::uint64_t>(total, 0xFFFFFFFF));
    const std::uint64_t startMs = RecorderMs(ZR_FileGetStartTime(src));
    std::vector<BYTE> frame(kFrameBufferBytes);
    bool first = true;
    ReadBackOrder order;
    for (;;) {
        if (options.cancelled && options.cancelled()) return ExportResult::Cancelled;
        DWORD stamp = 0;
        BYTE type = 0, isAudio = 0;
        int n = frames.Next(frame.data(), kFrameBufferBytes, &stamp, &type, &isAudio);
        if (n == 0) break;
        if (n < 0) return Failed(options, ExportResult::ReadFailed, frames.SystemError());
        if (first) {
            custommp4_set_time(out, static_cast<DWORD>((startMs + stamp) / 1000));
            first = false;
        }
        const DWORD at = stamp - frames.FirstStamp();
        if (!order.Takes(isAudio != 0, at)) {
            custommp4_end_segment(out);
            order = ReadBackOrder{};
            order.Takes(isAudio != 0, at);
        }
        BYTE segmentChanged = 0;
        if (isAudio) {
            if (custommp4_write_audio_frame(out, frame.data(), DWORD(n), at, &segmentChanged) < 0)
                return ExportResult::WriteFailed;
            ++progress.audioFrames;
        } else {
            if (custommp4_write_video_frame(out, frame.data(), DWORD(n), at, type,
                                            &segmentChanged) != n)
                return ExportResult::WriteFailed;
            ++progress.videoFrames;
        }
        if (segmentChanged) order = ReadBackOrder{};
        progress.stampMs = stamp;
        progress.elapsedMs = at;
        if (options.progress) options.progress(progress);
    }
    return ExportResult::Done;
}

}  // namespace

ExportResult CutRecordingToFile(const std::wstring& source, const std::wstring& target,
                                const RecordingCutOptions& options) {
    if (options.systemError) *options.systemError = 0;
    if (IsSameFilePath(source, target)) return ExportResult::SameFile;
    Recording recording(ZR_FileOpen(source.c_str(), options.base, kZrFileRead));
    if (!recording) return Failed(options, ExportResult::SourceFailed, errno);
    MediaFileHandle* src = recording.get();
    VideoStreamPropertiesObject video{};
    AudioStreamPropertiesObject audio{};
    if (!custommp4_get_stream_properties(src->container, &video, &audio))
        return ExportResult::SourceFailed;
    RangeReader frames(src);
    const ExportResult begun = frames.Begin(options.fromMs, options.toMs);
    if (begun != ExportResult::Done) return Failed(options, begun, frames.SystemError());
    if (options.hasRoom &&
        !options.hasRoom(StoredRecordingBytes(source, options.base, options.recordingBytes)))
        return ExportResult::NoRoom;

    Custommp4Context* out = custommp4_open(target.c_str(), kCustommp4Create, 0);
    if (!out) return Failed(options, ExportResult::TargetFailed, errno);
    const int channel = options.channel >= 0 ? options.channel : ZR_FileGetChannel(src);
    CopyProperties(out, video, audio, static_cast<WORD>(std::max(channel, 0)));
    ExportResult result = WriteFrames(src, out, frames, options);

    const bool outputClosed = custommp4_close(out) == 1;
    const int writeError = errno;  // the output's first failed write, when it did not close
    const bool recordingClosed = ZR_FileClose(recording.release()) == 1;
    if (!outputClosed && result != ExportResult::WriteFailed)
        return Failed(options, ExportResult::WriteFailed, writeError);
    if (!recordingClosed && result == ExportResult::Done)
        return Failed(options, ExportResult::ReadFailed, 0);
    return result;
}
