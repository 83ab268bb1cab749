/*
 * Lists the recordings found in a folder the user picks, filtered by time range and car number,
 * and starts their play by row or by range. Three jobs run on workers and answer by window
 * message: m_load scans the folder, m_watch asks whether it is still there, and m_rowCheck looks
 * at a double-clicked recording's file. The full scan is kept in the link's LocalDirLists, while
 * ChannelLists and g_recordingList hold what passed the filter. A browse or search stops the
 * current play and drops a pending row check, so that neither goes on with lists that have been
 * replaced.
 */
#include "browse/localdir/local_dir_dlg.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimerEvent>
#include <QTreeView>
#include <algorithm>

#include "browse/display_row_model.h"
#include "browse/listed_recording.h"
#include "browse/localdir/local_dir_scan.h"
#include "browse/page_controls.h"
#include "browse/search/search_dlg.h"
#include "browse/search/search_page_host.h"
#include "platform/program_dir.h"
#include "platform/user_prompts.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/player_page.h"
#include "shell/controls/skin_button.h"
#include "shell/main_host.h"
#include "shell/private_messages.h"
#include "shell/recorder_drives.h"
#include "shell/settings.h"

namespace {

struct Column {
    const char* key;
    int width;
};

// In the order of CDisplayRowModel's columns: entry i gives the header key and first width of
// model column i. LayoutControls sets widths of its own later.
const Column kColumns[] = {
    {"T_Index", 80},          {"T_CarNumber", 90}, {"T_Chn", 70},
    {"BtStartTime", 140},     {"BtEndTime", 140},  {"T_KB", 90},
    {"T_PrecisionTime", 102},
};

template <typename W>
W* Make(QWidget* parent, int id, int x, int y, int w, int h) {
    auto* widget = MakePageControl<W>(parent, id);
    widget->setGeometry(x, y, w, h);
    return widget;
}

}  // namespace

CLocalDirDlg::CLocalDirDlg(QWidget* parent, CBrowseLink* link)
    : CSortedListPage(parent, kDialogId, 3),
      m_link(link),
      m_load(this, WM_PAGE_LOADED),
      m_watch(this, WM_PAGE_WATCHED),
      m_rowCheck(this, WM_PAGE_CHECKED) {
    // Each job has its own message, so wParam and lParam reach the holder that started the job.
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PAGE_LOADED) {
            if (std::optional<FolderLoad> load = m_load.Take(wParam, lParam))
                OnFolderLoaded(std::move(*load));
        } else if (message == WM_PAGE_WATCHED) {
            if (std::optional<FolderWatch> round = m_watch.Take(wParam, lParam))
                OnFolderWatched(*round);
        } else if (message == WM_PAGE_CHECKED) {
            if (std::optional<RowCheck> check = m_rowCheck.Take(wParam, lParam))
                OnRowChecked(*check);
        }
        return LRESULT(0);
    });
    OnInitDialog();
    // Handed over only after OnInitDialog, because ResetBusNumbers and AddBusNumber use the combo
    // box and model made there.
    if (m_link) m_link->SetLocalDirRows(this);
}

CLocalDirDlg::~CLocalDirDlg() {
    // The handler's lambda uses this page, so it goes before the page's members do.
    platform::RemoveMessageHandler(this);
    m_dirWatch.stop();
}

// The positions given here are a start only; LayoutControls moves the right-hand controls and
// sizes the list to the page.
void CLocalDirDlg::OnInitDialog() {
    m_startLabel = Make<QLabel>(this, kIdStartLabel, 20, 15, 70, 24);
    m_startPicker = Make<QDateTimeEdit>(this, kIdStartPicker, 95, 15, 170, 24);
    m_endLabel = Make<QLabel>(this, kIdEndLabel, 414, 15, 70, 24);
    m_endPicker = Make<QDateTimeEdit>(this, kIdEndPicker, 534, 15, 170, 24);
    m_busLabel = Make<QLabel>(this, kIdBusLabel, 20, 50, 110, 24);
    m_busCombo = Make<QComboBox>(this, kIdBusCombo, 135, 50, 130, 24);
    m_folder = Make<QLineEdit>(this, kIdFolder, 354, 50, 250, 24);
    m_browse = Make<CSkinButton>(this, kIdBrowse, 614, 48, 90, 28);
    m_search = Make<CSkinButton>(this, kIdSearch, 494, 84, 100, 28);
    m_playDir = Make<CSkinButton>(this, kIdPlayDir, 604, 84, 100, 28);

    // 1., 2. The car numbers and the range; the start is kept as "StartDirTime".
    m_busCombo->addItem(PageText("BtALL"));
    m_busCombo->setCurrentIndex(0);
    SetUpRangePickers(m_startPicker, m_endPicker, g_localDirStartTime.load());
    // Connected after the pickers were set up, so putting in the kept start does not store it
    // again.
    connect(m_startPicker, &QDateTimeEdit::dateTimeChanged, this,
            [this] { g_localDirStartTime = static_cast<int>(PickerSeconds(m_startPicker)); });

    // 3. The list, newest first.
    m_model = new CDisplayRowModel(this);
    SetUpList(Make<QTreeView>(this, kIdList, 9, 120, 736, 400), m_model);
    // Follows SetUpList, because a view without a model has no columns to size.
    for (int i = 0; i < int(std::size(kColumns)); ++i) m_list->setColumnWidth(i, kColumns[i].width);

    // 4. Buttons.
    for (CSkinButton* button : {m_browse, m_search, m_playDir}) SkinPageButton(button);
    connect(m_browse, &QPushButton::clicked, this, &CLocalDirDlg::OnBrowse);
    connect(m_search, &QPushButton::clicked, this, &CLocalDirDlg::OnSearch);
    connect(m_playDir, &QPushButton::clicked, this, &CLocalDirDlg::OnPlayDir);
    RelabelTexts();
}

