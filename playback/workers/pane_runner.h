// Starting and stopping the play of a pane, for the player panel and the main dialog's close.
// All of it runs on the UI thread: the waits for the workers keep its events flowing, so a
// worker's pending send is served meanwhile.
//
// Starting pane n: both stop flags of its run, both workers deleted (each deletion waits for
// its thread), and only when both have ended: pane n's sound is heard and every other pane's
// held (the hold is set here, before the workers start, so that after several quick starts
// exactly the last pane is heard), the recording goes into the pane's video entry, the
// equalizer state is freed and the new run starts, video worker first, at play state 4 and
// normal speed. The password state
// is the caller's: a new play by the user clears it (ClearVideoPasswordState).
#pragma once

#include "media/disk/recording_entry.h"

class CPlayBackDlg;

// False, with nothing started, for a pane outside 0..8, before the play contexts exist, or
// while a former worker of the pane still runs (its stop timed out).
bool StartPanePlay(int pane, const RecordingEntry& entry, bool localFile,
                   CPlayBackDlg* panel = nullptr);

// Stops pane n: both stop flags, both workers deleted; play state 3, position and duration 0,
// the sound held, normal speed. True when both workers have ended.
bool StopPanePlay(int pane);

// Asks pane n's workers to seek to `seconds` (since 1970): the seek target, and both seek
// requests of the running run. The position follows with the next picture.
void RequestPaneSeek(int pane, DWORD seconds);

// Sets the stop flags of all nine panes, so that they end together; no wait.
void RequestStopAllPanes();
// Stops all nine panes (their flags first, then each pane in turn). True when all ended.
bool StopAllPanePlay();

// Lets a refused video password stop all nine panes (shell's password prompt cannot reach
// them itself). Called once at start-up, after the play contexts are made; a later panel may
// install its own hooks instead.
void InstallPasswordRefusalStop();
