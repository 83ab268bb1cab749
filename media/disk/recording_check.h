// Whether the file at a listed recording's path still holds that recording: a card swapped
// for another at the same mount point keeps the file names (zeb00000.qbv, ...) but not what
// they hold. The container's header at the entry's offset must carry the entry's start time.
// Its channel field is not compared: a recorder need not fill it (the back-ups stamp it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/disk/recording_entry.h"

enum class RecordingAtPath {
    Same,         // the header names the entry's recording
    Other,        // the header of another recording (another start time)
    NoRecording,  // no recording header there, or the file cannot be opened or read
};

// Bytes of the container header that name a recording (tag to channel field).
constexpr std::size_t kRecordingHeaderBytes = 68;

// Compares a container header (`size` bytes read at the recording's base) with the entry.
// An entry that names no start time (a file the user opened himself) has nothing to compare
// and is always Same.
RecordingAtPath CompareRecordingHeader(const std::uint8_t* header, std::size_t size,
                                       const RecordingEntry& entry);

// Reads the header at the entry's offset in its file and compares it.
RecordingAtPath CheckRecordingAtPath(const RecordingEntry& entry);

// The folder of the entry's file, as the disk is named in messages.
std::string DiskOfRecording(const RecordingEntry& entry);
