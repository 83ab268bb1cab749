// Writes one recording out of its recorder file into a back-up or export target: as a
// recording file (the recording's byte range, streamed in chunks, with its channel byte set)
// or as an AVI file (media/export/avi_export.h). The output goes through OutputFile
// (media/export/output_files.h): renamed over the target only when complete and on the disk,
// so a failure never leaves a partial file and never destroys an earlier good copy. Runs on
// any thread, touches no widget.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "browse/backup/backup_names.h"
#include "media/disk/recording_entry.h"
#include "media/export/output_files.h"
#include "media/export/range_copy.h"

enum class BackupResult {
    Done,
    SameFile,        // the target is the recording file itself
    SourceFailed,    // the recording file cannot be opened or read as a recording
    RangeFailed,     // the index's offset and size do not lie inside the recording file
    OtherRecording,  // the recording file holds another recording there (the disk changed)
    ReadFailed,      // the recording file ended early
    NoRoom,          // the target folder has too little free space
    TargetFailed,    // the output cannot be created or put in place
    TargetNotFile,   // the target is a device, a fifo or a socket: nothing is written
    WriteFailed,     // a write or the close of the output failed
    Cancelled,
    NothingInRange,  // a trimmed part: no frame of the recording lies in its range
};

struct BackupHooks {
    std::function<bool()> cancelled;  // asked between chunks and between AVI frames
    // Bytes copied so far of a recording file (an export's bar counts them).
    std::function<void(std::uint64_t copied)> bytesCopied;
    // Frames written so far of an AVI.
    std::function<void(std::uint32_t written)> framesWritten;
    // Recorder ms written so far of a trimmed part, from its first frame.
    std::function<void(std::uint32_t ms)> elapsedMs;
    // Where a failure leaves the system's error of the call that failed (0 when it set none).
    int* systemError = nullptr;
    // The job removed the target folders' stale temporaries when it started, so that each of
    // its thousands of outputs does not list the folder again.
    bool staleRemoved = false;
};

BackupResult BackupRecording(const RecordingEntry& entry, const std::string& target,
                             BackupFormat format, const BackupHooks& hooks = {});

// A trimmed part of the entry's recording: its frames in [fromMs, toMs] of recorder time
// (media/export/range_reader.h), as a recording file or an AVI, under a temporary name
// renamed over the target only when complete. `hooks.elapsedMs` follows the part.
BackupResult BackupRecordingRange(const RecordingEntry& entry, const std::string& target,
                                  BackupFormat format, std::uint64_t fromMs, std::uint64_t toMs,
                                  const BackupHooks& hooks = {});

// Video + audio frames of the entry's recording; 0 when it does not open.
std::uint32_t CountRecordingFrames(const RecordingEntry& entry);
