#include "converter/convert_worker.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "media/container/fourcc.h"
#include "media/container/zr_file.h"
#include "platform/avi_writer.h"

namespace {

constexpr DWORD kFrameBufferBytes = 0x200000;
constexpr DWORD kDecodedAudioBytes = 1024;  // holds any voice frame's samples
constexpr double kFramesPerSecondWithoutDuration = 25.0;

bool SameFile(const std::wstring& a, const std::wstring& b) {
    std::error_code ec;
    namespace fs = std::filesystem;
    if (fs::equivalent(fs::path(a), fs::path(b), ec)) return true;
    fs::path ca = fs::weakly_canonical(fs::path(a), ec);
    if (ec) return false;
    fs::path cb = fs::weakly_canonical(fs::path(b), ec);
    return !ec && ca == cb;
}

struct HandleCloser {
    void operator()(MediaFileHandle* h) const { ZR_FileClose(h); }
};
using Recording = std::unique_ptr<MediaFileHandle, HandleCloser>;

// Declares the AVI's audio as the samples that will be written: 16 bits for voice-coded
// audio, the recording's own width for raw samples.
void DeclareAudio(MediaFileHandle* source, avi_t* avi) {
    if (!ZR_FileHasAudio(source)) {
        AVI_set_audio(avi, 0, 0, 0, 0, 0);
        return;
    }
    int bits = ZR_FileGetAudioFourcc(source) == kFourccGraw ? ZR_FileGetAudioBits(source) : 16;
    AVI_set_audio(avi, 1, static_cast<long>(ZR_FileGetAudioSampleRate(source)), bits, 1, 0);
}

int WriteAudioFrame(MediaFileHandle* source, avi_t* avi, const BYTE* frame, DWORD length,
                    std::vector<BYTE>& decoded) {
    // A raw frame is copied whole: the output grows to hold it.
    if (decoded.size() < length) decoded.resize(length);
    std::fill(decoded.begin(), decoded.end(), 0);
    DWORD outLength = 0;
    if (ZR_FileDecodeAudio(source, frame, length, decoded.data(), DWORD(decoded.size()),
                           &outLength) != 0)
        outLength = 0;  // written as an empty chunk
    return AVI_write_audio(avi, reinterpret_cast<const char*>(decoded.data()), long(outLength));
}

}  // namespace

ConvertResult ConvertRecordingToAvi(const std::wstring& source, const std::wstring& target,
                                    const std::function<void(int percent)>& progress,
                                    const std::atomic<bool>& stop) {
    if (SameFile(source, target)) return ConvertResult::SameFile;
    Recording recording(ZR_FileOpen(source.c_str(), 0, kZrFileRead));
    if (!recording) return ConvertResult::SourceFailed;
    MediaFileHandle* src = recording.get();
    DWORD durationMs = ZR_FileGetDuration(src);
    double fps = durationMs ? ZR_FileGetVideoFrameCount(src) * 1000.0 / durationMs
                            : kFramesPerSecondWithoutDuration;
    avi_t* avi = AVI_open_output_file(target.c_str());
    if (!avi) return ConvertResult::TargetFailed;
    AVI_set_video(avi, ZR_FileGetWidth(src), ZR_FileGetHeight(src), fps, "H264");
    DeclareAudio(src, avi);

    ZR_FileSeek(src, 0);
    const DWORD start = ZR_FileGetStartTime(src);
    const DWORD end = ZR_FileGetEndTime(src);
    std::vector<BYTE> frame(kFrameBufferBytes);
    std::vector<BYTE> decoded(kDecodedAudioBytes);
    bool writeFailed = false;
    bool stopped = false;
    if (start < end) {
        const float scale = 1.0f / float(end - start);
        bool first = true;
        DWORD firstStamp = 0;
        int lastPercent = -1;
        DWORD stamp = 0;
        do {
            if (stop) {
                stopped = true;
                break;
            }
            BYTE type = 0, isAudio = 0;
            int n = ZR_FileReadOneMediaFrame(src, frame.data(), kFrameBufferBytes, &stamp, &type,
                                             &isAudio);
            if (n <= 0) break;  // the end, or a read error: what was written stays
            int percent = int(float(stamp / 1000) * scale * 100);
            percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
            if (percent != lastPercent && progress) progress(percent);
            lastPercent = percent;
            if (first) {
                firstStamp = stamp;
                first = false;
            }
            stamp -= firstStamp;
            int rc = isAudio ? WriteAudioFrame(src, avi, frame.data(), DWORD(n), decoded)
                             : AVI_write_frame(avi, reinterpret_cast<const char*>(frame.data()), n,
                                               type >= 3);
            if (rc != 0) {
                writeFailed = true;
                break;
            }
        } while (start + stamp / 1000 < end);
    }
    recording.reset();
    if (AVI_close(avi) != 0) writeFailed = true;
    if (progress) progress(100);
    if (writeFailed) return ConvertResult::WriteFailed;
    return stopped ? ConvertResult::Stopped : ConvertResult::Finished;
}
