// The frames of a recording that a cut or export writes for a range of recorder time (ms
// since 1970, the recording's start time + a frame's stamp): from the key frame (type 3 or 5)
// at or before the range's begin (the first key frame when none is) to the last frame at or
// before its end, in the container's time order. Shared by the AVI export and the
// recording-file cut, so both write the same frames of a range, and so that neither copies a
// damaged frame: each is checked as it is read.
#pragma once

#include <cstdint>

#include "media/export/export_result.h"
#include "platform/win_types.h"

struct MediaFileHandle;

// Range ends meaning the recording's own first stored frame (whatever its type) and its last.
constexpr std::uint64_t kRangeFromFirstFrame = ~std::uint64_t{0};
constexpr std::uint64_t kRangeToEnd = ~std::uint64_t{0};

// Recorder time (ms) of a second since 1970.
constexpr std::uint64_t RecorderMs(DWORD seconds) {
    return std::uint64_t{seconds} * 1000;
}

class RangeReader {
  public:
    // `recording`: a reading handle, used from its current position on.
    explicit RangeReader(MediaFileHandle* recording) : recording_(recording) {}

    // Positions on the range's first frame: Done; NothingInRange when no frame of the
    // recording lies in [fromMs, toMs] (an inverted range included); ReadFailed, also when
    // the range's key frame may lie in segments the recording lists but cannot give.
    ExportResult Begin(std::uint64_t fromMs, std::uint64_t toMs);

    // The next frame of the range: its length; 0 after the range's last frame; -1 when a
    // frame cannot be read, also when the recording gives fewer frames than it holds, and when
    // it is damaged: its bytes lie outside its segment's frame data, it is of a kind the
    // recording does not declare, a sound frame is longer than the stream's bytes per frame,
    // or its stamp lies before the last of its kind, or, for a picture, before the range's
    // first frame; and after the last frame read when the recording lists segments it cannot
    // give and the range reaches past that frame. Sound before the range's first frame is
    // passed over.
    int Next(BYTE* buffer, DWORD capacity, DWORD* stamp, BYTE* frameType, BYTE* isAudio);

    // Stamp of the range's first frame (valid after Begin gave Ready and one Next).
    DWORD FirstStamp() const { return firstStamp_; }
    // After a failure of Begin or Next: the system's error of the read that failed, 0 when the
    // recording simply ended early or a frame is damaged.
    int SystemError() const { return systemError_; }

  private:
    bool Intact(int length, DWORD stamp, bool audio);

    MediaFileHandle* recording_;
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    DWORD audioFrameBytes_ = 0;
    DWORD lastStamp_[2] = {0, 0};  // of video and of sound frames
    bool seen_[2] = {false, false};
    std::uint64_t startMs_ = 0;
    std::uint64_t toMs_ = kRangeToEnd;
    std::uint64_t readsLeft_ = 0;
    DWORD firstStamp_ = 0;
    bool first_ = true;
    bool ended_ = false;
    int systemError_ = 0;
};
