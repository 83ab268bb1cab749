// The conversion of one recording file into an AVI file (H.264 frames copied, audio decoded
// to PCM). Runs on a worker thread: it touches no widget and reports through callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

enum class ConvertResult {
    Finished,       // every frame of the recording was converted
    SameFile,       // the target is the source itself
    SourceFailed,   // the recording cannot be opened
    NotARecording,  // the source opens but is no recording
    TargetFailed,   // the AVI file cannot be created
    TargetNotFile,  // the target is a folder or a device, not a file
    TargetBusy,     // another conversion writes the same target now
    WriteFailed,    // writing the AVI file failed; the target is as it was
    ReadFailed,     // the recording could not be read whole; the AVI holds what came before
    Stopped,        // stopped on request; the target is as it was
};

// How far a conversion came: the pictures written and the time the last one lies after the
// first; and the system's error of a failure (0 when the system gave none).
struct ConvertReach {
    std::uint32_t videoFrames = 0;
    std::uint32_t audioFrames = 0;
    std::uint32_t elapsedMs = 0;
    int systemError = 0;
};

// Converts `source` into `target`; `progress` gets 0 to 100 as frames are read. The AVI is
// written under a hidden name beside the target and takes the target's place only when it
// is whole: when every frame was converted, or when the recording could not be read to its
// end (an AVI of what was read). A failed write or a stop leaves the target as it was.
// Hidden names that conversions killed earlier left in the target's folder are removed.
// `reach` (may be null) gets how far it came.
ConvertResult ConvertRecordingToAvi(const std::wstring& source, const std::wstring& target,
                                    const std::function<void(int percent)>& progress,
                                    const std::atomic<bool>& stop, ConvertReach* reach = nullptr);

// What a target is refused for before a conversion starts (a folder, a device, a file
// another conversion is writing); Finished when it may be written.
ConvertResult CheckConvertTarget(const std::wstring& target, int* systemError);
