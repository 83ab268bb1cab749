/*
 * Checks the state that a long job shares between its worker thread and the dialog: progress,
 * pause, cancel flags and outcome. StartJob makes a job the current one, and the program-wide
 * names then mirror it, while a former job writes only to itself. The worker counts progress,
 * waits while paused and ends with an outcome; the dialog's requests set flags that the worker
 * sees through StopRequested and WaitWhilePaused.
 */
#include "shell/progress/job_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using shell::JobOutcome;
using shell::JobState;

// Gathers the five cancel flags and the pause so that one comparison covers a whole row of the
// table.
struct Flags {
    bool export_, exportWatch, selection, byTime, cut, paused;
    bool operator==(const Flags& o) const {
        return export_ == o.export_ && exportWatch == o.exportWatch && selection == o.selection &&
               byTime == o.byTime && cut == o.cut && paused == o.paused;
    }
};

Flags FlagsOf(const shell::JobCancelFlags& f, bool paused) {
    return {f.export_, f.exportWatch, f.selection, f.byTime, f.cut, paused};
}

TEST(JobState, StartResetsTheProgramWideNamesAndTheyFollowTheCurrentJob) {
    // Leaves progress, pause, cancel flags, abort and the done event all set, so that the checks
    // after the next StartJob can see each of them reset.
    auto former = shell::StartJob(10);
    former->Advance(4);
    former->SetPaused(true);
    former->CancelFromClose();
    former->Finish(JobOutcome::Aborted);
    EXPECT_EQ(g_progressValue.load(), 4);
    EXPECT_TRUE(g_jobAbort.load());
    EXPECT_TRUE(g_backupDoneEvent.IsSet());

    auto job = shell::StartJob(1000);
    EXPECT_EQ(job->Total(), 1000);
    EXPECT_EQ(g_progressValue.load(), 0);
    EXPECT_FALSE(g_jobPaused.load());
    EXPECT_FALSE(g_jobAbort.load());
    EXPECT_FALSE(g_jobCancel.Any());
    EXPECT_FALSE(g_backupDoneEvent.IsSet());
    EXPECT_FALSE(job->StopRequested());

    // The former job's late writes stay in its own state.
    former->SetProgress(9);
    former->SetPaused(false);
    EXPECT_EQ(former->Progress(), 9);
    EXPECT_EQ(g_progressValue.load(), 0);

    job->Advance(600);
    job->Advance(150);
    EXPECT_EQ(job->Progress(), 750);
    EXPECT_EQ(g_progressValue.load(), 750);
    // Advance adds, 600 + 150 = 750, while SetProgress replaces the value and may also move it
    // back.
    job->SetProgress(3);
    EXPECT_EQ(g_progressValue.load(), 3);
}

TEST(JobState, FirstOutcomeCounts) {
    auto job = shell::StartJob(5);
    // Running is no outcome: the job stays open, and the wait of 30 ms below runs out and gives
    // false.
    job->Finish(JobOutcome::Running);
    EXPECT_FALSE(job->HasEnded());
    EXPECT_FALSE(job->WaitForEnd(30));
    job->Finish(JobOutcome::Failed);
    job->Finish(JobOutcome::Done);
    EXPECT_EQ(job->Outcome(), JobOutcome::Failed);
    EXPECT_TRUE(job->WaitForEnd(0));
    EXPECT_FALSE(g_jobAbort.load());  // only a job that gave up sets it
}

TEST(JobState, DialogRequestsSetTheFlagsOfItsTable) {
    struct Case {
        const char* what;
        void (*act)(JobState&);
        Flags expected;
    };
    const std::vector<Case> cases = {
        {"Escape, yes",
         [](JobState& j) { j.CancelFromEscape(); },
         {true, false, true, true, true, false}},
        {"close, yes",
         [](JobState& j) {
             j.SetPaused(true);
             j.CancelFromClose();
         },
         {true, true, true, true, true, true}},
        {"close, no, after Escape yes",
         [](JobState& j) {
             // Escape sets all but exportWatch. Resuming takes back export_ and the pause only, so
             // selection, byTime and cut stay set and the job is still asked to stop.
             j.CancelFromEscape();
             j.SetPaused(true);
             j.ResumeAfterClose();
         },
         {false, false, true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = shell::StartJob(1);
        c.act(*job);
        EXPECT_EQ(FlagsOf(job->CancelFlags(), job->IsPaused()), c.expected);
        // The job is the current one, so the program-wide flags must match its own after each
        // request.
        EXPECT_EQ(FlagsOf(g_jobCancel, g_jobPaused), c.expected);
        EXPECT_TRUE(job->StopRequested());
    }
}

TEST(JobState, PausedWorkerWaitsUntilResumedOrStopped) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        JobState job(1);  // never the current job
        job.SetPaused(true);
        std::atomic<bool> waited{false};
        std::atomic<bool> goOn{false};
        std::thread worker([&] {
            goOn = job.WaitWhilePaused();
            waited = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the wait must hold that long
        EXPECT_FALSE(waited.load());
        if (stop)
            job.CancelFromClose();
        else
            job.ResumeAfterClose();
        worker.join();
        // The wait gives true when the job was resumed and false when it was stopped, which tells
        // the worker whether to go on.
        EXPECT_EQ(goOn.load(), !stop);
    }
}

TEST(JobState, WorkerHoldsTheStateAndReleasesItsCapturesBeforeItEnds) {
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<JobState> watch;
    {
        auto job = shell::StartJob(3);
        // A weak pointer, so the test itself does not keep the state alive; after this block only
        // the worker's hold is left.
        watch = job;
        ASSERT_TRUE(shell::StartJobWorker(job, [captured](JobState& state) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // outlives the scope
            state.Advance(3);
            return JobOutcome::Running;  // said nothing: not a success
        }));
    }
    auto job = watch.lock();
    ASSERT_TRUE(job);  // the worker keeps it alive
    ASSERT_TRUE(job->WaitForEnd(5000));
    EXPECT_EQ(job->Outcome(), JobOutcome::Failed);
    EXPECT_EQ(job->Progress(), 3);
    // Just the test's own pointer is left. The worker has to destroy its function, and the copy
    // captured in it, before it reports the end; otherwise this could still read 2.
    EXPECT_EQ(captured.use_count(), 1);
}

}  // namespace
