#include "playback/context/play_channel.h"

#include <new>

#include "media/audio/equalizer.h"
#include "platform/heap_blocks.h"
#include "platform/user_prompts.h"
#include "shell/lang_text.h"

std::vector<PlayChannel*>& g_playChannels = *new std::vector<PlayChannel*>;

namespace {

// A call on a disk that answers takes far less; one this old waits on a disk that does not.
constexpr std::int64_t kDiskCallStuckUs = 200000;
// A stop already waiting leaves a worker whose call has lasted this long: more than a slow
// disk's call (a card or share that answers in a few hundred milliseconds) takes, so that a
// stop on such a disk still ends its workers, and less than a stop may take.
constexpr std::int64_t kDiskCallHangsUs = 500000;

// A disk call begun at `sinceUs` (steady clock; 0: none under way) has waited longer than
// `limitUs`.
bool CallStuck(std::int64_t sinceUs, std::chrono::steady_clock::time_point now,
               std::int64_t limitUs = kDiskCallStuckUs) {
    return sinceUs != 0 &&
           std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() -
                   sinceUs >
               limitUs;
}

// What the thread wrapper runs: the worker's routine, then the mark that this side of the
// run has ended. Holds the run block for as long as the thread runs.
struct WorkerLaunch {
    mypthread::ThreadRoutine routine;
    std::shared_ptr<PlayRun> run;
    bool video;
};

void* RunWorker(void* arg) {
    std::unique_ptr<WorkerLaunch> launch(static_cast<WorkerLaunch*>(arg));
    launch->routine(&launch->run->arg);
    (launch->video ? launch->run->videoAlive : launch->run->audioAlive) = false;
    return nullptr;
}

bool PaneVideoStopRequested(int window) {
    if (window < 0 || window >= static_cast<int>(g_playChannels.size())) return false;
    return g_playChannels[window]->VideoStopRequested();
}

PlayChannel* NewPlayChannel(int pane) {
    try {
        return new PlayChannel(pane);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

PlayChannel::PlayChannel(int paneNumber) : pane(paneNumber), run_(std::make_shared<PlayRun>()) {
    run_->arg.window = paneNumber;
    run_->arg.run = run_.get();
    run_->BindWake(wake);
    snapshot.BindWake(wake.get());
    for (WakingAtomic<int>* value : {&playState, &audioHold, &speedExponent})
        value->Bind(wake.get());
}

PlayChannel::~PlayChannel() {
    // Only a pane that never played is destroyed (start-up failure, tests).
    StopWorkers();
    FreeEq();
}

OsdTextSlots PlayChannel::CopyTexts() {
    std::lock_guard<std::mutex> hold(textLock);
    return texts;
}

void PlayChannel::HideTexts() {
    std::lock_guard<std::mutex> hold(textLock);
    for (OsdTextItem& item : texts) item.visible = false;
}

void PlayChannel::ClearTexts() {
    std::lock_guard<std::mutex> hold(textLock);
    for (OsdTextItem& item : texts) item.text.clear();
}

void PlayChannel::OfferSnapshot(const PicturePlanes& picture) {
    if (!snapshot.Wanted()) return;
    const int state = playState;
    if (state != kPlayPausedAfterStep && state != kPlayPaused) return;
    snapshot.Offer(picture, CopyTexts());
}

void PlayChannel::ReplaceEq(std::int32_t sampleRate) {
    std::lock_guard<std::mutex> hold(eqLock);
    EqFree(eq);
    eq = EqCreate(sampleRate);
    EqSetGainsFromDb(eq);
}

void PlayChannel::FreeEq() {
    std::lock_guard<std::mutex> hold(eqLock);
    EqFree(eq);
    eq = nullptr;
}

void PlayChannel::ApplyEqGains() {
    std::lock_guard<std::mutex> hold(eqLock);
    EqSetGainsFromDb(eq);
}

void ApplyEqGainsToAllPanes() {
    for (PlayChannel* channel : g_playChannels)
        if (channel) channel->ApplyEqGains();
}

std::shared_ptr<PlayRun> PlayChannel::CurrentRun() const {
    std::lock_guard<std::mutex> hold(runLock_);
    return run_;
}

void PlayChannel::RequestStop() {
    const std::shared_ptr<PlayRun> run = CurrentRun();
    run->videoStop = true;
    run->audioStop = true;
}

bool PlayChannel::VideoStopRequested() const {
    return CurrentRun()->videoStop;
}

bool PlayChannel::HasVideoWorker() const {
    std::lock_guard<std::mutex> hold(runLock_);
    return videoWorker_ != nullptr;
}

bool PlayChannel::HasAudioWorker() const {
    std::lock_guard<std::mutex> hold(runLock_);
    return audioWorker_ != nullptr;
}

bool PlayChannel::HasVideoHandle() {
    return CurrentRun()->videoStartSecond != 0;
}

bool PlayChannel::HasAudioHandle() {
    return CurrentRun()->audioStartSecond != 0;
}

bool PlayChannel::StopWorker(Side side, Deadline deadline) {
    std::unique_ptr<mypthread> worker;
    std::shared_ptr<PlayRun> run;
    {
        // The object leaves the pane before the wait: a stop or start run by a UI event
        // dispatched during the wait finds no worker here and the run not yet ended.
        std::lock_guard<std::mutex> hold(runLock_);
        worker = std::move(side == Side::Video ? videoWorker_ : audioWorker_);
        run = run_;
    }
    // A worker whose call has waited on the disk this long is not waited for: it is left to
    // end when the call returns (its run block lives until then). One whose call begins or
    // goes on while the stop waits is left once the call has plainly stopped answering.
    const std::atomic<std::int64_t>& diskCall =
        side == Side::Video ? run->videoDiskCallUs : run->audioDiskCallUs;
    const auto now = std::chrono::steady_clock::now();
    auto hangs = [&diskCall] {
        return CallStuck(diskCall, std::chrono::steady_clock::now(), kDiskCallHangsUs);
    };
    if (worker) worker->threadstop(CallStuck(diskCall, now) ? now : deadline, hangs);
    worker.reset();
    return side == Side::Video ? !run->videoAlive : !run->audioAlive;
}

bool PlayChannel::WaitsOnDisk() const {
    std::lock_guard<std::mutex> hold(runLock_);
    if (!run_) return false;
    // A worker a stop left (its object gone from the pane) still runs only while its disk call
    // waits, and the run ends when it returns.
    const auto now = std::chrono::steady_clock::now();
    return (run_->videoAlive && (!videoWorker_ || CallStuck(run_->videoDiskCallUs, now))) ||
           (run_->audioAlive && (!audioWorker_ || CallStuck(run_->audioDiskCallUs, now)));
}

bool PlayChannel::StopVideoWorker(Deadline deadline) {
    return StopWorker(Side::Video, deadline);
}

bool PlayChannel::StopAudioWorker(Deadline deadline) {
    return StopWorker(Side::Audio, deadline);
}

bool PlayChannel::StopWorkers(Deadline deadline) {
    RequestStop();
    const bool video = StopVideoWorker(deadline);
    const bool audio = StopAudioWorker(deadline);
    return video && audio;
}

bool PlayChannel::StartWorker(Side side, const std::shared_ptr<PlayRun>& run,
                              mypthread::ThreadRoutine routine) {
    if (!routine) return false;
    std::atomic<bool>& alive = side == Side::Video ? run->videoAlive : run->audioAlive;
    auto worker = std::make_unique<mypthread>();
    alive = true;
    auto* launch = new WorkerLaunch{routine, run, side == Side::Video};
    if (!worker->threadstart(&RunWorker, launch) || !worker->threadisrunning()) {
        delete launch;
        alive = false;
        return false;
    }
    std::lock_guard<std::mutex> hold(runLock_);
    (side == Side::Video ? videoWorker_ : audioWorker_) = std::move(worker);
    return true;
}

bool PlayChannel::StartWorkers(const PlayThreadArg& arg, mypthread::ThreadRoutine videoRoutine,
                               mypthread::ThreadRoutine audioRoutine, WorkerOrder order) {
    if (!StopWorkers() || !CurrentRun()->Ended()) return false;
    FreeEq();  // the audio worker makes a new one for its recording
    auto run = std::make_shared<PlayRun>();
    run->BindWake(wake);
    run->arg = arg;
    run->arg.window = pane;
    run->arg.run = run.get();
    {
        std::lock_guard<std::mutex> hold(runLock_);
        run_ = run;
    }
    const bool videoFirst = order == WorkerOrder::VideoFirst;
    StartWorker(videoFirst ? Side::Video : Side::Audio, run,
                videoFirst ? videoRoutine : audioRoutine);
    playState = kPlayPlaying;
    StartWorker(videoFirst ? Side::Audio : Side::Video, run,
                videoFirst ? audioRoutine : videoRoutine);
    return true;
}

bool CreatePlayChannels(PlayChannelFactory make) {
    if (g_playChannels.size() == kPaneCount) return true;
    if (!make) make = &NewPlayChannel;
    std::vector<PlayChannel*> made;
    for (int pane = 0; pane < kPaneCount; ++pane) {
        PlayChannel* channel = make(pane);
        if (!channel) {
            // Every user indexes panes 0 to 8: the program cannot go on with fewer.
            for (PlayChannel* c : made) delete c;
            platform::ShowMessageBox(nullptr, QStringLiteral("error"),
                                     GetLangText(QStringLiteral("MessagePrompt")),
                                     platform::PromptButtons::Ok, platform::PromptIcon::Error);
            return false;
        }
        made.push_back(channel);
    }
    g_playChannels = std::move(made);
    SetWindowStopQuery(&PaneVideoStopRequested);
    // What each play's workers free goes back to the system, so that playing again and
    // again does not grow the process.
    platform::KeepLargeBlocksMapped();
    return true;
}
