#include "playback/workers/pane_runner.h"

#include "playback/context/play_channel.h"
#include "playback/workers/audio_play_thread.h"
#include "playback/workers/video_play_thread.h"
#include "shell/dialogs/video_password_state.h"

namespace {

bool ValidPane(int pane) {
    return pane >= 0 && pane < kPaneCount && static_cast<int>(g_playChannels.size()) == kPaneCount;
}

}  // namespace

bool StartPanePlay(int pane, const RecordingEntry& entry, bool localFile, CPlayBackDlg* panel) {
    if (!ValidPane(pane)) return false;
    PlayChannel& channel = *g_playChannels[pane];
    if (!channel.StopWorkers() || !channel.CurrentRun()->Ended()) return false;
    // Only the pane started last is heard.
    for (PlayChannel* other : g_playChannels) other->audioHold = other == &channel ? 0 : 1;
    {
        std::lock_guard<std::mutex> hold(channel.entryLock);
        channel.videoEntry = entry;
    }
    channel.speedExponent = 0;
    PlayThreadArg arg;
    arg.panel = panel;
    arg.localFile = localFile;
    return channel.StartWorkers(arg, &VideoPlayThread, &AudioPlayThread);
}

bool StopPanePlay(int pane) {
    if (!ValidPane(pane)) return false;
    PlayChannel& channel = *g_playChannels[pane];
    const bool ended = channel.StopWorkers();
    channel.playState = kPlayStopped;
    channel.position = 0;
    channel.duration = 0;
    channel.audioHold = 1;
    channel.speedExponent = 0;
    return ended;
}

void RequestPaneSeek(int pane, DWORD seconds) {
    if (!ValidPane(pane)) return;
    PlayChannel& channel = *g_playChannels[pane];
    channel.seekTarget = seconds;
    const std::shared_ptr<PlayRun> run = channel.CurrentRun();
    run->videoSeekRequest = true;
    run->audioSeekRequest = true;
}

void RequestStopAllPanes() {
    for (PlayChannel* channel : g_playChannels) channel->RequestStop();
}

bool StopAllPanePlay() {
    RequestStopAllPanes();
    bool ended = true;
    for (int pane = 0; pane < static_cast<int>(g_playChannels.size()); ++pane)
        ended = StopPanePlay(pane) && ended;
    return ended;
}

void InstallPasswordRefusalStop() {
    PasswordRefusalHooks hooks;
    hooks.requestStop = &RequestStopAllPanes;
    hooks.stopAndWait = [] { StopAllPanePlay(); };
    SetPasswordRefusalHooks(hooks);
}
