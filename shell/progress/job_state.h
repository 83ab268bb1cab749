// The state of one long job (a cut, a back-up, an export, a disk clearing), shared by the
// worker that does it and the progress dialog that watches it.
//
// A starter makes a fresh state for each job and hands it to both sides:
//
//     auto job = shell::StartJob(total);                 // counter 0, no flags, Running
//     shell::StartJobWorker(job, [](shell::JobState& job) {
//         for (...) {
//             if (job.StopRequested()) return shell::JobOutcome::Cancelled;
//             ... one step ...
//             job.Advance(1);
//             if (!job.WaitWhilePaused()) return shell::JobOutcome::Cancelled;
//         }
//         return shell::JobOutcome::Done;               // or Failed, or Aborted
//     });
//     CProgressDlg dlg;                                  // on the UI thread
//     dlg.SetMode(1);
//     dlg.SetJob(job);
//     dlg.DoModal();
//
// or all of it in one call, RunProgressJob (progress_dlg.h). The worker's thread holds the
// state until the worker has ended, so a worker that outlives its dialog never writes into
// the next job's state. The dialog ends on the job's outcome, whatever the counter says.
//
// The program-wide names g_progressValue, g_jobPaused, g_jobAbort, g_jobCancel and
// g_backupDoneEvent show the current job (the one last started with StartJob) to code that
// polls them; they are written only through the job state, and a former job's worker no
// longer changes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/sync_event.h"

namespace shell {

// How a job ended. Aborted is a worker that gave up and whose user is told why by the
// worker or by its starter (a free-space refusal, a disk not cleared): the dialog ends
// without a message of its own.
enum class JobOutcome { Running, Done, Failed, Cancelled, Aborted };

// Cancel requests, one per kind of job, set by the progress dialog.
struct JobCancelFlags {
    std::atomic<bool> export_{false};  // export of one recording ("export" is a keyword)
    std::atomic<bool> exportWatch{false};
    std::atomic<bool> selection{false};  // back-up of the selected rows
    std::atomic<bool> byTime{false};     // back-up by time
    std::atomic<bool> cut{false};        // the player's cut and marked-range back-up

    bool Any() const;
    void Clear();
};

class JobState {
  public:
    explicit JobState(std::int64_t total);
    ~JobState();
    JobState(const JobState&) = delete;
    JobState& operator=(const JobState&) = delete;

    // The counter's value at which the job's work is complete; the dialog's bar shows
    // the counter against it.
    std::int64_t Total() const { return m_total; }
    std::int64_t Progress() const { return m_progress.load(); }
    JobOutcome Outcome() const { return m_outcome.load(); }
    bool HasEnded() const { return Outcome() != JobOutcome::Running; }

    // Worker side.
    void Advance(std::int64_t amount = 1);
    void SetProgress(std::int64_t value);
    bool StopRequested() const { return m_cancel.Any(); }
    const JobCancelFlags& CancelFlags() const { return m_cancel; }
    bool IsPaused() const { return m_paused.load(); }
    // While the dialog's close question is open: waits in 10 ms steps. True when the job
    // may go on, false when it has been told to stop.
    bool WaitWhilePaused();
    // The worker's last word. The first outcome other than Running counts; later ones are
    // ignored.
    void Finish(JobOutcome outcome);

    // Dialog side, as its close question and the Escape key need it.
    void SetPaused(bool paused);
    // Escape answered yes: every kind's request but the export's cancel watch.
    void CancelFromEscape();
    // A confirmed close: every request.
    void CancelFromClose();
    // Close answered no: the export's requests and the pause are taken back.
    void ResumeAfterClose();
    // Waits up to the time for Finish; on the UI thread its events keep flowing meanwhile.
    bool WaitForEnd(int milliseconds);

  private:
    template <typename Change>
    void ShowIfCurrent(Change change) const;

    const std::int64_t m_total;
    std::atomic<std::int64_t> m_progress{0};
    std::atomic<bool> m_paused{false};
    JobCancelFlags m_cancel;
    std::atomic<JobOutcome> m_outcome{JobOutcome::Running};
    platform::SyncEvent m_ended{true, false};
};

// A fresh state for a job of the total, made the current one (the program-wide names are
// reset to it).
std::shared_ptr<JobState> StartJob(std::int64_t total);

// Runs work on a new worker thread that holds the state until work has returned; work's
// result becomes the outcome (Running counts as Failed), after work and what it captured
// have gone. False, with the outcome Failed, when no thread could be made.
bool StartJobWorker(const std::shared_ptr<JobState>& job,
                    std::function<JobOutcome(JobState&)> work);

}  // namespace shell

// The current job as the program-wide names show it.
extern std::atomic<std::int64_t> g_progressValue;
extern std::atomic<bool> g_jobPaused;
extern std::atomic<bool> g_jobAbort;  // the current job ended Aborted
extern shell::JobCancelFlags g_jobCancel;
extern platform::SyncEvent g_backupDoneEvent;  // auto reset; set when the current job ends

// The picture export's counters, polled by CPicProgressDlg.
extern std::atomic<int> g_picExportTotal;
extern std::atomic<int> g_picExportDone;
extern std::atomic<int> g_picExportNewRange;  // a new upper bound for the bar, 0 for none
