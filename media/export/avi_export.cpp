#include "media/export/avi_export.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "media/codecs/voice_kit.h"
#include "media/container/fourcc.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/export/output_files.h"
#include "platform/avi_writer.h"

namespace {

constexpr DWORD kFrameBufferBytes = 0x200000;
constexpr DWORD kDecodedAudioBytes = 1024;  // holds any voice frame's samples
constexpr double kFramesPerSecondWithoutDuration = 25.0;
// Per frame: chunk header, pad byte, idx1 entry and OpenDML index entry, rounded up.
constexpr std::uint64_t kAviBytesPerFrame = 48;
constexpr std::uint64_t kAviHeaderBytes = 64 * 1024;

struct RecordingCloser {
    void operator()(MediaFileHandle* h) const { ZR_FileClose(h); }
};
using Recording = std::unique_ptr<MediaFileHandle, RecordingCloser>;

bool VoiceCoded(MediaFileHandle* recording) {
    return ZR_FileHasAudio(recording) && ZR_FileGetAudioFourcc(recording) != kFourccGraw;
}

// Declares the sound as the samples that will be written: 16 bits for voice-coded frames, the
// recording's own width for raw ones. False when the recording's sound cannot be declared
// as PCM (no sound, or a raw width PCM does not have); its frames are then left out.
bool DeclareAudio(MediaFileHandle* recording, avi_t* avi) {
    if (!ZR_FileHasAudio(recording)) {
        AVI_set_audio(avi, 0, 0, 0, 0, 0);
        return false;
    }
    const int bits = VoiceCoded(recording) ? 16 : ZR_FileGetAudioBits(recording);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        AVI_set_audio(avi, 0, 0, 0, 0, 0);
        return false;
    }
    AVI_set_audio(avi, 1, static_cast<long>(ZR_FileGetAudioSampleRate(recording)), bits, 1, 0);
    return true;
}

class AviExport {
  public:
    AviExport(MediaFileHandle* recording, avi_t* avi, const AviExportOptions& options)
        : recording_(recording), avi_(avi), options_(options), decoded_(kDecodedAudioBytes) {}

    // Writes the frames of the range; the result before the files are closed.
    AviExportResult Run(RangeReader& frames) {
        progress_.durationMs = ZR_FileGetDuration(recording_);
        const std::uint64_t total = std::uint64_t{ZR_FileGetVideoFrameCount(recording_)} +
                                    ZR_FileGetAudioFrameCount(recording_);
        progress_.frameTotal = static_cast<DWORD>(std::min<std::uint64_t>(total, 0xFFFFFFFF));
        std::vector<BYTE> frame(kFrameBufferBytes);
        for (;;) {
            if (options_.cancelled && options_.cancelled()) return AviExportResult::Cancelled;
            DWORD stamp = 0;
            BYTE type = 0, isAudio = 0;
            int n = frames.Next(frame.data(), kFrameBufferBytes, &stamp, &type, &isAudio);
            if (n == 0) break;
            if (n < 0) return Failed(AviExportResult::ReadFailed, frames.SystemError());
            if (isAudio) {
                if (!withAudio_) continue;
                if (WriteAudio(frame.data(), DWORD(n)) != 0)
                    return Failed(AviExportResult::WriteFailed, errno);
                ++progress_.audioFrames;
            } else {
                if (AVI_write_frame(avi_, reinterpret_cast<const char*>(frame.data()), n,
                                    ZR_FileIsKeyFrame(type)) != 0)
                    return Failed(AviExportResult::WriteFailed, errno);
                ++progress_.videoFrames;
            }
            progress_.stampMs = stamp;
            progress_.elapsedMs = stamp - frames.FirstStamp();
            if (options_.progress) options_.progress(progress_);
        }
        return AviExportResult::Done;
    }

    void SetWithAudio(bool withAudio) { withAudio_ = withAudio; }
    // The system's error of the failure Run returned.
    int SystemError() const { return systemError_; }

  private:
    AviExportResult Failed(AviExportResult result, int systemError) {
        systemError_ = systemError;
        return result;
    }

