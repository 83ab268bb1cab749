// The play context of one video window (pane): what the page that starts playback, the
// pane's video and audio workers, the grid and the dialogs share. Nine of them exist for the
// whole life of the program, one per pane of the video grid, in g_playChannels.
//
// Lock rules: every call on the video handle is made inside videoLock, on the audio handle
// inside audioLock, on the renderer inside renderLock; no thread holds two of these at once.
// The leaf locks (entryLock, textLock, eqLock, snapshotLock, the worker lock) are taken alone or
// inside one of them and never take another lock. Flags, states and clocks are atomics, polled
// without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/audio/netdvr_audio_player.h"
#include "media/core/mypthread.h"
#include "media/disk/recording_entry.h"
#include "media/stream/key_frame_index.h"
#include "media/stream/sei_private_data.h"
#include "media/video/ddraw_render.h"
#include "playback/context/osd_text_item.h"
#include "playback/context/pane_snapshot.h"
#include "playback/context/pane_wake.h"

struct EqState;
struct MediaFileHandle;
class CPlayBackDlg;
class GroupTimeline;
struct PlayRun;

constexpr int kPaneCount = 9;

// Values of a pane's play state.
enum PlayStateValue : int {
    kPlayStep = 0,             // show exactly one more frame
    kPlayPausedAfterStep = 1,  // paused after a step, or paused for a snapshot
    kPlayPaused = 2,
    kPlayStopped = 3,
    kPlayPlaying = 4,
};

// The pane plays at 2 to the power of its speed exponent.
constexpr int kMinSpeedExponent = -5;
constexpr int kMaxSpeedExponent = 5;

// What a pane's workers receive: element of one start, kept in that start's run block.
struct PlayThreadArg {
    CPlayBackDlg* panel = nullptr;
    int window = 0;
    // The recording was chosen in the player (open file, folder): played whatever the
    // panel's time window says.
    bool localFile = false;
    // The recording to play and the pane's window the renderer draws on, taken on the UI
    // thread by the start.
    RecordingEntry entry;
    HWND surface = nullptr;
    // Play by time: the group's clock the pane follows; null: the pane keeps its own.
    std::shared_ptr<GroupTimeline> group;
    // The run this start belongs to; filled by PlayChannel::StartWorkers.
    PlayRun* run = nullptr;
};

// One start of a pane's workers. Everything a worker's end sequence clears lives here, so a
// worker that outlives a timed-out stop only ever touches its own run, never the next one.
// The block lives as long as the pane points to it or one of its workers runs.
struct PlayRun {
    // The pane's wake, which every write of the flags below signals; shared, so that a worker
    // outliving its pane's run may still wait on it.
    std::shared_ptr<PaneWake> wake = std::make_shared<PaneWake>();
    WakingAtomic<bool> videoStop{false};  // asks the video worker to end
    WakingAtomic<bool> audioStop{false};  // asks the audio worker to end
    WakingAtomic<bool> videoSeekRequest{false};
    WakingAtomic<bool> audioSeekRequest{false};
    // Opened and closed by the worker that owns it; read and used inside the matching lock.
    MediaFileHandle* videoHandle = nullptr;  // under the pane's videoLock
    MediaFileHandle* audioHandle = nullptr;  // under the pane's audioLock
    // True from the start of a worker until its routine has returned.
    std::atomic<bool> videoAlive{false};
    std::atomic<bool> audioAlive{false};
    // What the UI reads of the open recordings, published by the worker that owns each handle
    // (the UI never takes a lock a worker holds across a read of the disk): the recording's
    // start in seconds since 1970, 0 while no handle is open.
    std::atomic<std::uint32_t> videoStartSecond{0};
    std::atomic<std::uint32_t> audioStartSecond{0};
    // Written by each worker around every call that may wait on the disk (open, seek, read):
    // the monotonic µs at which the call began, 0 outside one. A stop does not wait for a
    // worker that has been in one for long: the worker ends by itself when its call returns.
    std::atomic<std::int64_t> videoDiskCallUs{0};
    std::atomic<std::int64_t> audioDiskCallUs{0};
    PlayThreadArg arg;

    PlayRun() { BindWake(wake); }
    // Makes `to` this run's wake (the pane's).
    void BindWake(const std::shared_ptr<PaneWake>& to) {
        wake = to;
        for (WakingAtomic<bool>* flag :
             {&videoStop, &audioStop, &videoSeekRequest, &audioSeekRequest})
            flag->Bind(wake.get());
    }

