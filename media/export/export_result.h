// The outcome of a writer of media/export that reads a recording.
#pragma once

enum class ExportResult {
    Done,            // every frame of the range written, recording and output closed
    NothingInRange,  // no frame of the recording lies in the range; no target created
    SameFile,        // the target is the source itself; nothing opened
    SourceFailed,    // the recording cannot be opened
    NoRoom,          // the room test refused the output's size; no target created
    TargetFailed,    // the output file cannot be created
    ReadFailed,      // a frame is damaged or cannot be read; the output holds the frames before it
    WriteFailed,     // a write or the close of the output failed
    Cancelled,       // the cancel test said stop; the output holds the frames before it
};
