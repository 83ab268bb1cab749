// The "Event" page: lists the events a recorder logged in its event file, in a time range and
// optionally of one type, and plays every listed event or a double-clicked one with seconds
// before and after it, through the search page's event play. Runs on the UI thread; the event
// file is found and read, and its disk asked about before a play, on workers whose results
// come back as messages, while the page shows that it loads.
#pragma once

#include <string>
#include <vector>

#include "browse/browse_link.h"
#include "browse/event/event_pairing.h"
#include "browse/sorted_list_page.h"
#include "platform/worker_result.h"
#include "shell/recorder_drives.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class CEventListModel;
class CSkinButton;

class CEventSearchDlg : public CSortedListPage, public CResultRows {
    Q_OBJECT
  public:
    enum ControlId {
        kIdStartLabel = 1089,
        kIdStartPicker = 1090,
        kIdEndLabel = 1091,
        kIdEndPicker = 1092,
        kIdTypeLabel = 1017,
        kIdTypeCombo = 1102,
        kIdBeforeLabel = 1118,
        kIdBefore = 1116,
        kIdBeforeUnit = 1128,
        kIdAfterLabel = 1119,
        kIdAfter = 1117,
        kIdAfterUnit = 1129,
        kIdSearch = 1094,
        kIdPlay = 1095,
        kIdList = 1115,
    };
    static constexpr int kDialogId = 196;
    static constexpr int kMaxSeconds = 65535;

    CEventSearchDlg(QWidget* parent, CBrowseLink* link);
    ~CEventSearchDlg() override;

    void OnSearch();
    void OnPlay();
    void OnDblclkList() override;
    CEventListModel* Model() const { return m_model; }
    // The drive root of the event file of the last search.
    const std::string& EventRoot() const { return m_eventRoot; }
    // A load of the type names or of a search, or a play's check of the disk, still runs.
    bool Loading() const { return m_load.Running() || m_playCheck.Running(); }

    void LayoutControls() override;
    void RelabelTexts() override;
    void ClearRows() override;

  protected:
    void SortRows(int column, bool ascending) override;

  private:
    // What the load's worker read: the event file (none: empty path), for a search the type
    // names when they were read again, a range that ends before it starts, the events and
    // the drive they were read from; else only the type names.
    struct EventLoad {
        bool search = false;
        EventFileLocation file;
        bool namesRead = false;
        std::vector<QString> typeNames;
        bool badRange = false;
        EventSearch found;
        std::vector<QString> names;
        LogicalDrive drive;
    };
    // A play asked for, with what its check found of the events' disk.
    struct PlayCheck {
        int event = -1;  // -1: every listed event
        int pre = 0;
        int post = 0;
        std::string root;
        LogicalDrive now;
        bool recorderRoot = false;
    };

    void OnInitDialog();
    void LoadTypeNames();
    // The combo's entries: "All" and the names, or "null" without names.
    void ShowTypeNames(const std::vector<QString>* names);
    void OnEventsLoaded(EventLoad load);
    // Reads the two second counts into the settings; false when one is not a number.
    bool StoreSeconds(int* pre, int* post);
    // Plays once the events' disk was found unchanged (else says it changed).
    void PlayChecked(int event, int pre, int post);
    void OnPlayChecked(const PlayCheck& check);

    CBrowseLink* m_link;
    QLabel* m_labels[5] = {};  // start, end, type, before, after
    QLabel* m_units[2] = {};
    QDateTimeEdit* m_startPicker = nullptr;
    QDateTimeEdit* m_endPicker = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QLineEdit* m_before = nullptr;
    QLineEdit* m_after = nullptr;
    CSkinButton* m_search = nullptr;
    CSkinButton* m_play = nullptr;
    CEventListModel* m_model = nullptr;
    std::vector<QString> m_typeNames;  // the combo's type names; entry p - 1 is position p
    std::string m_eventRoot;
    LogicalDrive m_eventDrive;  // the drive at m_eventRoot when its events were read
    platform::WorkerResult<EventLoad> m_load;
    platform::WorkerResult<PlayCheck> m_playCheck;
};

CMainPage* MakeEventPage(QWidget* parent, int dialogId);
