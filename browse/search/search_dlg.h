// The "Search" page: searches the index files of every recorder disk for recordings by
// channel, time range, event type, bus number and lock state, lists them newest first, plays
// one by file, locks and unlocks them, backs them up or exports them, and watches the drives
// for a removed recorder disk. Runs on the UI thread only.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browse/backup/backup_job.h"
#include "browse/browse_link.h"
#include "browse/search/search_results.h"
#include "media/disk/recording_entry.h"
#include "playback/panel/search_link.h"
#include "shell/progress/progress_dlg.h"
#include "shell/recorder_drives.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QMenu;
class QLabel;
class QTreeView;
class CDisplayRowModel;
class CSkinButton;
class QEventLoop;
class TimePlayDriver;
struct TimePlayCriteria;
class DriveProber;
struct DriveWatchJob;

// The recordings of the last search, event search or folder scan, in the order found.
extern std::vector<RecordingEntry> g_recordingList;
// 1 when the last search was refused or found nothing after its filters.
extern int g_searchRefused;

class CSearchDlg : public QDialog {
    Q_OBJECT

  public:
    enum ControlId {
        kIdChannelLabel = 1014,
        kIdStartLabel = 1015,
        kIdEndLabel = 1016,
        kIdEventLabel = 1017,
        kIdBusLabel = 1108,
        kIdLockLabel = 1121,
        kIdFirstChannel = 1025,  // 1025 .. 1040
        kIdManual = 1008,
        kIdScheduled = 1009,
        kIdMotion = 1010,
        kIdAlarm = 1001,
        kIdStartPicker = 1006,
        kIdEndPicker = 1007,
        kIdBusCombo = 1102,
        kIdLockCombo = 1120,
        kIdList = 1002,
        kIdSearch = 1018,
        kIdPlayByFile = 1019,
        kIdPlayByTime = 1021,
        kIdBackup = 1020,
        kIdBackupByTime = 1056,
        kIdSetting = 1059,
        kIdEmpty = 1104,
        kIdLanguage = 1046,
        kIdGroup = 1053,
        kIdBar = 1051,
    };
    static constexpr int kDialogId = 129;
    static constexpr int kDriveWatchMs = 5000;

    explicit CSearchDlg(QWidget* parent = nullptr);
    ~CSearchDlg() override;

    void OnSearch();
    void OnPlayByFile();
    void OnLock();
    void OnUnlock();
    void OnBackup();
    void OnExportRecord(int rowNumber);
    void OnBackupByTime();
    // Empty (1104): clears the recorder disks attached now, after asking (search_clear.cpp).
    void OnFormatDisk();
    // The player panel's back-up of a marked range (playback/panel/cut_link.h), asked from
    // `owner`. Its preparation reads the disk on a worker while the window goes on.
    void RunCut(const CutRequest& request, QWidget* owner = nullptr);
    void OnDblclkList();
    // Scans a folder of copied recordings into the lists and the local-folder page.
    void FileLocalDirScan(const std::vector<RecordingEntry>& entries);
    // Play by time (search_time_play.cpp): from the pickers over a fresh search (button 1021),
    // from a start to an end on the disk of the row double-clicked last, over the lists of a
    // folder scan (the local-folder page's pickers), and over event segments.
    void OnPlayByTime();
    void PlayFromTime(DWORD from, DWORD to);
    void PlayDirByTime(DWORD from, DWORD to);
    // From a start to an end second over the current per-channel lists as they stand (a
    // folder's row double-clicked).
    void PlayListsFromTime(DWORD from, DWORD to);
    // Over the listed events' segments, on the recordings of the disk at `root` (empty: the
    // first recorder disk with recordings in them).
    void PlayEvent(int index, const std::vector<std::uint32_t>& begins,
                   const std::vector<std::uint32_t>& ends, const std::string& root = {});
    // The recordings event play plays: those overlapping [from, to] on the disk at `root`
    // (empty: the first recorder disk that has any), every channel and event type, into
    // g_recordingList and the per-channel lists without rows; per channel 0..7 for the driver.
    // Empty, with the message, when none.
    std::vector<std::vector<RecordingEntry>> SearchEventRecords(DWORD from, DWORD to,
                                                                const std::string& root);
    TimePlayDriver* TimePlay() const { return m_timePlay.get(); }
    // A start of play by time (by time, from a row, of events) that still reads the disks is
    // left: nothing plays from it (Stop, another play).
    void LeaveTimePlayStart();
    // Seconds the event play adds before and after each event (the event page sets them).
    int m_eventPreSeconds = 10;
    int m_eventPostSeconds = 10;
    void SortRecords(int column, bool ascending);
    void LayoutControls();
    // One round of the drive watch (its timer runs it every kDriveWatchMs once a search found
    // recordings): started on the watch's worker, whose round the page takes by a message
    // (search_disk_work.cpp). No round starts while one is out or a search runs.
    void DriveWatchTick();
    bool DriveWatchRoundPending() const { return m_watchRoundOut; }
    // A search is under way: its disk work runs on a worker while the window goes on.
    bool SearchRunning() const { return m_jobLoop != nullptr; }
    int IsItemSelected(int n) const;

