/*
 * Starts, stops and queries playback by pane number on top of the play channels. A start ends the
 * pane's former run, resets the pane's shared state and hands the recording to new workers. A stop
 * raises the stop flags, waits up to a deadline and puts the pane back to its idle values. Neither
 * reports success while a worker of the former run is still running.
 */
#include "playback/door/play_door.h"

#include <QWidget>  // video_grid.h needs the complete type

#include "platform/heap_blocks.h"
#include "platform/surface/video_pane.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/panel/time_play_link.h"
#include "playback/workers/audio_play_thread.h"
#include "playback/workers/group_timeline.h"
#include "playback/workers/video_play_thread.h"

namespace {

// Until CreatePlayChannels has filled the vector, every pane number is refused.
bool ValidPane(int pane) {
    return pane >= 0 && pane < kPaneCount && static_cast<int>(g_playChannels.size()) == kPaneCount;
}

}  // namespace

bool PlayPane(int pane, const PaneStart& start) {
    if (!ValidPane(pane)) return false;
    PlayChannel& channel = *g_playChannels[pane];
    // StartWorkers checks this again; checking before the writes below leaves the old entry, speed
    // and hold in place when a start is refused.
    if (!channel.StopWorkers() || !channel.CurrentRun()->Ended()) return false;
    // Until the new recording is open, the pane shows nothing of the one before.
    channel.position = 0;
    channel.duration = 0;
    if (start.group) {
        channel.audioHold = start.heard ? 0 : 1;
        channel.speedExponent = start.group->Get().exponent;
    } else {
        channel.textsShown = true;
        // Starting pane 2 sets its hold to 0 and the other eight to 1; rewriting an unchanged hold
        // wakes no worker.
        for (PlayChannel* other : g_playChannels) other->audioHold = other == &channel ? 0 : 1;
        channel.speedExponent = 0;
    }
    {
        std::lock_guard<std::mutex> hold(channel.entryLock);
        channel.videoEntry = start.entry;
    }
    PlayThreadArg arg;
    arg.panel = start.panel;
    arg.localFile = start.localFile;
    arg.entry = start.entry;
    arg.surface = g_videoGrid.GetPaneHwnd(pane);
    arg.group = start.group;
    return channel.StartWorkers(arg, &VideoPlayThread, &AudioPlayThread);
}

void OfferNextRecording(int pane, std::uint32_t after, const RecordingEntry& next) {
    if (!ValidPane(pane)) return;
    g_playChannels[pane]->CurrentRun()->OfferNext(after, next);
}

bool StopPane(int pane, std::chrono::steady_clock::time_point deadline) {
    if (!ValidPane(pane)) return false;
    PlayChannel& channel = *g_playChannels[pane];
    // Asked before the stop, which takes the worker objects out of the channel.
    const bool hadWorkers = channel.HasVideoWorker() || channel.HasAudioWorker();
    const bool ended = channel.StopWorkers(deadline);
    // The last pane stopped: what the plays freed goes back to the system.
    if (hadWorkers && ended && !AnyPanePlaying()) platform::GiveBackFreedHeap();
    // Written even if a worker outlived the wait; PlayPane then refuses the pane until that run
    // has ended.
    channel.playState = kPlayStopped;
    channel.position = 0;
    channel.duration = 0;
    channel.audioHold = 1;
    channel.speedExponent = 0;
    return ended;
}

void RequestStopPane(int pane) {
    if (ValidPane(pane)) g_playChannels[pane]->RequestStop();
}

void RequestStopAllPanes() {
    for (PlayChannel* channel : g_playChannels) channel->RequestStop();
}

bool StopAllPanes() {
    StopTimePlay();
    // All flags go up before the first wait, so the workers wind down together and share one
    // deadline.
    RequestStopAllPanes();
    const auto deadline = mypthread::StopDeadline();
    bool ended = true;
    // StopPane stands left of && so that one failure does not skip the remaining panes.
    for (int pane = 0; pane < static_cast<int>(g_playChannels.size()); ++pane)
        ended = StopPane(pane, deadline) && ended;
    for (PlayChannel* channel : g_playChannels) {
        // A worker that outlived its wait may still feed the audio output: it stays then.
        if (channel->playerCreated && channel->CurrentRun()->Ended()) {
            channel->audioPlayer.ReleaseAll();
            channel->playerCreated = false;
        }
    }
    return ended;
}

void ClearPanePictures() {
    for (int pane = 0; pane < CVideoGridDlg::kPaneCount; ++pane)
        if (auto* surface = qobject_cast<platform::VideoPane*>(g_videoGrid.GetPaneHwnd(pane)))
            surface->ClearPicture();
}

bool PanePlaying(int pane) {
    if (!ValidPane(pane)) return false;
    PlayChannel& channel = *g_playChannels[pane];
    // Both are needed: a worker that ended by itself keeps its object, and one left in a disk call
    // stays alive without it.
    return channel.HasVideoWorker() && channel.CurrentRun()->videoAlive;
}

bool PaneWaitsOnDisk(int pane) {
    return ValidPane(pane) && g_playChannels[pane]->WaitsOnDisk();
}

bool AnyPanePlaying() {
    for (int pane = 0; pane < kPaneCount; ++pane)
        if (PanePlaying(pane)) return true;
    return false;
}