    // Play by time: the channel's recording after the one this run plays, offered by the UI
    // thread while the run plays, so that both workers open it ahead and go on with it at its
    // moment. `after` is the start second of the recording it follows: a worker takes the
    // offer only while that one is its own.
    struct NextRecording {
        bool offered = false;
        std::uint32_t after = 0;
        RecordingEntry entry;
    };
    // The sound worker waiting at its recording's end is woken by the offer.
    void OfferNext(std::uint32_t after, const RecordingEntry& entry) {
        {
            std::lock_guard<std::mutex> hold(nextLock_);
            next_ = NextRecording{true, after, entry};
        }
        wake->Notify();
    }
    // The offer following the recording that started at `after`; false when there is none.
    bool TakeNext(std::uint32_t after, RecordingEntry* entry) const {
        std::lock_guard<std::mutex> hold(nextLock_);
        if (!next_.offered || next_.after != after) return false;
        *entry = next_.entry;
        return true;
    }

    // Neither worker of this run is still running.
    bool Ended() const { return !videoAlive && !audioAlive; }

  private:
    mutable std::mutex nextLock_;  // a leaf lock
    NextRecording next_;           // under nextLock_
};

class PlayChannel {
  public:
    explicit PlayChannel(int pane);
    ~PlayChannel();
    PlayChannel(const PlayChannel&) = delete;
    PlayChannel& operator=(const PlayChannel&) = delete;

    const int pane;
    // What the pane's workers wait on; play state, audibility and speed below signal it.
    const std::shared_ptr<PaneWake> wake = std::make_shared<PaneWake>();

    std::recursive_mutex videoLock;
    std::recursive_mutex audioLock;
    std::recursive_mutex renderLock;

    // The recording the pane plays, written by the UI thread before it starts the workers,
    // and in play by time by the running video worker when it goes on with the channel's next
    // recording; read under entryLock.
    std::mutex entryLock;
    RecordingEntry videoEntry;
    // The recording of the play-by-time audio copies.
    RecordingEntry audioEntry;

    std::atomic<bool> fileLoaded{false};  // a file chosen in the player can be restarted by Play
    WakingAtomic<int> playState{kPlayStopped};
    // 1 keeps the audio worker muted and waiting: only the selected pane is heard.
    WakingAtomic<int> audioHold{1};
    std::atomic<std::uint32_t> seekTarget{0};  // seconds since 1970
    std::atomic<std::uint32_t> position{0};    // ms: stamp of the last frame shown
    std::atomic<std::uint32_t> duration{0};    // ms
    WakingAtomic<int> speedExponent{0};        // kMinSpeedExponent..kMaxSpeedExponent

    CDDrawRender renderer;  // under renderLock
    CNetDvrAudioPlayer audioPlayer;
    std::atomic<bool> playerCreated{false};  // the audio player's graph was made
    // The volume (0..100) last applied to the audio player; -1 until one was, so that a
    // saved volume of 0 is applied too.
    std::atomic<int> lastVolume{-1};

    // Play by time.
    std::atomic<bool> paneBusy{false};
    std::atomic<bool> paneIdle{false};
    std::atomic<int> idleTicks{0};
    std::atomic<std::uint32_t> syncTick{0};    // ms tick of the last alignment check
    std::atomic<std::uint32_t> syncSecond{0};  // seconds into the recording of the last frame
    KeyFrameTable keyFrames;                   // owned by the running video worker copy

    // The picture the workers last reported.
    std::atomic<int> pictureWidth{0};
    std::atomic<int> pictureHeight{0};
    std::atomic<int> pictureSize{0};  // width x height x 3 / 2

    // Private-data items of the last frame read; owned by the running video worker.
    std::vector<SeiItem> seiItems;
    // ms: stamp of the last video frame read; the audio worker follows it.
    std::atomic<std::uint32_t> videoClock{0};
    // Pictures the video worker decoded but did not show, as they came too late.
    std::atomic<std::uint64_t> droppedPictures{0};

    // The on-screen texts, written by the video worker and read by the overlay.
    std::mutex textLock;
    OsdTextSlots texts;  // under textLock
    OsdTextSlots CopyTexts();
    // Empties every text (a video worker's end).
    void ClearTexts();
    // Play by time: whether the pane shows its texts, written by the driver on the UI thread
    // (the selected pane, or a pane playing alone), read by the pane's video worker, which
    // hides every text of each frame while it is false (HideTexts). By file always true.
    std::atomic<bool> textsShown{true};
    void HideTexts();