    // The language: button 1046 opens the popup of the five languages; each command stores its
    // language and relabels every page, the tab buttons and the title (ApplyLanguage).
    enum LanguageCommand {
        kCmdChinese = 32771,
        kCmdEnglish = 32772,
        kCmdRussian = 32793,
        kCmdChineseTraditional = 32788,
        kCmdSpanish = 32787,
    };
    void OnLanguage();
    // The popup: the five items with their texts, the current language checked.
    QMenu* MakeLanguageMenu(QWidget* parent);
    void OnLangChinese();
    void OnLangEnglish();
    void OnLangRussian();
    void OnLangChineseTraditional();
    void OnLangSpanish();
    void ApplyLanguage();
    // This page's texts, headers, lock cells and filter items from the current language.
    void RelabelTexts();

    const std::vector<RecordDisplayItem>& Rows() const;
    const std::map<int, std::vector<RecordingEntry>>& ChannelRecordings() const {
        return m_channelRecordings;
    }
    bool LockSupported() const { return m_lockSupported; }
    bool DriveWatchRunning() const { return m_driveWatch.isActive(); }

    // Work of other pieces, started from this page's controls: play by time from a start
    // second to an end second (double click, button 1021), the language menu (1046), disk
    // clearing (1104) and the settings dialog (1059). Unset: the control does nothing.
    std::function<void(DWORD from, DWORD to)> m_playFromTime;
    std::function<void()> m_onPlayByTime;
    std::function<void()> m_onLanguage;
    std::function<void()> m_onEmpty;
    std::function<void()> m_onSetting;

  protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class CSearchBrowseLink;
    void OnInitDialog();
    void SetCaptions();
    void SetLanguage(int index);
    void InitChannelChecks();
    void InitLockColumn();
    void FitLockColumn();
    void OnRclickList(const QPoint& pos);
    // The lock or unlock of the first selected row, its disk work on a worker (search_job.h).
    void SetLockRow(bool lock);
    // Every row of that index entry (the index may list one recording twice) tells its state.
    void ShowLockState(const RecordingEntry& entry, bool lock);
    // The look at a listed row's file before it plays, on a worker: false when the user was
    // told it is not there as listed, or the page was left meanwhile.
    bool ConfirmRowOnWorker(const RecordingEntry& entry);
    void ClearResults();
    // The rows, entries and per-channel entries of recordings on the disks at `roots`.
    void DropRowsOfDisks(const std::vector<std::string>& roots);
    // Disk work of the page (search_disk_work.cpp). RunDiskWork runs `work` on a worker
    // and dispatches events until it ends, the page showing that it works: true when it
    // ended, false when it was left meanwhile (LeaveSearch, the window closing). The drive
    // watch waits for the search's own work, which rebuilds the drive list; it goes on beside
    // a row's lock or play check and Empty's look (`search` false), so that a disk that stops
    // answering meanwhile is told.
    bool RunDiskWork(std::function<void()> work, bool search = true);
    void LeaveSearch();
    void SetSearchBusy(bool busy);
    void OnSearchJobDone(WPARAM ticket);
    void OnDriveWatchRound(WPARAM ticket);
    // The search's rebuild of the drive list on a worker, handed to the list's owner; false
    // when the search was left meanwhile.
    bool ProbeSearchDrives();
    void ResetBusCombo();
    bool BuildChannelList(index_query* query);
    void Message(const char* key);
    void PlainMessage(const QString& text);
    const RecordingEntry* EntryOfRow(int row) const;
    std::vector<int> SelectedRows() const;
    // `leftOut`: what the job leaves out of the user's choice, told beside its end message.
    void RunBackup(BackupPlan plan, int mode = CProgressDlg::kModeBackup,
                   const QString& leftOut = {});
    DWORD PickerSeconds(QDateTimeEdit* picker) const;
    void InitTimePlay();
    void ReleaseTimePlay();
    void TimePlayTick();
    bool TimePlayCriteriaOfPage(struct TimePlayCriteria* criteria) const;
    // A start that took: the map learns that play by time runs, the tick starts and the
    // player page shows.
    void BeginTimePlay(bool started);
    // The driver's start over the page's criteria, its reads of the index on a worker while
    // the window goes on; `left` when the start was left meanwhile (nothing started).
    bool StartTimePlayOffThread(const TimePlayCriteria& criteria, int disk, DWORD from, DWORD to,
                                bool* left);
    // Marks a start of play by time under way for as long as it lives.
    class StartingTimePlay {
      public:
        explicit StartingTimePlay(CSearchDlg* page);
        ~StartingTimePlay();
        StartingTimePlay(const StartingTimePlay&) = delete;
        StartingTimePlay& operator=(const StartingTimePlay&) = delete;

