// The conversion of one recording file into an AVI file (H.264 frames copied, audio decoded
// to PCM). Runs on a worker thread: it touches no widget and reports through callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

enum class ConvertResult {
    Finished,      // every frame of the recording was converted
    SameFile,      // the target is the source itself
    SourceFailed,  // the recording cannot be opened
    TargetFailed,  // the AVI file cannot be created
    WriteFailed,   // writing the AVI file failed
    ReadFailed,    // the recording could not be read whole; the AVI holds what came before
    Stopped,       // stopped on request; the AVI was finished as far as it was written
};

// How far a conversion came: the pictures written and the time the last one lies after the
// first.
struct ConvertReach {
    std::uint32_t videoFrames = 0;
    std::uint32_t elapsedMs = 0;
};

// Converts `source` into `target`; `progress` gets 0 to 100 as frames are read. `stop` ends
// the conversion early with a finished, playable AVI. `reach` (may be null) gets how far it
// came.
ConvertResult ConvertRecordingToAvi(const std::wstring& source, const std::wstring& target,
                                    const std::function<void(int percent)>& progress,
                                    const std::atomic<bool>& stop, ConvertReach* reach = nullptr);
