/*
 * Passes the panel's start and stop calls on to the play door, and turns a seek into a target plus
 * one request for each of the run's two workers.
 */
#include "playback/workers/pane_runner.h"

#include "playback/context/play_channel.h"
#include "shell/dialogs/video_password_state.h"

bool StartPanePlay(int pane, const RecordingEntry& entry, bool localFile, CPlayBackDlg* panel) {
    PaneStart start;
    start.entry = entry;
    start.localFile = localFile;
    start.panel = panel;
    return PlayPane(pane, start);
}

bool StopPanePlay(int pane, std::chrono::steady_clock::time_point deadline) {
    return StopPane(pane, deadline);
}

void RequestStopPanePlay(int pane) {
    RequestStopPane(pane);
}

void RequestPaneSeek(int pane, DWORD seconds) {
    if (pane < 0 || pane >= static_cast<int>(g_playChannels.size())) return;
    PlayChannel& channel = *g_playChannels[pane];
    // The target goes in before the requests are raised, or a worker could answer its request with
    // the previous target.
    channel.seekTarget = seconds;
    const std::shared_ptr<PlayRun> run = channel.CurrentRun();
    run->videoSeekRequest = true;
    run->audioSeekRequest = true;
}

bool StopAllPanePlay() {
    return StopAllPanes();
}

void InstallPasswordRefusalStop() {
    PasswordRefusalHooks hooks;
    hooks.requestStop = &RequestStopAllPanes;
    // The lambda drops the result of StopAllPanes, so the hook's caller does not learn it.
    hooks.stopAndWait = [] { StopAllPanes(); };
    SetPasswordRefusalHooks(hooks);
}
