// The search page's back-up, export and back-up-by-time commands: the starter side on the
// UI thread. It copies the chosen entries, starts one job and watches it with the progress
// dialog; the worker only writes and counts.
#include <QDir>
#include <QPointer>
#include <cstring>
#include <memory>

#include "browse/backup/backup_job.h"
#include "browse/search/search_dlg.h"
#include "browse/search/search_job.h"
#include "browse/search/time_play_driver.h"
#include "platform/user_prompts.h"
#include "shell/count_text.h"
#include "shell/lang_text.h"
#include "shell/progress/progress_dlg.h"
#include "shell/settings.h"

namespace {

QString Lang(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

int Ask(QWidget* owner, const char* key) {
    return platform::ShowMessageBox(owner, Lang(key), Lang("MessageClueOn"),
                                    platform::PromptButtons::YesNo,
                                    platform::PromptIcon::Information);
}

QString ResultText(const BackupFailure& failure) {
    switch (failure.result) {
        case BackupResult::OtherRecording:
            return Lang("MessageBackupWhyOtherDisk")
                .arg(QString::fromStdString(failure.sourceDisk));
        case BackupResult::SameFile:
            return Lang("MessageBackupWhySameFile");
        case BackupResult::SourceFailed:
            return Lang("MessageBackupWhySource");
        case BackupResult::RangeFailed:
            return Lang("MessageBackupWhyRange");
        case BackupResult::ReadFailed:
            // Only a file that came to its end early ends early; a read the system refused
            // (a bad sector) is a recording that cannot be read.
            return Lang(failure.systemError != 0 ? "MessageBackupWhySource"
                                                 : "MessageBackupWhyRead");
        case BackupResult::TargetFailed:
            return Lang("MessageBackupWhyTarget");
        case BackupResult::TargetNotFile:
            return Lang("MessageBackupWhyNotFile");
        case BackupResult::NothingInRange:
            return Lang("MessageBackupWhyNothing");
        default:
            return Lang("MessageBackupWhyWrite");
    }
}

// "<output>: <why>[: <the system's text>]" of the first recording that failed.
QString FailureText(const BackupFailure& failure) {
    QString text = QString::fromStdString(failure.target) + ": " + ResultText(failure);
    if (failure.systemError != 0)
        text += ": " + QString::fromLocal8Bit(std::strerror(failure.systemError));
    return text;
}

// A back-up into the back-up folder, which its worker makes first when it is missing (the
// window does not wait on the disk for that); a folder it cannot make is told when the job
// ends, and nothing is written.
BackupPlan FolderPlanMakingFolder(std::vector<RecordingEntry> entries) {
    const std::string folder = g_backupPath.toStdString();
    BackupPlan plan =
        MakeFolderPlan(std::move(entries), folder, BackupFormatOfSetting(g_backupFormat));
    plan.folderToMake = folder;
    return plan;
}

}  // namespace

void CSearchDlg::RunBackup(BackupPlan plan, int mode, const QString& leftOut) {
    if (g_exportThread.exchange(true)) {
        Message("MessageBackupFile");
        return;
    }
    auto report = std::make_shared<BackupReport>();
    const std::int64_t total = plan.total;
    std::shared_ptr<shell::JobState> job = shell::StartJob(total);
    auto shared = std::make_shared<BackupPlan>(std::move(plan));
    const bool started = shell::StartJobWorker(job, [shared, report](shell::JobState& state) {
        // The worker clears its own busy mark, whenever its dialog has gone.
        struct Done {
            ~Done() {
                g_exportThread = false;
                g_exportDoneEvent.Set();
            }
        } done;
        return RunBackupPlan(state, *shared, *report);
    });
    if (!started) g_exportThread = false;
    CProgressDlg dlg(this);
    dlg.SetMode(mode);
    dlg.SetJob(job);
    const QString besides = leftOut.isEmpty() ? QString() : u'\n' + leftOut;
    if (!leftOut.isEmpty()) dlg.SetDoneMessage(Lang("MessageFileComplete") + besides);
    const shell::JobOutcome outcome = dlg.DoModal();
    if (outcome != shell::JobOutcome::Aborted) return;
    if (report->folderFailed) {
        platform::ShowMessageBox(this, g_backupPath + Lang("MenuCreateError"),
                                 Lang("MessageClueOn"), platform::PromptButtons::Ok,
                                 platform::PromptIcon::Warning);
        return;
    }
    if (report->noRoom) {
        platform::ShowMessageBox(this, Lang("MessgaeFreeSpace") + besides, Lang("MessagePrompt"),
                                 platform::PromptButtons::Ok, platform::PromptIcon::Error);
        return;
    }
    platform::ShowMessageBox(
        this,
        CountText(QStringLiteral("MessageBackupFailedCount"), report->failed.load()) + u'\n' +
            FailureText(report->FirstFailure()) + besides,
        Lang("MessagePrompt"), platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}

void CSearchDlg::OnBackup() {
    if (g_exportThread) {
        Message("MessageBackupFile");
        return;
    }
    if (Rows().empty()) {
        Message("MessageExistenceFile");
        return;
    }
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        Message("MessageSelectFile");
        return;
    }
    if (selected.size() == 1) {
        OnExportRecord(static_cast<int>(Rows()[std::size_t(selected.front())].sequence));
        return;
    }
    if (Ask(this, "MessageBackUpsome") != platform::kAnswerYes) return;
    std::vector<RecordingEntry> entries;
    for (int row : selected)
        if (const RecordingEntry* entry = EntryOfRow(row)) entries.push_back(*entry);
    RunBackup(FolderPlanMakingFolder(std::move(entries)));
}

void CSearchDlg::OnExportRecord(int rowNumber) {
    RecordCoversTime find(0, 0, nullptr, rowNumber, 0xFFFFFFFF, RecordCoversTime::kFind);
    auto it = std::find_if(g_recordingList.begin(), g_recordingList.end(), find);
    if (it == g_recordingList.end()) return;
    const RecordingEntry entry = *it;
    const bool avi = g_backupFormat == 1;
    const QString filter = avi ? QStringLiteral("avi File (*.avi);;qbv File (*.qbv)")
                               : QStringLiteral("qbv File (*.qbv);;avi File (*.avi)");
    const QString proposed =
        QDir(g_backupPath)
            .filePath(QString::fromStdString(BackupOutputName(entry)) + (avi ? ".avi" : ".qbv"));
    QString target = platform::AskSaveFileName(nullptr, QString(), proposed, filter);
    if (target.isEmpty()) return;
    if (BackupFormatOfPath(target.toStdString()) == BackupFormat::None)
        target += avi ? ".avi" : ".qbv";  // the default suffix, as a save dialog adds it
    RunBackup(MakeExportPlan(entry, target.toStdString()));
}

void CSearchDlg::OnBackupByTime() {
    if (g_exportThread) {
        Message("MessageBackupFile");
        return;
    }
    OnSearch();
    if (g_searchRefused) return;
    if (Rows().empty()) {
        Message("MessageExistenceFile");
        return;
    }
    if (Ask(this, "MessageBackUp") != platform::kAnswerYes) return;
    const DWORD from = PickerSeconds(m_startPicker);
    const DWORD to = PickerSeconds(m_endPicker);
    std::vector<RecordingEntry> entries;
    RecordCoversTime collect(from, to, &entries, 0, 0, RecordCoversTime::kCollect);
    for (const auto& [channel, list] : m_channelRecordings)
        for (const RecordingEntry& entry : list) collect(entry);
    if (entries.empty()) {
        platform::ShowMessageBox(this, Lang("MessageTimeBackUp"), Lang("MessageClueOn"),
                                 platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        return;
    }
    // The list's limit keeps the newer recordings of the range out of the back-up: said at
    // its end, with how many and from when.
    QString leftOut;
    if (m_leftOut.count > 0)
        leftOut = CountText(QStringLiteral("MessageBackupLeftOut"), m_leftOut.count)
                      .arg(QString::fromStdWString(TimeText(m_leftOut.from)))
                      .arg(kSearchListMax);
    RunBackup(FolderPlanMakingFolder(std::move(entries)), CProgressDlg::kModeBackup, leftOut);
}

void CSearchDlg::RunCut(const CutRequest& given, QWidget* owner) {
    // A cut being prepared or other disk work of the page under way: the cut waits for it as
    // it waits for a back-up.
    if (g_exportThread || SearchRunning()) {
        Message("MessageBackupFile");
        return;
    }
    // Played by time: the recordings of the play's source that the range may touch, channels
    // in ascending order; the plan keeps those it touches. Both read the disk, on a worker.
    auto job = std::make_shared<CutPlanJob>();
    job->request = given;
    if (given.byTime && m_timePlay) {
        job->hasSource = true;
        job->source = m_timePlay->CutSource();
    }
    // The cut is asked from the player's page: its cursor shows the wait as the page's does.
    QPointer<QWidget> asking = owner;
    if (asking) asking->setCursor(Qt::BusyCursor);
    const bool ended = RunDiskWork([job] { job->Run(); }, false);
    if (asking) asking->unsetCursor();
    if (!ended) return;  // left: the window closed, or a scan replaced the lists
    if (job->plan.parts.empty()) {
        platform::ShowMessageBox(this, Lang("MessageCutNoRange"), Lang("MessagePrompt"),
                                 platform::PromptButtons::Ok, platform::PromptIcon::Information);
        return;
    }
    RunBackup(std::move(job->plan), CProgressDlg::kModeCut);
}
