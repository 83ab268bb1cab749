// The player panel's names for starting and stopping panes, thin calls to the playback front
// door (playback/door/play_door.h), and the pane seek and password hooks.
#pragma once

#include "media/disk/recording_entry.h"
#include "platform/win_types.h"
#include "playback/door/play_door.h"

class CPlayBackDlg;

// A pane played by file on its own clock: PlayPane with the entry.
bool StartPanePlay(int pane, const RecordingEntry& entry, bool localFile,
                   CPlayBackDlg* panel = nullptr);

// StopPane, RequestStopPane.
bool StopPanePlay(int pane,
                  std::chrono::steady_clock::time_point deadline = mypthread::StopDeadline());
void RequestStopPanePlay(int pane);

// Asks pane n's workers to seek to `seconds` (since 1970): the seek target, and both seek
// requests of the running run. The position follows with the next picture.
void RequestPaneSeek(int pane, DWORD seconds);

// StopAllPanes.
bool StopAllPanePlay();

// Lets a refused video password stop all nine panes (shell's password prompt cannot reach
// them itself). Called once at start-up, after the play contexts are made; a later panel may
// install its own hooks instead.
void InstallPasswordRefusalStop();