    // The latest picture of the pane, handed from the video worker to the UI on request.
    PaneSnapshotExchange snapshot;
    // Video worker, after the pacing of every picture it showed and after every redraw while
    // held: hands the picture with the pane's texts over when a snapshot is wanted and the pane
    // is paused (play state 1 or 2), so the picture handed over is the one that stays on
    // screen. Costs one atomic load otherwise.
    void OfferSnapshot(const PicturePlanes& picture);

    // Equalizer: the pointer is replaced by the audio worker and read by the equalizer dialog.
    // Null before the first audio start.
    std::mutex eqLock;
    EqState* eq = nullptr;  // under eqLock
    // Frees the state and makes a new one for the sample rate with the dialog's gains.
    void ReplaceEq(std::int32_t sampleRate);
    void FreeEq();
    // The dialog's current gains into the state, when there is one.
    void ApplyEqGains();

    // The current run. Never null: before the first start it is an empty, ended run.
    std::shared_ptr<PlayRun> CurrentRun() const;
    // Sets both stop flags of the current run.
    void RequestStop();
    bool VideoStopRequested() const;
    // True while a worker object is set; a worker that ended by itself keeps its object
    // until the next stop or start.
    bool HasVideoWorker() const;
    bool HasAudioWorker() const;
    // Under videoLock: the current run has an open video handle.
    bool HasVideoHandle();
    bool HasAudioHandle();

    // Deletes the worker object, waiting (with UI events flowing) for it to end, until
    // `deadline` at the latest. Does not set a stop flag. True when no worker of that side of
    // the current run is still running.
    using Deadline = std::chrono::steady_clock::time_point;
    bool StopVideoWorker(Deadline deadline = mypthread::StopDeadline());
    bool StopAudioWorker(Deadline deadline = mypthread::StopDeadline());
    // Both stop flags, then both workers deleted, the two waits ending at one deadline. True
    // when the run has ended.
    bool StopWorkers(Deadline deadline = mypthread::StopDeadline());
    // A worker of the current run still waits on a disk call that a stop does not wait for (a
    // disk that hangs), or was left by a stop in such a call and has not ended yet: a new run
    // cannot start until the call returns and the worker ends.
    bool WaitsOnDisk() const;

    enum class WorkerOrder { VideoFirst, AudioFirst };
    // Stops the former workers and starts a new run: the argument is copied into the run
    // block (window = this pane, run = the block) and the workers get its address. The play
    // state becomes 4 after the first worker started. A pane is restarted only after its
    // former workers have ended: false (nothing started) while one of them still runs.
    // A worker that cannot be started leaves its side without a worker object.
    bool StartWorkers(const PlayThreadArg& arg, mypthread::ThreadRoutine videoRoutine,
                      mypthread::ThreadRoutine audioRoutine,
                      WorkerOrder order = WorkerOrder::VideoFirst);

    // The position field's address, as WM_PLAY_POSITION carries it (identity only).
    std::uint32_t* PositionToken() { return reinterpret_cast<std::uint32_t*>(&position); }

  private:
    enum class Side { Video, Audio };
    bool StartWorker(Side side, const std::shared_ptr<PlayRun>& run,
                     mypthread::ThreadRoutine routine);
    bool StopWorker(Side side, Deadline deadline);

    mutable std::mutex runLock_;  // guards run_ and the two worker objects
    std::shared_ptr<PlayRun> run_;
    std::unique_ptr<mypthread> videoWorker_;
    std::unique_ptr<mypthread> audioWorker_;
};

// The nine play contexts, index = pane number, filled once at start-up and never freed (the
// vector itself is never destroyed either, so a worker that outlives the program's static
// objects still finds its pane).
extern std::vector<PlayChannel*>& g_playChannels;

// The equalizer dialog's live update: g_eqBands into the filter of every pane that has one,
// each inside its pane's eqLock.
void ApplyEqGainsToAllPanes();

// Makes the nine play contexts and installs the key-frame reader's stop query (pane -> that
// pane's video stop flag). Either all nine exist afterwards or none: on failure a message box
// "error" is shown and false returned, and start-up must end. A second call does nothing.
// `make` stands in for the allocation in tests.
using PlayChannelFactory = PlayChannel* (*)(int pane);
bool CreatePlayChannels(PlayChannelFactory make = nullptr);
