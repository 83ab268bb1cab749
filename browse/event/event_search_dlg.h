// The "Event" page: lists the events a recorder logged in its event file, in a time range and
// optionally of one type, and plays every listed event or a double-clicked one with seconds
// before and after it, through the search page's event play. Runs on the UI thread only.
#pragma once

#include <string>
#include <vector>

#include "browse/browse_link.h"
#include "browse/sorted_list_page.h"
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

    void LayoutControls() override;
    void RelabelTexts() override;
    void ClearRows() override;

  protected:
    void SortRows(int column, bool ascending) override;

  private:
    void OnInitDialog();
    void LoadTypeNames();
    // Reads the two second counts into the settings; false when one is not a number.
    bool StoreSeconds(int* pre, int* post);
    std::string PlayRoot() const;
    // False, with the message naming the disk, when another card now sits where the listed
    // events were read.
    bool EventDiskUnchanged();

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
};

CMainPage* MakeEventPage(QWidget* parent, int dialogId);