void CLocalDirDlg::RelabelTexts() {
    m_busLabel->setText(PageText("T_CarNumber"));
    m_startLabel->setText(PageText("BtStartTime"));
    m_endLabel->setText(PageText("BtEndTime"));
    m_browse->setText(PageText("BtFilePath"));
    m_search->setText(PageText("T_Search"));
    m_playDir->setText(PageText("T_PlayDir"));
    QStringList headers;
    for (const Column& c : kColumns) headers << PageText(c.key);
    m_model->SetHeaders(headers);
    // The filter goes back to "all".
    m_busCombo->insertItem(0, PageText("BtALL"));
    // The former "all" entry now sits at index 1 and is dropped, while the car numbers behind it
    // stay. This holds on the first call too, as OnInitDialog has already added one.
    if (m_busCombo->count() > 1) m_busCombo->removeItem(1);
    m_busCombo->setCurrentIndex(0);
}

// Gives the path as UTF-8, the form the scan and the recorder root test take it in.
std::string CLocalDirDlg::FolderText() const {
    return m_folder->text().toStdString();
}

void CLocalDirDlg::OnBrowse() {
    // Keeps a second folder dialog from being opened over the first; the button is enabled again
    // at the end, after a cancel too.
    m_browse->setEnabled(false);
    const QString folder = platform::AskFolder(this, PageText("T_SelectDir"), m_folder->text());
    if (!folder.isEmpty() && m_link) {
        // What plays keeps copies of its entries; stop it before its lists are replaced.
        if (CPlayBackDlg* panel = ThePlayerPanel()) panel->StopCurrentPlay();
        m_link->ClearSearchRows();
        m_rowCheck.Forget();  // a row asked for before would play from the old lists
        m_folder->setText(folder);
        // Copied here because the worker may not read the line edit.
        const std::string path = FolderText();
        const bool started = m_load.Start([path] {
            FolderLoad load;
            load.entries = ScanRecordingFolder(path);
            return load;
        });
        // Marks the running load as a browse, so that a search started before it ends knows it has
        // to file the scan in its place.
        m_browseScanRunning = started;
        ShowPageBusy(this, started);
    }
    m_browse->setEnabled(true);
}

void CLocalDirDlg::OnSearch() {
    if (!m_link) return;
    if (CPlayBackDlg* panel = ThePlayerPanel()) panel->StopCurrentPlay();
    m_link->ClearEventRows();
    m_link->ClearEventPlay();
    m_link->ClearSearchRows();
    m_rowCheck.Forget();  // a row asked for before would play from the old lists
    for (auto& [channel, list] : m_link->ChannelLists()) list.clear();
    // The recorder drives are probed, the folder scanned and the debug listing written on the
    // load's worker, in this order; the folder, range and channels are taken now.
    FolderLoad request;
    request.search = true;
    // A Browse whose scan has not come yet is left for this search, which files its scan as
    // that one would have before it filters.
    request.fileAsBrowsed = m_load.Running() && m_browseScanRunning;
    // Reset only after fileAsBrowsed has read it. The browse's own result is given up, so
    // OnFolderLoaded would not get to reset it.
    m_browseScanRunning = false;
    request.folder = FolderText();
    request.from = PickerSeconds(m_startPicker);
    request.to = PickerSeconds(m_endPicker);
    // Takes over just the channel keys, each with an empty list, so that the worker files its scan
    // into a map of its own and not into the shared one.
    for (const auto& [channel, list] : m_link->ChannelLists()) request.channels[channel];
    const std::string listFile = platform::TempFilePathUtf8(kListFileName);
    // Needs mutable, since the request is moved out of the lambda into the load.
    const bool started = m_load.Start([request, listFile]() mutable {
        FolderLoad load = std::move(request);
        std::vector<std::string> roots;
        for (const RecorderDrive& drive : ProbeRecorderDrivesToRead())
            roots.push_back(drive.rootUtf8);
        load.onRecorderDrive = IsOnRecorderRoot(load.folder, roots);
        // Returns without a scan; OnFolderLoaded tells the user of a recorder drive and does
        // nothing further for an empty folder.
        if (load.onRecorderDrive || load.folder.empty()) return load;
        load.entries = ScanRecordingFolder(load.folder);
        // FileScannedEntries wants a list to fill, but this one is dropped: g_recordingList is
        // shared and is filled on the UI thread in OnFolderLoaded.
        std::vector<RecordingEntry> all;
        FileScannedEntries(load.entries, load.channels, all);
        // A debug listing of every scanned recording; skipped when it cannot be written.
        if (!load.channels.empty() && std::int32_t(load.to) >= std::int32_t(load.from))
            WriteLocalListFile(listFile, load.channels);
        return load;
    });
    ShowPageBusy(this, started);
}

