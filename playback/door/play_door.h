// The one way into playback, for the player panel, the search page, play by time and every
// later page: start a pane with a recording and a clock (by file the pane's own, by time the
// group's), stop one pane or all, ask whether any pane plays. The recording and the pane's
// surface travel in the workers' start argument. All of it runs on the UI thread: the waits
// for the workers keep its events flowing, so a worker's pending send is served meanwhile.
#pragma once

#include <chrono>
#include <memory>

#include "media/core/mypthread.h"
#include "media/disk/recording_entry.h"

class CPlayBackDlg;
class GroupTimeline;

struct PaneStart {
    RecordingEntry entry;
    // Chosen in the player (open file, folder): played whatever the panel's time window says.
    bool localFile = false;
    CPlayBackDlg* panel = nullptr;
    // Play by time: the group's clock; null plays by file on the pane's own clock.
    std::shared_ptr<GroupTimeline> group;
    // By time: this pane is the one heard (the selected pane). By file the pane started last
    // is always the one heard.
    bool heard = false;
};

// Starting pane n: both stop flags of its run, both workers deleted (each deletion waits for
// its thread), and only when both have ended the new run starts, video worker first, at play
// state 4. By file the pane is heard and every other pane held (the hold is set before the
// workers start, so that after several quick starts exactly the last pane is heard) and the
// speed is x 1; by time the pane takes the group's speed and is heard only when asked.
// False, with nothing started, for a pane outside 0..8, before the play contexts exist, or
// while a former worker of the pane still runs (its stop timed out).
bool PlayPane(int pane, const PaneStart& start);

// Play by time: offers pane n's running workers the channel's recording after the one that
// started at second `after` (see PlayRun::OfferNext). Nothing happens when the pane runs none.
void OfferNextRecording(int pane, std::uint32_t after, const RecordingEntry& next);

// Stops pane n: both stop flags, both workers deleted; play state 3, position and duration 0,
// the sound held, normal speed. True when both workers have ended. The wait ends at
// `deadline` at the latest.
bool StopPane(int pane, std::chrono::steady_clock::time_point deadline = mypthread::StopDeadline());

// Sets the stop flags of pane n, so that it ends beside others stopped after it; no wait.
void RequestStopPane(int pane);
// Sets the stop flags of all nine panes, so that they end together; no wait.
void RequestStopAllPanes();
// Stops play by time (through its link) and all nine panes, their flags first, then each
// pane in turn within one bounded wait, and releases the sound output of every pane whose workers
// ended. True when all ended.
bool StopAllPanes();

// Every pane 0..8 drops the picture it shows: a new play starts from empty panes, each showing
// only what the new play gives it.
void ClearPanePictures();

// A pane 0..8 has a running video worker (one that ended by itself does not count).
bool AnyPanePlaying();
bool PanePlaying(int pane);
// A worker of pane n's last run still waits on a disk call (a disk that hangs): the pane takes
// no new run until the call returns.
bool PaneWaitsOnDisk(int pane);
