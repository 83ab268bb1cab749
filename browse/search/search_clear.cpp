// The search page's Empty command: the starter side on the UI thread. It refuses while
// anything plays or a job runs, probes the recorder disks attached now (on a worker, as the
// search does), asks about exactly those, and clears them in one job watched by the progress
// dialog; the worker clears only the disks the question named and the page then names any it
// could not clear.
#include <memory>

#include "browse/search/disk_clear_job.h"
#include "browse/search/search_dlg.h"
#include "browse/search/search_job.h"
#include "platform/user_prompts.h"
#include "playback/panel/player_page.h"
#include "playback/panel/time_play_link.h"
#include "shell/export_busy.h"
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/progress/progress_dlg.h"

namespace {

QString Lang(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

QString DiskLine(const ClearDisk& disk) {
    const LogicalDrive& d = disk.drive.drive;
    if (disk.folder) return Lang("MessageFormatFolder").arg(d.root, d.device).arg(disk.nrFiles);
    return Lang("MessageFormatDrive").arg(d.root, d.device, disk.label).arg(disk.nrFiles);
}

// "<root>: <why>", and the files that could not be put back, if any.
QString FailureLines(const ClearDisk& disk, const ClearFailure& failure) {
    QString why;
    switch (failure.refusal) {
        case ClearRefusal::Replaced:
            why = Lang("MessageFormatReplaced");
            break;
        case ClearRefusal::BadIndex:
            why = Lang("MessageFormatBadIndex");
            break;
        default:
            why = QString::fromStdString(failure.reason);
            break;
    }
    QString lines = disk.drive.drive.root + ": " + why;
    if (!failure.unrestored.empty()) {
        lines += u'\n' + Lang("MessageFormatNotRestored");
        for (const std::string& file : failure.unrestored)
            lines += "\n  " + QString::fromStdString(file);
    }
    return lines;
}

}  // namespace

void CSearchDlg::OnFormatDisk() {
    // Play by time counts even while its clock crosses a gap where no pane plays.
    if (PlayerAnyWindowPlaying() || TimePlayRunning() || g_exportThread) {
        Message("MessageNoClear");
        return;
    }
    LeaveSearch();  // what a search under way would list is cleared away
    // The disks are looked at on a worker, the window going on meanwhile; a look that was
    // left (the window closing) asks nothing.
    auto probe = std::make_shared<ClearProbeJob>();
    if (!RunDiskWork([probe] { probe->Run(); }, false)) return;
    auto disks = std::make_shared<const std::vector<ClearDisk>>(std::move(probe->disks));
    if (disks->empty()) return;
    QString question = Lang("MessageFormatNotify");
    for (const ClearDisk& disk : *disks) question += u'\n' + DiskLine(disk);
    if (platform::ShowMessageBox(this, question, Lang("MessagePrompt"),
                                 platform::PromptButtons::YesNo, platform::PromptIcon::Question,
                                 platform::kAnswerNo, platform::kAnswerNo) != platform::kAnswerYes)
        return;

    auto failed = std::make_shared<std::vector<ClearFailure>>();
    shell::RunProgressJob(
        CProgressDlg::kModeDiskClear, DiskClearTotal(*disks),
        [disks, failed](shell::JobState& job) { return RunDiskClear(job, *disks, failed.get()); },
        this);

    // Whatever was cleared, the results no longer describe the disks.
    for (auto& [channel, list] : m_channelRecordings) list.clear();
    g_recordingList.clear();
    ClearResults();
    ResetBusCombo();
    ProbeSearchDrives();  // the drive list rebuilt on a worker

    // The job ends without a box of its own when a disk failed: this one names them all.
    if (failed->empty()) return;
    QString names = Lang("MessageFormatFail");
    for (const ClearFailure& failure : *failed)
        names += u'\n' + FailureLines((*disks)[failure.disk], failure);
    platform::ShowMessageBox(this, names, Lang("MessagePrompt"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Warning);
}
