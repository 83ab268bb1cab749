// The search page's disk work, the page's side: the search's probe and index search wait on a
// worker while the window goes on (the page shows that it searches), and the drive watch's
// rounds come from its worker by a message. The work itself is in search_job.h.
#include <QCursor>
#include <QEventLoop>
#include <algorithm>

#include "browse/display_row_model.h"
#include "browse/search/search_dlg.h"
#include "browse/search/search_job.h"
#include "platform/user_prompts.h"
#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/private_messages.h"

bool CSearchDlg::RunDiskWork(std::function<void()> work, bool search) {
    const WPARAM ticket = ++m_jobTicket;
    if (search) ++m_searchWork;
    StartPageJob(this, WM_SEARCH_JOB_DONE, ticket, std::move(work));
    // The user may go to another tab, stop a play or close the window meanwhile: the loop
    // ends when the work ends, when the search is left, or when the application quits.
    QEventLoop loop;
    QEventLoop* outer = m_jobLoop;
    m_jobLoop = &loop;
    SetSearchBusy(true);
    loop.exec();
    m_jobLoop = outer;
    if (search) --m_searchWork;
    SetSearchBusy(outer != nullptr);
    return m_jobEnded == ticket && m_jobTicket == ticket;
}

void CSearchDlg::OnSearchJobDone(WPARAM ticket) {
    // A left job's word may come right after the current one's, in the same round of events.
    if (ticket != m_jobTicket) return;
    m_jobEnded = ticket;
    if (m_jobLoop) m_jobLoop->exit(0);
}

void CSearchDlg::LeaveSearch() {
    if (!m_jobLoop) return;
    ++m_jobTicket;  // what the worker brings is dropped
    m_jobLoop->exit(0);
}

void CSearchDlg::SetSearchBusy(bool busy) {
    // The commands that would search again, read the results or start disk work of their
    // own wait for the work under way.
    for (int id : {kIdSearch, kIdPlayByFile, kIdPlayByTime, kIdBackupByTime, kIdEmpty})
        if (CSkinButton* button = m_buttons[id]) button->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

bool CSearchDlg::ProbeSearchDrives() {
    auto job = std::make_shared<DriveProbeJob>();
    std::vector<RecorderDrive> known = g_mainDlg ? g_mainDlg->RecorderDrives() : m_searchedDrives;
    job->waitFor = SearchWaitRoots(known);
    if (!RunDiskWork([job] { job->Run(); })) return false;
    if (g_mainDlg) g_mainDlg->SetRecorderDrives(std::move(job->round.recorders));
    return true;
}

void CSearchDlg::DriveWatchTick() {
    if (!g_mainDlg || m_watchRoundOut || m_searchWork != 0) return;
    if (!m_watchProber) m_watchProber = std::make_shared<DriveProber>();
    m_watchJob = std::make_shared<DriveWatchJob>();
    m_watchJob->prober = m_watchProber;
    m_watchRoundOut = true;
    std::shared_ptr<DriveWatchJob> job = m_watchJob;
    StartPageJob(this, WM_DRIVE_WATCH_ROUND, ++m_watchTicket, [job] { job->Run(); });
}

void CSearchDlg::OnDriveWatchRound(WPARAM ticket) {
    if (ticket != m_watchTicket || !m_watchJob) return;
    m_watchRoundOut = false;
    const std::shared_ptr<DriveWatchJob> job = std::move(m_watchJob);
    // A search that ran meanwhile rebuilt the list itself.
    if (!g_mainDlg || m_searchWork != 0) return;
    const DriveRound& round = job->round;
    const std::vector<LogicalDrive>& present = round.drives;
    auto isPresent = [&](const LogicalDrive& d) {
        return std::find(present.begin(), present.end(), d) != present.end();
    };
    const std::vector<RecorderDrive> known = g_mainDlg->RecorderDrives();
    // A recorder disk that stopped answering is told once; it then goes as a removed disk
    // goes, and is told again only after it has answered.
    std::vector<QString> silent;
    for (const QString& root : round.unanswered) {
        const bool recorder =
            std::any_of(known.begin(), known.end(),
                        [&](const RecorderDrive& d) { return d.drive.root == root; }) ||
            std::any_of(m_searchedDrives.begin(), m_searchedDrives.end(),
                        [&](const RecorderDrive& d) { return d.drive.root == root; });
        if (recorder && m_toldUnanswered.insert(root).second) silent.push_back(root);
    }
    for (auto it = m_toldUnanswered.begin(); it != m_toldUnanswered.end();)
        it = std::any_of(present.begin(), present.end(),
                         [&](const LogicalDrive& d) { return d.root == *it; })
                 ? m_toldUnanswered.erase(it)
                 : std::next(it);
    // The searched disks whose mount point now holds another volume: a card swapped in the
    // reader is the old one removed and a new one added.
    std::vector<std::string> swapped;
    for (const RecorderDrive& d : m_searchedDrives) {
        const bool rootThere =
            std::any_of(present.begin(), present.end(),
                        [&](const LogicalDrive& p) { return p.root == d.drive.root; });
        if (rootThere && !isPresent(d.drive)) swapped.push_back(d.rootUtf8);
    }
    const bool allThere = std::all_of(known.begin(), known.end(),
                                      [&](const RecorderDrive& d) { return isPresent(d.drive); });
    if (!allThere || !swapped.empty()) {
        g_mainDlg->SetRecorderDrives(round.recorders);
        if (!swapped.empty()) DropRowsOfDisks(swapped);
        if (g_mainDlg->RecorderDrives().empty() || Rows().empty()) {
            // Jobs hold copies of their entries, so emptying the lists never pulls a running
            // job's recordings from under it.
            for (auto& [channel, list] : m_channelRecordings) list.clear();
            ClearResults();
            ResetBusCombo();
        }
    }
    for (const QString& root : silent)
        platform::ShowMessageBox(this, GetLangText(QStringLiteral("MessageDiskNoAnswer")).arg(root),
                                 GetLangText(QStringLiteral("MessagePrompt")),
                                 platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}

void CSearchDlg::DropRowsOfDisks(const std::vector<std::string>& roots) {
    auto onDisk = [&](const RecordingEntry& e) {
        return std::find(roots.begin(), roots.end(), DiskRootOfPath(e.path)) != roots.end();
    };
    // g_recordingList keeps them, as the watch's clearing keeps it: rows find their entries
    // through it, and a row that is gone finds none.
    std::set<std::uint32_t> gone;
    for (const RecordingEntry& e : g_recordingList)
        if (onDisk(e)) gone.insert(static_cast<std::uint32_t>(e.rowNumber));
    for (auto& [channel, list] : m_channelRecordings)
        list.erase(std::remove_if(list.begin(), list.end(), onDisk), list.end());
    m_model->RemoveRowsIf(
        [&](const RecordDisplayItem& row) { return gone.count(row.sequence) != 0; });
    m_searchedDrives.erase(std::remove_if(m_searchedDrives.begin(), m_searchedDrives.end(),
                                          [&](const RecorderDrive& d) {
                                              return std::find(roots.begin(), roots.end(),
                                                               d.rootUtf8) != roots.end();
                                          }),
                           m_searchedDrives.end());
}