    int WriteAudio(const BYTE* data, DWORD length) {
        // A raw frame is copied whole: the output grows to hold it. Only the bytes the
        // decoder gives are written, so the buffer is not cleared first.
        if (decoded_.size() < length) decoded_.resize(length);
        DWORD outLength = 0;
        if (ZR_FileDecodeAudio(recording_, data, length, decoded_.data(), DWORD(decoded_.size()),
                               &outLength) != 0)
            outLength = 0;  // a frame that does not decode is an empty chunk
        return AVI_write_audio(avi_, reinterpret_cast<const char*>(decoded_.data()),
                               long(outLength));
    }

    MediaFileHandle* recording_;
    avi_t* avi_;
    const AviExportOptions& options_;
    std::vector<BYTE> decoded_;
    bool withAudio_ = false;
    AviExportProgress progress_;
    int systemError_ = 0;
};

AviExportResult Failed(const AviExportOptions& options, AviExportResult result, int systemError) {
    if (options.systemError) *options.systemError = systemError;
    return result;
}

}  // namespace

std::uint64_t AviExportBytesNeeded(std::uint64_t recordingBytes, DWORD videoFrames,
                                   DWORD audioFrames, bool voiceCodedAudio) {
    const std::uint64_t frames = std::uint64_t{videoFrames} + audioFrames;
    std::uint64_t decodedSound = 0;
    if (voiceCodedAudio) decodedSound = std::uint64_t{audioFrames} * kVoiceMaxFrameSamples * 2;
    return recordingBytes + decodedSound + frames * kAviBytesPerFrame + kAviHeaderBytes;
}

AviExportResult ExportRecordingToAvi(const std::wstring& source, const std::wstring& target,
                                     const AviExportOptions& options) {
    if (options.systemError) *options.systemError = 0;
    if (IsSameFilePath(source, target)) return AviExportResult::SameFile;
    Recording recording(ZR_FileOpen(source.c_str(), options.base, kZrFileRead));
    if (!recording) return Failed(options, AviExportResult::SourceFailed, errno);
    MediaFileHandle* src = recording.get();
    RangeReader frames(src);
    const ExportResult begun = frames.Begin(options.fromMs, options.toMs);
    if (begun != ExportResult::Done) return Failed(options, begun, frames.SystemError());
    if (options.hasRoom) {
        std::uint64_t bytes = AviExportBytesNeeded(
            StoredRecordingBytes(source, options.base, options.recordingBytes),
            ZR_FileGetVideoFrameCount(src), ZR_FileGetAudioFrameCount(src), VoiceCoded(src));
        if (!options.hasRoom(bytes)) return AviExportResult::NoRoom;
    }

    const DWORD durationMs = ZR_FileGetDuration(src);
    const double fps = durationMs ? ZR_FileGetVideoFrameCount(src) * 1000.0 / durationMs
                                  : kFramesPerSecondWithoutDuration;
    avi_t* avi = AVI_open_output_file(target.c_str());
    if (!avi) return Failed(options, AviExportResult::TargetFailed, errno);
    // A recording of sound only gives an AVI of its sound alone: a declared video stream
    // without a single frame is one that readers refuse.
    const bool soundOnly = ZR_FileGetVideoFrameCount(src) == 0 && ZR_FileHasAudio(src);
    if (!soundOnly) AVI_set_video(avi, ZR_FileGetWidth(src), ZR_FileGetHeight(src), fps, "H264");
    AviExport exporter(src, avi, options);
    exporter.SetWithAudio(DeclareAudio(src, avi));
    AviExportResult result = exporter.Run(frames);

    const bool recordingClosed = ZR_FileClose(recording.release()) == 1;
    const bool aviClosed = AVI_close(avi) == 0;
    if (!aviClosed && result != AviExportResult::WriteFailed)
        return Failed(options, AviExportResult::WriteFailed, errno);
    if (!recordingClosed && result == AviExportResult::Done)
        return Failed(options, AviExportResult::ReadFailed, 0);
    return Failed(options, result, exporter.SystemError());
}
