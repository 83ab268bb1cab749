// The pages' test before a listed recording is played or locked: the recording at the row's
// path must still be the one the row names (a card swapped at the same mount point keeps
// the file names). Runs on the UI thread.
#pragma once

#include "media/disk/recording_entry.h"

class QWidget;

// True when the recording is there as listed. Otherwise the user is told, owned by `owner`:
// the disk at the recording's folder was changed (another recording in its place), or was
// removed (its file is gone); and the answer is false. A recording whose file is there but
// unreadable is left to the job, which fails on it as before.
bool ConfirmListedRecording(QWidget* owner, const RecordingEntry& entry);