void CLocalDirDlg::OnFolderLoaded(FolderLoad load) {
    // A row check may still be out, and the busy state has to last until that ends too.
    // OnRowChecked does the same for a running scan.
    ShowPageBusy(this, m_rowCheck.Running());
    if (!m_link) return;
    // A browse only files its scan; the list is filled by a search.
    if (!load.search) {
        m_browseScanRunning = false;
        m_link->FileLocalDirScan(load.entries);
        return;
    }
    if (load.fileAsBrowsed) m_link->FileLocalDirScan(load.entries);
    if (load.onRecorderDrive) {
        PageMessage(this, "MessageNoSupportUsb");
        return;
    }
    if (load.folder.empty()) return;
    ChannelRecordingMap& channels = m_link->ChannelLists();
    ClearRows();
    m_link->LocalDirLists().clear();
    FileScannedEntries(load.entries, channels, g_recordingList);
    // A copy, because FilterAndFillList reads the full scan from LocalDirLists while it empties
    // and replaces ChannelLists. With one map for both, the filter would find nothing.
    m_link->LocalDirLists() = channels;
    ClearRows();
    FilterAndFillList(load.from, load.to);
    StartDirWatch();
}

void CLocalDirDlg::FilterAndFillList(DWORD from, DWORD to) {
    const ChannelRecordingMap& scanned = m_link->LocalDirLists();
    if (scanned.empty()) return;
    ChannelRecordingMap& channels = m_link->ChannelLists();
    // Emptied before the range is tested, so a range that ends before it starts leaves no
    // recordings in the channel lists. The channel keys stay.
    for (auto& [channel, list] : channels) list.clear();
    if (std::int32_t(to) < std::int32_t(from)) {
        PageMessage(this, "MessageEndTime");
        return;
    }
    const std::wstring bus = m_busCombo->currentText().toStdWString();
    // Index 0 is "all" and passes a null pointer, so its translated text is not taken for a car
    // number.
    LocalDirFilter kept =
        FilterLocalDir(scanned, from, to, m_busCombo->currentIndex() > 0 ? &bus : nullptr);
    channels = std::move(kept.channels);
    g_recordingList = std::move(kept.list);
    // Sorted before the model gets the rows, so the view goes through one reset and not two.
    if (NeedsSort()) SortDisplayRows(kept.rows, SortColumn(), SortAscending());
    m_model->SetRows(std::move(kept.rows));
}

const std::vector<RecordDisplayItem>& CLocalDirDlg::Rows() const {
    return m_model->Rows();
}

void CLocalDirDlg::SortRows(int column, bool ascending) {
    m_model->SortBy(column, ascending);
}

void CLocalDirDlg::OnPlayDir() {
    // Needs a scan already filed by a browse or search. The range is read from the pickers at the
    // click and may differ from the last search's.
    if (!m_link || m_link->LocalDirLists().empty()) return;
    m_link->ClearSearchRows();
    m_link->PlayDirByTime(PickerSeconds(m_startPicker), PickerSeconds(m_endPicker));
    StartDirWatch();
}

void CLocalDirDlg::OnDblclkList() {
    // Comes before the tests, so a double click ends the current play even when it then finds no
    // row or entry to start.
    if (CPlayBackDlg* panel = ThePlayerPanel()) panel->OnStop();
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty() || !m_link) return;
    // The row carries its entry's row number, so a sorted list plays the clicked row.
    const int rowNumber = selected.back().data(Qt::UserRole).toInt();
    auto entry = std::find_if(g_recordingList.begin(), g_recordingList.end(),
                              [&](const RecordingEntry& e) { return e.rowNumber == rowNumber; });
    if (entry == g_recordingList.end()) return;
    // The folder may be on a share or card that hangs: its file is looked at on a worker.
    const RecordingEntry chosen = *entry;
    // Works on a copy, so a search that replaces g_recordingList meanwhile does not pull the entry
    // away from the worker.
    const bool started = m_rowCheck.Start([chosen] {
        return RowCheck{chosen, CheckListedRecording(chosen)};
    });
    // A scan still running keeps the page busy even if this check did not start.
    ShowPageBusy(this, started || m_load.Running());
}

