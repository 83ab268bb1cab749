// The recording-list page: a narrow second list of the recorder disks' recordings in a time
// range (every channel, every event type, locked or not, any bus), with its own results. The
// main dialog builds it hidden and nothing shows it; a play request sent to it plays the
// selected row by file. UI thread only.
#pragma once

#include <vector>

#include "browse/search/search_results.h"
#include "platform/worker_result.h"
#include "shell/main_page.h"

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QTreeWidget;
class CSkinButton;

class CFileListDlg : public CMainPage {
    Q_OBJECT

  public:
    enum ControlId {
        kIdList = 1002,
        kIdStartPicker = 1006,
        kIdEndPicker = 1007,
        kIdStartLabel = 1015,
        kIdEndLabel = 1016,
        kIdSearch = 1018,
        kIdGroup = 1053,
    };
    static constexpr int kDialogId = 219;

    explicit CFileListDlg(QWidget* parent = nullptr);
    ~CFileListDlg() override;

    void OnSearch();
    void OnPlayByFile();
    void LayoutControls() override;
    void RelabelTexts() override;

    const std::vector<RecordDisplayItem>& Rows() const { return m_rows; }
    const std::vector<RecordingEntry>& Entries() const { return m_entries; }
    // A search whose disks are still being read.
    bool Loading() const { return m_load.Running(); }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // What a search's worker found: the query as the search left it, the index search's
    // count, whether it went over the list's limit, and the rows.
    struct FileListLoad {
        index_query query{};
        int found = 0;
        bool overLimit = false;
        SearchRows rows;
    };

    void OnInitDialog();
    void OnSearchLoaded(FileListLoad load);
    void FillList();
    void PlainMessage(const QString& text);
    void Message(const char* key);

    QLabel* m_startLabel = nullptr;
    QLabel* m_endLabel = nullptr;
    QDateTimeEdit* m_startPicker = nullptr;
    QDateTimeEdit* m_endPicker = nullptr;
    CSkinButton* m_search = nullptr;
    QGroupBox* m_group = nullptr;
    QTreeWidget* m_list = nullptr;

    std::vector<RecordDisplayItem> m_rows;
    std::vector<RecordingEntry> m_entries;  // one per row, the page's own
    index_query m_query{};
    platform::WorkerResult<FileListLoad> m_load;
};
