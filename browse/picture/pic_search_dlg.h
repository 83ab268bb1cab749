// The picture page: lists the still pictures of the recorder disks' picture stores whose
// files overlap a time range, and exports one or all of them as JPEG files into the picture
// folder. The main dialog builds it but shows no tab button for it. Runs on the UI thread; a
// search and the export of one picture read and write the disks on workers whose results
// come back as messages, while the page shows that they run.
#pragma once

#include <functional>
#include <vector>

#include "media/disk/picture_store.h"
#include "platform/worker_result.h"
#include "shell/main_page.h"

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class CSkinButton;

class CPicSearchDlg : public CMainPage {
    Q_OBJECT

  public:
    enum ControlId {
        kIdStartLabel = 1134,
        kIdStartPicker = 1135,
        kIdEndLabel = 1136,
        kIdEndPicker = 1137,
        kIdSearch = 1138,
        kIdList = 1139,
        kIdTraineeLabel = 1141,
        kIdTrainee = 1142,
        kIdDriverLabel = 1143,
        kIdDriver = 1144,
        kIdGroup = 1145,
        kIdSetPath = 1146,
        kIdSinglePic = 1147,
        kIdAllPic = 1148,
    };
    static constexpr int kDialogId = 205;

    explicit CPicSearchDlg(QWidget* parent = nullptr);
    ~CPicSearchDlg() override;

    void OnSearch();
    void OnSetPath();
    void OnSinglePic();
    void OnAllPic();
    void SortByColumn(int column, bool ascending);
    void LayoutControls() override;
    void RelabelTexts() override;

    // The drive roots holding at least one store file.
    static std::vector<std::string> FindPicDrives();

    const std::vector<PicInfo>& Pictures() const { return m_pictures; }
    // The picture of each list row, top to bottom.
    const std::vector<int>& RowOrder() const { return m_order; }
    // A search or the export of one picture still runs.
    bool Loading() const { return m_load.Running() || m_export.Running(); }

    // Set path (1146) runs this when set (tests), else the picture-path dialog.
    std::function<void()> m_onSetPath;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct SingleExport {
        int failed = 0;
        PicExportFailure first;
    };

    void OnInitDialog();
    void OnSearchLoaded(std::vector<PicInfo> pictures);
    void OnSinglePicExported(const SingleExport& done);
    void FillPicList();
    void ShowRows();
    void Message(const QString& text);
    // "Done", or how many failed and why the first did.
    void TellExport(int failed, const PicExportFailure& first);

    QLabel* m_startLabel = nullptr;
    QLabel* m_endLabel = nullptr;
    QLabel* m_traineeLabel = nullptr;
    QLabel* m_driverLabel = nullptr;
    QLineEdit* m_trainee = nullptr;
    QLineEdit* m_driver = nullptr;
    QDateTimeEdit* m_startPicker = nullptr;
    QDateTimeEdit* m_endPicker = nullptr;
    QGroupBox* m_group = nullptr;
    CSkinButton* m_search = nullptr;
    CSkinButton* m_setPath = nullptr;
    CSkinButton* m_single = nullptr;
    CSkinButton* m_all = nullptr;
    QTreeWidget* m_list = nullptr;

    std::vector<PicInfo> m_pictures;  // in search order
    std::vector<int> m_order;         // the list's rows: indexes into m_pictures
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    platform::WorkerResult<std::vector<PicInfo>> m_load;
    platform::WorkerResult<SingleExport> m_export;
};
