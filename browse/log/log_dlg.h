// The log page: searches a recorder's log.bin (found on the drives or chosen) by log type and
// time range, lists the hits newest first, sorts them by a column and exports them as UTF-16
// text. Runs on the UI thread; the log file is found and read, and the export written, on
// workers whose results come back as messages, while the page shows that they run.
#pragma once

#include <vector>

#include "browse/log/log_rows.h"
#include "platform/worker_result.h"
#include "shell/main_page.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTreeWidget;
class CSkinButton;

class CLogDlg : public CMainPage {
    Q_OBJECT

  public:
    enum ControlId {
        kIdTypeLabel = 1068,
        kIdTypeCombo = 1069,
        kIdStartLabel = 1070,
        kIdStartPicker = 1071,
        kIdEndLabel = 1072,
        kIdEndPicker = 1073,
        kIdSearch = 1074,
        kIdList = 1075,
        kIdExport = 1076,
        kIdBrowse = 1078,
        kIdPath = 1079,
    };
    static constexpr int kDialogId = 167;

    explicit CLogDlg(QWidget* parent = nullptr);
    ~CLogDlg() override;

    void OnSearchLog();
    void OnBrowseLogFile();
    void OnExportLog();
    void SortByColumn(int column, bool ascending);
    void LayoutControls() override;
    void RelabelTexts() override;

    // The first drive whose root holds log.bin (any case); empty when none does.
    static QString FindLogFile();

    // A search whose log file is still being found or read, or an export being written.
    bool Loading() const { return m_load.Running() || m_exportRun.Running(); }

    const std::vector<LogRow>& Rows() const { return m_rows; }
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // What a search's worker found: the log file's path (empty when none), a range that ends
    // before it starts, or the file's hits.
    struct LogLoad {
        QString path;
        bool badRange = false;
        LogSearch search;
    };

    void OnInitDialog();
    void OnSearchLoaded(LogLoad load);
    // An export of the rows to `target`: its worker asks first whether a file of that name is
    // there when askFirst is set (and then writes nothing), else writes it.
    struct LogExport {
        QString target;
        bool askFirst = false;
        std::array<QString, 4> header;
        std::vector<LogRow> rows;
        bool written = false;
        int error = 0;
    };
    void StartExport(LogExport job);
    void OnExportDone(LogExport job);
    void FillTypeCombo();
    void FillList();
    void ClearList();
    void Message(const char* key, const char* caption);
    DWORD PickerSeconds(QDateTimeEdit* picker) const;

    QLabel* m_typeLabel = nullptr;
    QLabel* m_startLabel = nullptr;
    QLabel* m_endLabel = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QDateTimeEdit* m_startPicker = nullptr;
    QDateTimeEdit* m_endPicker = nullptr;
    QLineEdit* m_path = nullptr;
    CSkinButton* m_search = nullptr;
    CSkinButton* m_browse = nullptr;
    CSkinButton* m_export = nullptr;
    QTreeWidget* m_list = nullptr;

    std::vector<LogRow> m_rows;
    platform::WorkerResult<LogLoad> m_load;
    platform::WorkerResult<LogExport> m_exportRun;
    int m_sortColumn = 1;
    bool m_sortAscending = true;
};
