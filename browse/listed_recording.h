// The pages' test before a listed recording is played or locked: the recording at the row's
// path must still be the one the row names (a card swapped at the same mount point keeps
// the file names). The look at the disk (CheckListedRecording) may wait on a disk that hangs,
// so the pages run it on a worker; what the user is told of it is the UI thread's.
#pragma once

#include "media/disk/recording_entry.h"

class QWidget;

// What the look at the row's file found.
enum class ListedRecording {
    There,    // as listed, or there but unreadable (left to the job, which fails on it)
    Changed,  // another recording in its place: the disk at its folder was changed
    Gone,     // its file is gone: the disk was removed
};

// Reads the disk; any thread.
ListedRecording CheckListedRecording(const RecordingEntry& entry);

// True for There. Otherwise the user is told, owned by `owner`, and the answer is false.
// UI thread.
bool TellListedRecording(QWidget* owner, const RecordingEntry& entry, ListedRecording found);

// Both in turn, on the UI thread: for a page whose recordings are on no disk that may hang.
bool ConfirmListedRecording(QWidget* owner, const RecordingEntry& entry);
