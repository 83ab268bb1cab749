/*
 * Runs the progress dialog as a user and a worker meet it: RunProgressJob blocks in the modal
 * dialog's event loop, so a test queues its key presses, clicks and checks with After() before
 * that call and compares the results once it returns. Meanwhile a TestJob counts on a worker
 * thread and, if held, goes on until the test sets its release flag. Message boxes go to the
 * fixture's responder, which records their texts and answers the cancel question through
 * onQuestion_. The language and the responder are program-wide, so the fixture sets them before
 * each test and resets them after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/user_prompts.h"
#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/progress/job_state.h"
#include "shell/progress/progress_dlg.h"
#include "shell/progress/skin_progress_ctrl.h"
#include "shell/settings.h"

namespace {

using shell::JobOutcome;
using shell::JobState;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kMiB = 1024 * 1024;

QString Text(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

// A job of the tests' own on a real worker: counts up to `reach`, then holds until released
// or told to stop, and ends with `outcome` (Cancelled when stopped, after `stubbornMs`).
// Counts the timer events an object gets: a dialog's ticks.
struct TickCounter : QObject {
    int ticks = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) ++ticks;
        // Lets the event through, since the dialog's own handling of its ticks is what the test
        // watches.
        return false;
    }
};

// The two flags are held by shared_ptr because a worker can outlive the dialog that started it;
// the closure's copies then still point at live flags. With the defaults the job counts nothing,
// does not hold and ends as Done at once.
struct TestJob {
    std::int64_t reach = 0;
    JobOutcome outcome = JobOutcome::Done;
    int stubbornMs = 0;
    // The worker then consults neither the pause nor the stop request, so only release ends it.
    bool ignoresStop = false;
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> returned = std::make_shared<std::atomic<bool>>(false);

    // Copies the plain fields at the time of the call, so they must be set first: a later change
    // of reach has no effect, while the two flags stay shared with the running worker.
    std::function<JobOutcome(JobState&)> Work() const {
        return [reach = reach, outcome = outcome, stubbornMs = stubbornMs,
                ignoresStop = ignoresStop, release = release, returned = returned](JobState& job) {
            // The floor of 1 keeps the loop moving: a reach of 5 gives 5 / 8 = 0, which would
            // never advance. The last step is cut to land on reach exactly: 55 goes up by 6 nine
            // times to 54, then by 1.
            const std::int64_t step = std::max<std::int64_t>(1, reach / 8);
            while (job.Progress() < reach) job.Advance(std::min(step, reach - job.Progress()));
            JobOutcome result = outcome;
            // A job that is already released skips this loop and never looks at a stop request, so
            // it ends with its own outcome.
            while (!*release) {
                if (!ignoresStop && (!job.WaitWhilePaused() || job.StopRequested())) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(stubbornMs));
                    result = JobOutcome::Cancelled;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            *returned = true;
            return result;
        };
    }
};

// Null when no modal widget is active or the active one is not a progress dialog. It can still
// find the dialog while the cancel question is open, because the responder answers without a
// window of its own.
CProgressDlg* OpenDialog() {
    return qobject_cast<CProgressDlg*>(QApplication::activeModalWidget());
}

// The delay counts from this call, not from the dialog's opening, and the step runs on the UI
// thread once an event loop turns. Steps that capture locals by reference need those locals to
// outlive them.
void After(int ms, std::function<void()> step) {
    QTimer::singleShot(ms, qApp, std::move(step));
}

// Records every message box; the cancel question is answered by `onQuestion`.
class ProgressDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_language = 1;
        platform::SetPromptResponder([this](const platform::PromptRequest& request) {
            messages_.push_back(request.text);
            platform::PromptReply reply;
            reply.answer = platform::kAnswerOk;
            if (request.text == Text("MessageCencelBackUp")) {
                EXPECT_EQ(request.buttons, platform::PromptButtons::YesNo);
                // Return or Escape on it keeps the job going.
                EXPECT_EQ(platform::DefaultAnswerOf(request), platform::kAnswerNo);
                EXPECT_EQ(platform::EscapeAnswerOf(request), platform::kAnswerNo);
                // Without a handler the answer is no, so an unexpected question leaves the job
                // running and shows up in messages_.
                reply.answer = onQuestion_ ? onQuestion_() : platform::kAnswerNo;
            }
            return reply;
        });
    }
    void TearDown() override {
        // The responder captures this fixture, so it has to go before the fixture is destroyed.
        platform::SetPromptResponder(nullptr);
        g_language = 0;
    }

    std::vector<QString> messages_;
    std::function<int()> onQuestion_;
};

TEST_F(ProgressDlgTest, EveryTextItUsesIsThereInAllFiveLanguages) {
    const char* const keys[] = {
        "T_ProgressTitle",     "T_CutProgressTitle",  "T_FormatProgressTitle", "BtCencel",
        "MessageFileComplete", "MessageFormatFinish", "MessageCencelBackUp",   "MessageJobFailed"};
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        for (const char* key : keys) EXPECT_FALSE(Text(key).isEmpty()) << key << " " << language;
    }
}

// No user action takes part: release keeps its default true, so the workers run straight through.
// The dialog is told total while the job counts to reach, and the outcome, not the count, decides
// the message: 12 of 40 with Done reports completion, 40 of 40 with Failed reports failure.
TEST_F(ProgressDlgTest, EndsOnTheJobsOutcomeWithItsMessage) {
    struct Case {
        const char* what;
        int mode;
        std::int64_t total;
        std::int64_t reach;
        JobOutcome outcome;
        const char* message;  // null: none
    };
    const std::vector<Case> cases = {
        {"total 0", 1, 0, 0, JobOutcome::Done, "MessageFileComplete"},
        {"counts to its total", 1, 40, 40, JobOutcome::Done, "MessageFileComplete"},
        {"counter overshoots", 1, 40, 55, JobOutcome::Done, "MessageFileComplete"},
        {"stops short, done", 1, 40, 12, JobOutcome::Done, "MessageFileComplete"},
        {"stops short, failed", 1, 40, 12, JobOutcome::Failed, "MessageJobFailed"},
        {"fails at its total", 1, 40, 40, JobOutcome::Failed, "MessageJobFailed"},
        {"aborts", 1, 40, 3, JobOutcome::Aborted, nullptr},
        {"cancels by itself", 1, 40, 3, JobOutcome::Cancelled, nullptr},
        {"cut", 2, 40, 40, JobOutcome::Done, "MessageFileComplete"},
        {"disk clearing", 3, 40, 40, JobOutcome::Done, "MessageFormatFinish"},
        {"disk clearing fails", 3, 40, 7, JobOutcome::Failed, "MessageJobFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        TestJob job;
        job.reach = c.reach;
        job.outcome = c.outcome;
        EXPECT_EQ(shell::RunProgressJob(c.mode, c.total, job.Work()), c.outcome);
        EXPECT_TRUE(*job.returned);
        std::vector<QString> expected;
        if (c.message) expected.push_back(Text(c.message));
        EXPECT_EQ(messages_, expected);
        // True for Aborted alone. The case after "aborts" expects false again, so starting a job
        // has to clear what the former one left.
        EXPECT_EQ(g_jobAbort.load(), c.outcome == JobOutcome::Aborted);
        // The raw count, not limited to the total: the overshooting case leaves 55 although its
        // total is 40.
        EXPECT_EQ(g_progressValue.load(), c.reach);
    }
}

TEST_F(ProgressDlgTest, EscapeEnterCloseAndCancelButton) {
    enum class Action { Escape, Enter, CloseBox, CancelButton };
    struct Case {
        const char* what;
        int mode;
        Action action;
        // 0 marks a case that must not ask; the check on `asked` below needs the real answer codes
        // to differ from 0.
        int answer;
        JobOutcome outcome;
        std::vector<const char*> messages;
        bool pausedWhileAsked;
    };
    const char* const question = "MessageCencelBackUp";
    // The table fixes when the job is paused: the close box and the Cancel button pause it before
    // asking, while Escape asks with the job running. In mode 3 the close box neither asks nor
    // ends the job, yet Escape still asks, and a job that heeds the stop then ends as Cancelled.
    const std::vector<Case> cases = {
        {"Escape, yes",
         1,
         Action::Escape,
         platform::kAnswerYes,
         JobOutcome::Cancelled,
         {question},
         false},
        {"Escape, no",
         1,
         Action::Escape,
         platform::kAnswerNo,
         JobOutcome::Done,
         {question, "MessageFileComplete"},
         false},
        {"close box, yes",
         1,
         Action::CloseBox,
         platform::kAnswerYes,
         JobOutcome::Cancelled,
         {question},
         true},
        {"close box, no",
         1,
         Action::CloseBox,
         platform::kAnswerNo,
         JobOutcome::Done,
         {question, "MessageFileComplete"},
         true},
        {"Cancel button, yes",
         2,
         Action::CancelButton,
         platform::kAnswerYes,
         JobOutcome::Cancelled,
         {question},
         true},
        {"Enter", 1, Action::Enter, 0, JobOutcome::Done, {"MessageFileComplete"}, false},
        {"disk clearing, close box",
         3,
         Action::CloseBox,
         0,
         JobOutcome::Done,
         {"MessageFormatFinish"},
         false},
        {"disk clearing, Escape, yes",
         3,
         Action::Escape,
         platform::kAnswerYes,
         JobOutcome::Cancelled,
         {question},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        TestJob job;
        job.reach = 5;
        job.release->store(false);
        bool asked = false;
        bool pausedWhileAsked = false;
        onQuestion_ = [&] {
            asked = true;
            pausedWhileAsked = g_jobPaused;
            return c.answer;
        };
        bool openAfterAction = false;
        bool cancelShown = false;
        After(200, [&] {
            CProgressDlg* dlg = OpenDialog();
            ASSERT_NE(dlg, nullptr);
            auto* cancel = dlg->findChild<CSkinButton*>(QString::number(CProgressDlg::kIdCancel));
            cancelShown = cancel && !cancel->isHidden();
            switch (c.action) {
                case Action::Escape:
                    QTest::keyClick(dlg, Qt::Key_Escape);
                    break;
                case Action::Enter:
                    QTest::keyClick(dlg, Qt::Key_Return);
                    QTest::keyClick(cancel, Qt::Key_Enter);
                    break;
                case Action::CloseBox:
                    dlg->close();
                    break;
                case Action::CancelButton:
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    break;
            }
            // Queued once the action's call has returned, so the 300 ms do not include the time
            // the question took. After a cancel this step finds no dialog and only sets the
            // release.
            After(300, [&] {
                openAfterAction = OpenDialog() != nullptr;
                if (openAfterAction) {
                    EXPECT_FALSE(g_jobPaused.load());  // a no gives the pause back
                }
                job.release->store(true);
            });
        });
        EXPECT_EQ(shell::RunProgressJob(c.mode, 10, job.Work()), c.outcome);
        EXPECT_TRUE(*job.returned);  // a cancelled dialog waited for its job
        std::vector<QString> expected;
        for (const char* key : c.messages) expected.push_back(Text(key));
        EXPECT_EQ(messages_, expected);
        // A cancelled dialog is gone before the 300 ms step looks, so the flag stays false; in the
        // other cases the job is still held and the dialog must be there.
        EXPECT_EQ(openAfterAction, c.outcome != JobOutcome::Cancelled);
        EXPECT_EQ(asked, c.answer != 0);
        EXPECT_EQ(pausedWhileAsked, c.pausedWhileAsked);
        EXPECT_EQ(cancelShown, c.mode != 3);
        // The case's last step (it releases the job) has run before the next case begins.
        EXPECT_TRUE(QTest::qWaitFor([&] { return job.release->load(); }, 20000));
    }
}

// The job ends while the question is open: the ticks meanwhile leave the dialog alone, and
// after the answer it ends on the job's own outcome.
TEST_F(ProgressDlgTest, NoTickEndsTheDialogWhileItsQuestionIsOpen) {
    for (int answer : {platform::kAnswerNo, platform::kAnswerYes}) {
        SCOPED_TRACE(answer);
        messages_.clear();
        TestJob job;
        job.reach = 10;
        job.release->store(false);
        bool openWhileAsked = false;
        onQuestion_ = [&] {
            job.release->store(true);
            EXPECT_TRUE(QTest::qWaitFor([&] { return job.returned->load(); }));
            // Three of the dialog's ticks with the job ended and the question open.
            TickCounter ticks;
            if (OpenDialog()) OpenDialog()->installEventFilter(&ticks);
            // qWaitFor turns the event loop, so the dialog's timer keeps firing inside this
            // callback; a plain sleep would let no tick through.
            EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.ticks >= 3; }));
            openWhileAsked = OpenDialog() != nullptr && OpenDialog()->isVisible();
            return answer;
        };
        // Escape asks without pausing the job, so the worker can reach its end while the question
        // is open.
        After(200, [] { QTest::keyClick(OpenDialog(), Qt::Key_Escape); });
        EXPECT_EQ(shell::RunProgressJob(1, 10, job.Work()), JobOutcome::Done);
        EXPECT_TRUE(openWhileAsked);
        EXPECT_EQ(messages_,
                  (std::vector<QString>{Text("MessageCencelBackUp"), Text("MessageFileComplete")}));
    }
}

// The program's exit (a quit signal) ends the dialog at once, with its job cancelled as a
// confirmed close cancels it and no question asked, also when it comes while the close's
// question is open: the question's later "no" takes nothing back. A disk clearing, which
// cannot stop, is waited for.
TEST_F(ProgressDlgTest, TheProgramsExitCancelsTheJobAndEndsTheDialog) {
    struct Case {
        const char* what;
        int mode;
        bool duringQuestion;
        JobOutcome outcome;
    };
    // ignoresStop stays false in all three, so Done for the clearing also shows that the exit
    // sends it no stop request: this worker would have heeded one and ended as Cancelled.
    const Case cases[] = {
        {"back-up", CProgressDlg::kModeBackup, false, JobOutcome::Cancelled},
        {"cut, while the question is open", CProgressDlg::kModeCut, true, JobOutcome::Cancelled},
        {"disk clearing", CProgressDlg::kModeDiskClear, false, JobOutcome::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        TestJob job;
        job.release->store(false);
        onQuestion_ = [&] {
            OpenDialog()->EndForExit();
            return platform::kAnswerNo;
        };
        After(200, [&] {
            if (c.duringQuestion) {
                OpenDialog()->close();
                return;
            }
            // Clearing ends by itself a moment after the exit asked.
            if (c.mode == CProgressDlg::kModeDiskClear)
                After(300, [&] { job.release->store(true); });
            OpenDialog()->EndForExit();
        });
        EXPECT_EQ(shell::RunProgressJob(c.mode, 10, job.Work()), c.outcome);
        // The dialog may end before a cancelled worker has returned, so its end is awaited here
        // and it does not run on into the next case.
        EXPECT_TRUE(QTest::qWaitFor([&] { return job.returned->load(); }));
        const std::vector<QString> asked = c.duringQuestion
                                               ? std::vector<QString>{Text("MessageCencelBackUp")}
                                               : std::vector<QString>{};
        EXPECT_EQ(messages_, asked);
    }
}

// A former job left the shared done signal set: a confirmed close still waits for this
// job's own end.
TEST_F(ProgressDlgTest, ConfirmedCloseWaitsForTheJobsOwnEnd) {
    TestJob job;
    job.release->store(false);
    job.stubbornMs = 400;
    onQuestion_ = [] {
        // Set while the question is open, after this job has started; a close that relied on this
        // signal would not wait out the worker's 400 ms.
        g_backupDoneEvent.Set();
        return platform::kAnswerYes;
    };
    After(200, [] { OpenDialog()->close(); });
    const auto start = Clock::now();
    EXPECT_EQ(shell::RunProgressJob(1, 10, job.Work()), JobOutcome::Cancelled);
    EXPECT_TRUE(*job.returned);
    // 200 ms until the close plus 400 ms of the slow worker make 600; the other 50 are tolerance.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(550));
}

TEST_F(ProgressDlgTest, ConfirmedCloseGivesUpOnAJobThatIgnoresItAfterFiveSeconds) {
    TestJob job;
    job.release->store(false);
    job.ignoresStop = true;
    onQuestion_ = [] { return platform::kAnswerYes; };
    Clock::time_point asked;
    After(200, [&] {
        asked = Clock::now();
        OpenDialog()->close();
    });
    // Cancelled is the dialog's own verdict here: the worker never looks at the stop and is still
    // running, as the false flag below shows.
    EXPECT_EQ(shell::RunProgressJob(1, 10, job.Work()), JobOutcome::Cancelled);
    const auto waited = Clock::now() - asked;
    EXPECT_FALSE(*job.returned);
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(7000));
    // Lets the worker end within this test instead of running on into the next.
    job.release->store(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return job.returned->load(); }));
}

// Clearing cannot stop halfway: a yes to Escape leaves its dialog open until the job's own
// end, so nothing reads the job's results while its worker still writes them.
TEST_F(ProgressDlgTest, EscapeYesKeepsTheDialogUntilAJobThatCannotStopEnds) {
    messages_.clear();
    TestJob job;
    job.reach = 5;
    job.release->store(false);
    job.ignoresStop = true;
    onQuestion_ = [] { return platform::kAnswerYes; };
    bool openAfterAnswer = false;
    After(200, [&] {
        QTest::keyClick(OpenDialog(), Qt::Key_Escape);
        // Past the 5000 ms a confirmed close would wait.
        After(5500, [&] {
            openAfterAnswer = OpenDialog() != nullptr;
            job.release->store(true);
        });
    });
    // The job's own Done stands in spite of the yes, because this worker never looks at the stop
    // request.
    EXPECT_EQ(shell::RunProgressJob(CProgressDlg::kModeDiskClear, 10, job.Work()),
              JobOutcome::Done);
    EXPECT_TRUE(openAfterAnswer);
    EXPECT_TRUE(*job.returned);
    EXPECT_EQ(messages_,
              (std::vector<QString>{Text("MessageCencelBackUp"), Text("MessageFormatFinish")}));
}

// A worker that outlived its dialog ends while the next job runs: the next dialog and the
// program-wide names stay with the next job.
TEST_F(ProgressDlgTest, AFormerJobsWorkerLeavesTheNextJobAlone) {
    TestJob former;
    // Count 7 and Aborted differ from the next job's 3 and Done, so anything that leaked across
    // would show in the checks below.
    former.reach = 7;
    former.outcome = JobOutcome::Aborted;
    former.release->store(false);
    // Started without a dialog, in place of a worker left behind by one. RunProgressJob below
    // starts the second job while this one is still held.
    std::shared_ptr<JobState> formerState = shell::StartJob(7);
    ASSERT_TRUE(shell::StartJobWorker(formerState, former.Work()));

    TestJob next;
    next.reach = 3;
    next.release->store(false);
    bool openAfterFormerEnded = false;
    After(200, [&] {
        former.release->store(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return former.returned->load(); }));
        // The returned flag is set just before the work function returns, so these 300 ms leave
        // time for the worker's real end and for the dialog to react to it.
        After(300, [&] {
            openAfterFormerEnded = OpenDialog() != nullptr;
            EXPECT_EQ(g_progressValue.load(), 3);
            EXPECT_FALSE(g_jobAbort.load());
            EXPECT_FALSE(g_backupDoneEvent.IsSet());
            next.release->store(true);
        });
    });
    EXPECT_EQ(shell::RunProgressJob(1, 3, next.Work()), JobOutcome::Done);
    EXPECT_TRUE(openAfterFormerEnded);
    EXPECT_EQ(formerState->Outcome(), JobOutcome::Aborted);
    EXPECT_EQ(messages_, std::vector<QString>{Text("MessageFileComplete")});
}

TEST_F(ProgressDlgTest, BarFollowsTheCounterIn64Bits) {
    struct Case {
        const char* what;
        std::int64_t total;
        std::int64_t reach;
        bool gradient;
        int percent;
    };
    // 3 GiB is 3221225472, beyond a signed 32-bit int, and so is 100 times 256 MiB. In the case
    // past its total the dialog has to hand the bar no more than 10 for the count of 15, since the
    // control draws nothing for a position above its range.
    const std::vector<Case> cases = {
        {"half of 512 MiB", 512 * kMiB, 256 * kMiB, true, 50},
        {"half of 6 GiB", 6 * 1024 * kMiB, 3 * 1024 * kMiB, true, 50},
        {"past its total", 10, 15, true, 100},
        {"nothing yet", 10, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestJob job;
        job.reach = c.reach;
        job.release->store(false);
        bool gradient = false;
        // Starts at -1 so that a step that never ran cannot pass for a reading.
        int percent = -1;
        After(300, [&] {
            auto* bar =
                OpenDialog()->findChild<CSkinProgressCtrl*>(QString::number(CProgressDlg::kIdBar));
            EXPECT_EQ(bar->GetUpper(), c.total);
            gradient = bar->ShowsGradient();
            percent = bar->Percent();
            job.release->store(true);
        });
        EXPECT_EQ(shell::RunProgressJob(1, c.total, job.Work()), JobOutcome::Done);
        EXPECT_EQ(gradient, c.gradient);
        if (c.gradient) {
            EXPECT_EQ(percent, c.percent);
        }
    }
}

TEST_F(ProgressDlgTest, TitlesByMode) {
    const std::vector<std::pair<int, const char*>> cases = {
        {1, "T_ProgressTitle"}, {2, "T_CutProgressTitle"}, {3, "T_FormatProgressTitle"}};
    for (const auto& [mode, key] : cases) {
        CProgressDlg dlg;
        dlg.SetMode(mode);
        dlg.SetMode(7);  // changes nothing
        EXPECT_EQ(dlg.Mode(), mode);
        EXPECT_EQ(dlg.windowTitle(), Text(key));
        EXPECT_EQ(dlg.findChild<CSkinButton*>("1063")->text(), Text("BtCencel"));
    }
}

TEST_F(ProgressDlgTest, RunsOnlyOnTheUiThreadAndWithAJob) {
    TestJob job;
    // Starts as Done so that Running can only come from the refused call.
    JobOutcome offThread = JobOutcome::Done;
    std::thread([&] { offThread = shell::RunProgressJob(3, 10, job.Work()); }).join();
    EXPECT_EQ(offThread, JobOutcome::Running);
    QTest::qWait(50);             // time a started worker would have had to return
    EXPECT_FALSE(*job.returned);  // no worker was started

    // A dialog that was given no job returns from DoModal without a message, again with Running.
    CProgressDlg dlg;
    EXPECT_EQ(dlg.DoModal(), JobOutcome::Running);
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
