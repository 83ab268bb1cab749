/*
 * Keeps a long job's own state and the program-wide names in step. The worker and the dialog share
 * one state through a shared_ptr; a change goes to the job's own fields first and is then offered
 * to ShowIfCurrent, which copies it to the program-wide names only while that job is still the one
 * StartJob last installed. The worker reports through Advance and Finish, and the dialog answers
 * with the pause and cancel flags.
 */
#include "shell/progress/job_state.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ui_dispatch.h"

std::atomic<std::int64_t> g_progressValue{0};
std::atomic<bool> g_jobPaused{false};
std::atomic<bool> g_jobAbort{false};
shell::JobCancelFlags g_jobCancel;
platform::SyncEvent g_backupDoneEvent{false, false};

std::atomic<int> g_picExportTotal{0};
std::atomic<int> g_picExportDone{0};
std::atomic<int> g_picExportNewRange{0};

namespace shell {

namespace {

constexpr auto kPauseStep = std::chrono::milliseconds(10);
constexpr unsigned kEndWaitSliceMs = 10;

// The job the program-wide names show; guarded so that a job start and a former job's
// worker never interleave their writes to them.
std::mutex g_currentLock;
const JobState* g_currentJob = nullptr;

void SetEscapeRequests(JobCancelFlags& flags) {
    flags.export_ = true;
    flags.selection = true;
    flags.byTime = true;
    flags.cut = true;
}

}  // namespace

bool JobCancelFlags::Any() const {
    return export_ || exportWatch || selection || byTime || cut;
}

void JobCancelFlags::Clear() {
    export_ = false;
    exportWatch = false;
    selection = false;
    byTime = false;
    cut = false;
}

JobState::JobState(std::int64_t total) : m_total(total) {}

// The pointer is compared but not followed. Clearing it keeps a later state that happens to get
// the same address from passing for the current job.
JobState::~JobState() {
    std::lock_guard<std::mutex> hold(g_currentLock);
    if (g_currentJob == this) g_currentJob = nullptr;
}

// change runs with g_currentLock held, and std::mutex is not recursive, so it must not call
// anything that takes that lock again.
template <typename Change>
void JobState::ShowIfCurrent(Change change) const {
    std::lock_guard<std::mutex> hold(g_currentLock);
    if (g_currentJob == this) change();
}

void JobState::Advance(std::int64_t amount) {
    const std::int64_t value = m_progress.fetch_add(amount) + amount;
    ShowIfCurrent([value] { g_progressValue = value; });
}

void JobState::SetProgress(std::int64_t value) {
    m_progress = value;
    ShowIfCurrent([value] { g_progressValue = value; });
}

// A stop request ends the wait even while the pause is still set, which is how CancelFromClose
// frees a worker held by the close question.
bool JobState::WaitWhilePaused() {
    while (m_paused && !StopRequested()) std::this_thread::sleep_for(kPauseStep);
    return !StopRequested();
}

void JobState::Finish(JobOutcome outcome) {
    if (outcome == JobOutcome::Running) return;
    JobOutcome running = JobOutcome::Running;
    // The exchange succeeds only from Running: after Cancelled, a later Done changes neither the
    // outcome nor the events.
    if (!m_outcome.compare_exchange_strong(running, outcome)) return;
    ShowIfCurrent([outcome] {
        if (outcome == JobOutcome::Aborted) g_jobAbort = true;
        g_backupDoneEvent.Set();
    });
    m_ended.Set();
}

void JobState::SetPaused(bool paused) {
    m_paused = paused;
    ShowIfCurrent([paused] { g_jobPaused = paused; });
}

void JobState::CancelFromEscape() {
    SetEscapeRequests(m_cancel);
    ShowIfCurrent([] { SetEscapeRequests(g_jobCancel); });
}

void JobState::CancelFromClose() {
    m_cancel.exportWatch = true;
    ShowIfCurrent([] { g_jobCancel.exportWatch = true; });
    CancelFromEscape();
}

void JobState::ResumeAfterClose() {
    m_cancel.export_ = false;
    m_cancel.exportWatch = false;
    ShowIfCurrent([] {
        g_jobCancel.export_ = false;
        g_jobCancel.exportWatch = false;
    });
    SetPaused(false);
}

bool JobState::WaitForEnd(int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Waiting in short slices lets pending UI events run between them, so a caller on the UI
        // thread must expect its own handlers to be entered during this call.
        if (m_ended.Wait(kEndWaitSliceMs)) return true;
        platform::DispatchPendingUiEvents();
        if (std::chrono::steady_clock::now() >= deadline) return HasEnded();
    }
}

std::shared_ptr<JobState> StartJob(std::int64_t total) {
    auto job = std::make_shared<JobState>(total);
    std::lock_guard<std::mutex> hold(g_currentLock);
    // The switch and the resets share one hold of the lock: a former worker's write either lands
    // before them and is wiped, or comes later and is dropped.
    g_currentJob = job.get();
    g_progressValue = 0;
    g_jobPaused = false;
    g_jobAbort = false;
    g_jobCancel.Clear();
    g_backupDoneEvent.Reset();
    return job;
}

bool StartJobWorker(const std::shared_ptr<JobState>& job,
                    std::function<JobOutcome(JobState&)> work) {
    try {
        std::thread([job, work = std::move(work)]() mutable {
            JobOutcome outcome = work(*job);
            work = nullptr;  // its captures go before the job counts as ended
            job->Finish(outcome == JobOutcome::Running ? JobOutcome::Failed : outcome);
        }).detach();
    } catch (const std::system_error&) {
        job->Finish(JobOutcome::Failed);
        return false;
    }
    return true;
}

}  // namespace shell