      private:
        CSearchDlg* page_;
    };
    bool m_timePlayStarting = false;   // a start reads the disks (a stop leaves it)
    bool m_timePlayStartLeft = false;  // the start under way was left

    QLabel* m_labels[6] = {};
    QCheckBox* m_channelChecks[16] = {};
    QCheckBox* m_eventChecks[4] = {};  // manual, scheduled, motion, alarm
    QDateTimeEdit* m_startPicker = nullptr;
    QDateTimeEdit* m_endPicker = nullptr;
    QComboBox* m_busCombo = nullptr;
    QComboBox* m_lockCombo = nullptr;
    QTreeView* m_list = nullptr;
    CDisplayRowModel* m_model = nullptr;  // the list's rows, newest first at the start
    QGroupBox* m_group = nullptr;
    QLabel* m_bar = nullptr;
    std::map<int, CSkinButton*> m_buttons;

    std::map<int, std::vector<RecordingEntry>> m_channelRecordings;
    std::set<std::wstring> m_busNumbers;
    std::vector<RecorderDrive> m_searchedDrives;  // the drives of the last search
    index_query m_query{};
    // The recordings the last search found for the per-channel lists but left out by the
    // list's limit: how many, and the earliest start among them.
    struct LeftOut {
        std::uint32_t count = 0;
        DWORD from = 0;
    } m_leftOut;
    bool m_lockSupported = false;
    bool m_lockColumnHandled = false;
    int m_headerCount = 7;
    int m_sortColumn = 3;
    bool m_sortAscending = false;
    bool m_startDriveWatch = true;
    QBasicTimer m_driveWatch;
    // The disk work under way: the loop that waits for it, its ticket and the last ticket
    // that ended. UI thread only.
    QEventLoop* m_jobLoop = nullptr;
    WPARAM m_jobTicket = 0;
    WPARAM m_jobEnded = 0;
    int m_searchWork = 0;  // the search's own disk work under way (0 or 1)
    // The watch's worker side: its prober (kept from round to round), the round out, and
    // the disks told not to answer (told again only after they have answered).
    std::shared_ptr<DriveProber> m_watchProber;
    std::shared_ptr<DriveWatchJob> m_watchJob;
    WPARAM m_watchTicket = 0;
    bool m_watchRoundOut = false;
    std::set<QString> m_toldUnanswered;
    bool m_playByFile = false;
    // The folder scan's copy of the lists, its car numbers and the other pages' rows.
    std::map<int, std::vector<RecordingEntry>> m_localDirRecordings;
    std::set<std::wstring> m_localBusNumbers;
    QPointer<QObject> m_localDirRows;  // a CLocalDirRows
    QPointer<QObject> m_eventRows;     // a CResultRows
    CLocalDirRows* LocalDirRows() const {
        return dynamic_cast<CLocalDirRows*>(m_localDirRows.data());
    }
    CResultRows* EventRows() const { return dynamic_cast<CResultRows*>(m_eventRows.data()); }
    std::unique_ptr<TimePlayDriver> m_timePlay;
    QBasicTimer m_timePlayTimer;  // timer 10: drives play by time
    int m_timePlayDisk = -1;      // the disk of the row double-clicked last
    // Play by time's own search lists no row for recordings that only overlap its range, yet
    // plays them: quiet, the search keeps its "nothing listed" message for play by time to
    // tell when nothing plays either (TellNoRows).
    enum class NoRows { kNone, kNoFile, kNoMatch };
    bool m_quietNoRows = false;
    NoRows m_noRows = NoRows::kNone;
    void TellNoRows();
};
