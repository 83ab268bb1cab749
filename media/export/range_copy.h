// The whole copy of one recording out of its recorder file: its byte range (offset and size
// of the index entry), streamed in chunks, with the container's channel byte set to the
// entry's channel. Runs on any thread, touches no widget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "media/disk/recording_entry.h"
#include "platform/disk_files.h"

enum class RangeCopyResult {
    Done,
    SourceFailed,    // the recording file cannot be opened or is no regular file
    RangeFailed,     // the index's offset and size do not lie inside the recording file
    OtherRecording,  // the file holds another recording there now (the disk was changed)
    ReadFailed,      // the recording file ended early
    NoRoom,          // the target folder has too little free space
    TargetFailed,    // the output cannot be created
    WriteFailed,     // a write or the close of the output failed
    Cancelled,
};

struct RangeCopyHooks {
    std::function<bool()> cancelled;  // asked between chunks
    std::function<void(std::uint64_t copied)> bytesCopied;
    // Where a failure leaves the system's error, taken at the call that failed (0: none, as
    // for a recording file that simply ends early).
    int* systemError = nullptr;
};

// Copy chunk of the recording-file output.
constexpr std::size_t kBackupChunkBytes = 1 << 20;
// Byte of the container that holds the low byte of its channel.
constexpr std::uint64_t kContainerChannelByte = 66;

// The recording file opened for reading at the entry's offset, when its byte range lies
// inside the file and its header names the entry's recording; else null with the fault
// (SourceFailed, RangeFailed, OtherRecording, ReadFailed) and, when asked for, the system's
// error of the call that failed (0 where the system gave none).
FilePtr OpenRecordingRange(const RecordingEntry& entry, RangeCopyResult* fault,
                           int* systemError = nullptr);

// Copies the entry's byte range into `temp`, which must not exist yet.
RangeCopyResult CopyRange(const RecordingEntry& entry, const std::string& temp,
                          const RangeCopyHooks& hooks = {});
