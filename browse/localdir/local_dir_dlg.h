// The "Local folder" page: lists the recordings of a folder of copies that fall into a time
// range and, optionally, carry one bus number, and plays the folder by time across its
// channels or from a double-clicked row. It fills the search page's lists through the browse
// link; a UI timer watches that the folder still exists. Runs on the UI thread; the folder
// is scanned and watched on workers whose results come back as messages, while the page
// shows that it loads.
#pragma once

#include <QBasicTimer>
#include <vector>

#include "browse/browse_link.h"
#include "browse/listed_recording.h"
#include "browse/search/search_results.h"
#include "browse/sorted_list_page.h"
#include "platform/worker_result.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class CDisplayRowModel;
class CSkinButton;

class CLocalDirDlg : public CSortedListPage, public CLocalDirRows {
    Q_OBJECT
  public:
    enum ControlId {
        kIdBusLabel = 1082,
        kIdBusCombo = 1088,
        kIdFolder = 1086,
        kIdBrowse = 1087,
        kIdStartLabel = 1089,
        kIdStartPicker = 1090,
        kIdEndLabel = 1091,
        kIdEndPicker = 1092,
        kIdSearch = 1094,
        kIdPlayDir = 1095,
        kIdList = 1093,
    };
    static constexpr int kDialogId = 173;
    static constexpr int kDirWatchMs = 3000;
    static constexpr const char* kListFileName = "korvaneplay.txt";

    CLocalDirDlg(QWidget* parent, CBrowseLink* link);
    ~CLocalDirDlg() override;

    void OnBrowse();
    void OnSearch();
    void OnPlayDir();
    void OnDblclkList() override;
    // One round of the folder watch.
    void DirWatchTick();
    bool DirWatchRunning() const { return m_dirWatch.isActive(); }
    const std::vector<RecordDisplayItem>& Rows() const;
    // A scan of the folder still runs.
    bool Loading() const { return m_load.Running() || m_rowCheck.Running(); }
    // A round of the folder watch still waits for its answer.
    bool Watching() const { return m_watch.Running(); }

    void LayoutControls() override;
    void RelabelTexts() override;

    // CLocalDirRows
    void ClearRows() override;
    void ResetBusNumbers() override;
    void AddBusNumber(const std::wstring& busNumber) override;

  protected:
    void timerEvent(QTimerEvent* event) override;
    void SortRows(int column, bool ascending) override;

  private:
    // A scan of the folder, by Browse (the entries only) or by Search: the folder, range and
    // channel keys it was asked with, whether the folder lies on a recorder disk, the entries
    // and (Search) the channels filed from them.
    struct FolderLoad {
        bool search = false;
        bool fileAsBrowsed = false;  // the scan also stands for a Browse's that was left
        std::string folder;
        DWORD from = 0;
        DWORD to = 0;
        ChannelRecordingMap channels;
        bool onRecorderDrive = false;
        std::vector<RecordingEntry> entries;
    };
    struct FolderWatch {
        QString folder;
        bool isFolder = false;
    };

    void OnInitDialog();
    void OnFolderLoaded(FolderLoad load);
    void OnFolderWatched(const FolderWatch& round);
    void FilterAndFillList(DWORD from, DWORD to);
    std::string FolderText() const;
    void StartDirWatch();

    CBrowseLink* m_link;
    QLabel* m_busLabel = nullptr;
    QLabel* m_startLabel = nullptr;
    QLabel* m_endLabel = nullptr;
    QComboBox* m_busCombo = nullptr;
    QLineEdit* m_folder = nullptr;
    QDateTimeEdit* m_startPicker = nullptr;
    QDateTimeEdit* m_endPicker = nullptr;
    CSkinButton* m_browse = nullptr;
    CSkinButton* m_search = nullptr;
    CSkinButton* m_playDir = nullptr;
    CDisplayRowModel* m_model = nullptr;
    QBasicTimer m_dirWatch;
    platform::WorkerResult<FolderLoad> m_load;
    bool m_browseScanRunning = false;  // m_load's run is a Browse's scan
    platform::WorkerResult<FolderWatch> m_watch;
    // The look at a double-clicked row's file before it plays, on a worker.
    struct RowCheck {
        RecordingEntry entry;
        ListedRecording found = ListedRecording::There;
    };
    void OnRowChecked(const RowCheck& check);
    platform::WorkerResult<RowCheck> m_rowCheck;
};

CMainPage* MakeLocalDirPage(QWidget* parent, int dialogId);