void CLocalDirDlg::OnRowChecked(const RowCheck& check) {
    ShowPageBusy(this, m_load.Running());
    if (!m_link || !TellListedRecording(this, check.entry, check.found)) return;
    // Passes the recording's own start and the end picker's time as it stands now, after the
    // check, not as it was at the double click.
    m_link->PlayFromTime(check.entry.result.start, PickerSeconds(m_endPicker));
}

void CLocalDirDlg::StartDirWatch() {
    // Starting an active timer again would begin its interval anew, so a running one is left
    // alone.
    if (!m_dirWatch.isActive()) m_dirWatch.start(kDirWatchMs, this);
}

void CLocalDirDlg::DirWatchTick() {
    // Asked of the disk on the watch's worker; a round whose disk has not answered yet is
    // not joined by another.
    if (m_watch.Running()) return;
    const QString folder = m_folder->text();
    // The folder travels with the answer so that OnFolderWatched can tell which folder it is
    // about.
    m_watch.Start([folder] { return FolderWatch{folder, QFileInfo(folder).isDir()}; });
}

void CLocalDirDlg::OnFolderWatched(const FolderWatch& round) {
    // An answer about a folder no longer shown is dropped: if A was asked about and the user has
    // since picked B, a missing A must not clear B's rows.
    if (round.isFolder || round.folder != m_folder->text()) return;
    if (m_link)
        for (auto& [channel, list] : m_link->LocalDirLists()) list.clear();
    ClearRows();
}

// Timer ids other than the folder watch's go on to the base page, which would otherwise miss its
// ticks.
void CLocalDirDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_dirWatch.timerId()) {
        DirWatchTick();
        return;
    }
    CMainPage::timerEvent(event);
}

void CLocalDirDlg::ClearRows() {
    m_model->Clear();
}

// Puts "all" back at index 0, the place FilterAndFillList and RelabelTexts count on.
void CLocalDirDlg::ResetBusNumbers() {
    m_busCombo->clear();
    m_busCombo->addItem(PageText("BtALL"));
    m_busCombo->setCurrentIndex(0);
    ClearRows();
}

// Appended behind "all" without a look for duplicates, so the caller has to pass each number once.
void CLocalDirDlg::AddBusNumber(const std::wstring& busNumber) {
    m_busCombo->addItem(QString::fromStdWString(busNumber));
}

void CLocalDirDlg::LayoutControls() {
    FitToParent();
    const int w = width();
    auto alignRight = [](QWidget* widget, int right) {
        widget->move(right - widget->width(), widget->y());
    };
    // Placed from right to left, as a control may be set by the x of one placed before it. At
    // width 753 the 90 wide browse button goes to 753 - 50 - 90 = 613, and the folder box ends 10
    // short of that, at 603.
    alignRight(m_browse, w - 50);
    alignRight(m_folder, m_browse->x() - 10);
    alignRight(m_endPicker, w - 50);
    alignRight(m_endLabel, m_endPicker->x() - 50);
    alignRight(m_playDir, w - 50);
    alignRight(m_search, m_playDir->x() - 10);
    // QRect's bottom is one less than y plus height, hence the + 1: a button at y 84, 28 high,
    // gives 111 + 1 + 8 = 120.
    const int top = m_search->geometry().bottom() + 1 + 8;
    m_list->setGeometry(9, top, std::max(w - 18, 0), std::max(height() - 8 - top, 0));
    // Spreads the width beyond 753 evenly over the seven columns: a page 893 wide gives each 20
    // more. A narrower page makes x negative, and the columns shrink until they reach the least
    // width passed below.
    const int x = (w - 753) / 7;
    const int widths[7] = {70, 90, 70, 140, 140, 100, 120};
    // As on the search page: the start and end times never lose their seconds.
    const int timeWidth = TimeColumnWidth(m_list);
    for (int i = 0; i < 7; ++i)
        SetColumnWidthAtLeast(m_list, i, widths[i] + x, (i == 3 || i == 4) ? timeWidth : 20);
}

// The link is looked up from the parent. The page can be built without one, but then it starts no
// scan and no play.
CMainPage* MakeLocalDirPage(QWidget* parent, int) {
    return new CLocalDirDlg(parent, SearchPageLink(parent));
}
