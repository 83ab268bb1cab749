/*
 * Searches the recorder drives for recordings in a time range and lists their start and end times
 * in two columns. OnSearch clears the old results, reads the pickers on the UI thread and hands
 * the disk work to a worker through m_load; the answer comes back as WM_PAGE_LOADED, and
 * OnSearchLoaded sorts the rows and fills the list. The list items carry no row data of their own,
 * so item i has to stay m_rows[i]. A play request goes from the selected item's position to its
 * row, and from there by sequence number to the entry in m_entries.
 */
#include "browse/filelist/file_list_dlg.h"

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>

#include "browse/page_controls.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"
#include "shell/export_busy.h"
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/private_messages.h"
#include "shell/recorder_drives.h"
#include "shell/settings.h"

using browse::Lang;

namespace {

// Indexed by list column: 0 heads the rows' startText and 1 their endText, as FillList sets them.
const char* const kColumnKeys[2] = {"BtStartTime", "BtEndTime"};
constexpr int kColumnWidth = 140;

// With the left edge at 16, a picker starts at 16 + 100 + 6 = 122 and ends at 302; the search
// button at 16 + 100 + 180 + 18 = 314 leaves a gap of 12.
constexpr int kTop = 10, kRowHeight = 24, kLabelWidth = 100, kPickerWidth = 180;

}  // namespace

CFileListDlg::CFileListDlg(QWidget* parent)
    : CMainPage(parent, kDialogId), m_load(this, WM_PAGE_LOADED) {
    OnInitDialog();
    // Set once the controls exist, since both messages lead to code that uses m_list.
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PLAY_SELECTED_FILE) OnPlayByFile();
        // Take can come back empty; the page and its busy state then stay as they are.
        if (message == WM_PAGE_LOADED)
            if (std::optional<FileListLoad> load = m_load.Take(wParam, lParam))
                OnSearchLoaded(std::move(*load));
        return LRESULT(0);
    });
}

CFileListDlg::~CFileListDlg() {
    // The handler's lambda holds this page's pointer, so it goes before the members it uses.
    platform::RemoveMessageHandler(this);
}

void CFileListDlg::OnInitDialog() {
    m_group = new QGroupBox(this);
    browse::NameControl(m_group, kIdGroup);
    m_group->hide();
    m_startLabel = new QLabel(this);
    browse::NameControl(m_startLabel, kIdStartLabel);
    m_startLabel->setGeometry(16, kTop, kLabelWidth, kRowHeight);
    m_startPicker = new QDateTimeEdit(this);
    browse::NameControl(m_startPicker, kIdStartPicker);
    m_startPicker->setGeometry(16 + kLabelWidth + 6, kTop, kPickerWidth, kRowHeight);
    m_endLabel = new QLabel(this);
    browse::NameControl(m_endLabel, kIdEndLabel);
    m_endLabel->setGeometry(16, kTop + 30, kLabelWidth, kRowHeight);
    m_endPicker = new QDateTimeEdit(this);
    browse::NameControl(m_endPicker, kIdEndPicker);
    m_endPicker->setGeometry(16 + kLabelWidth + 6, kTop + 30, kPickerWidth, kRowHeight);
    m_search = new CSkinButton(this);
    browse::NameControl(m_search, kIdSearch);
    m_search->setGeometry(16 + kLabelWidth + kPickerWidth + 18, kTop + 29, 90, 26);
    m_list = new QTreeWidget(this);
    browse::NameControl(m_list, kIdList);

    browse::InitRangePickers(m_startPicker, m_endPicker);
    // Zero stands for no kept start, and the pickers then stay as InitRangePickers left them. The
    // int goes through DWORD so that a time past the signed range, negative in the int, becomes a
    // positive second count again.
    if (g_searchStartTime.load() != 0)
        m_startPicker->setDateTime(
            QDateTime::fromSecsSinceEpoch(DWORD(g_searchStartTime.load()), Qt::UTC));
    // Connected after the kept start was put in, so restoring it does not write it back.
    connect(m_startPicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        g_searchStartTime = static_cast<int>(m_startPicker->dateTime().toSecsSinceEpoch());
    });

    browse::SkinPageButton(m_search, 142);
    connect(m_search, &QPushButton::clicked, this, &CFileListDlg::OnSearch);

    browse::StyleResultList(m_list, 2);
    // The indicator sits on the start column, descending, to match the order OnSearchLoaded sorts
    // the rows in.
    m_list->header()->setSortIndicator(0, Qt::DescendingOrder);
    for (int c = 0; c < 2; ++c)
        SetColumnWidthAtLeast(m_list, c, kColumnWidth, TimeColumnWidth(m_list));

    RelabelTexts();
    LayoutControls();
    // The page's 100 ms tick would drive its own play by time, which never starts: it is not
    // started either, so that an idle player does not wake ten times a second for nothing.
}

void CFileListDlg::RelabelTexts() {
    m_startLabel->setText(Lang("T_StartTime"));
    m_endLabel->setText(Lang("T_EndTime"));
    m_search->setText(Lang("T_Search"));
    QStringList headers;
    for (const char* key : kColumnKeys) headers << Lang(key);
    m_list->setHeaderLabels(headers);
    for (int c = 0; c < 2; ++c) m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
}

// Only the list follows the page's size. With the end picker at y 40 and 24 high it starts at 40 +
// 24 + 10 = 74, and it keeps 9 pixels free at both sides and below. The clamps to 0 keep a very
// small page from giving it a negative size.
void CFileListDlg::LayoutControls() {
    FitToParent();
    const int top = m_endPicker->y() + m_endPicker->height() + 10;
    m_list->setGeometry(9, top, std::max(0, width() - 18),
                        std::max(0, browse::VisibleHeight(this) - 9 - top));
}

void CFileListDlg::resizeEvent(QResizeEvent* event) {
    CMainPage::resizeEvent(event);
    LayoutControls();
}

void CFileListDlg::Message(const char* key) {
    platform::ShowMessageBox(this, Lang(key), Lang("MessagePrompt"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Information);
}

// Unlike Message, this takes finished text and not a language key, so a caller can append to it,
// as the limit notice does with its number.
void CFileListDlg::PlainMessage(const QString& text) {
    platform::ShowMessageBox(this, text, ProgramCaption(), platform::PromptButtons::Ok,
                             platform::PromptIcon::None);
}

void CFileListDlg::OnSearch() {
    // Refused before anything is cleared, so the rows of the last search stay listed and playable.
    if (g_exportThread) {
        Message("MessageBackupFile");
        return;
    }
    // List, rows and entries are emptied together: OnPlayByFile goes from one to the next, and
    // leftovers in one of them would lead to the wrong recording.
    m_list->clear();
    m_rows.clear();
    m_entries.clear();
    const auto start = DWORD(m_startPicker->dateTime().toSecsSinceEpoch());
    const auto end = DWORD(m_endPicker->dateTime().toSecsSinceEpoch());
    // The recorder drives are probed and their indexes searched on the load's worker. A range
    // that ends before it starts is told at once: the probe before it changes nothing the page
    // shows.
    m_load.Forget();
    if (std::int32_t(end) < std::int32_t(start)) {
        Message("MessageEndTime");
        return;
    }
    index_query query{};
    query.channel_mask = 0xFF;
    query.event_mask = 15;
    query.lock_filter = 0xFF;
    query.start = start;
    query.end = end;
    // The worker has its own copy of the query and touches no member or widget of the page.
    const bool started = m_load.Start([query]() mutable {
        FileListLoad load;
        std::vector<std::string> roots;
        for (const RecorderDrive& d : ProbeRecorderDrivesToRead()) roots.push_back(d.rootUtf8);
        // The search gets a pointer to the query and may change it, so the query is copied into
        // the load, and its format read for the rows, only after this call.
        DiskSearch search = SearchRecorderDisks(roots, &query);
        load.query = query;
        load.found = search.found;
        load.overLimit = search.taken.overLimit;
        if (search.found != 0)
            load.rows = BuildSearchRows(search.taken.records, roots, L"", query.format == 1, {});
        return load;
    });
    // If the worker did not start, no message will come to end the busy state, so it is not
    // entered.
    ShowPageBusy(this, started);
}

void CFileListDlg::OnSearchLoaded(FileListLoad load) {
    ShowPageBusy(this, false);
    m_query = load.query;
    // OnSearch has already emptied the list and the rows, so nothing is left to clear here.
    if (load.found == 0) {
        PlainMessage(Lang("messagenofile"));
        return;
    }
    // Going over the limit is only a notice; the rows that were kept are listed all the same.
    if (load.overLimit)
        PlainMessage(Lang("RecordMax") + QStringLiteral(" %1!").arg(kSearchListMax));
    m_rows = std::move(load.rows.rows);
    m_entries = std::move(load.rows.entries);
    // Only the rows are sorted. Each row names its entry by sequence, so m_entries can keep its
    // own order.
    SortDisplayRows(m_rows, 3, false);  // newest first by start
    FillList();
}

void CFileListDlg::FillList() {
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_rows.size()));
    for (const RecordDisplayItem& row : m_rows) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromStdWString(row.startText));
        item->setText(1, QString::fromStdWString(row.endText));
        for (int c = 0; c < 2; ++c) item->setTextAlignment(c, Qt::AlignCenter);
        items.push_back(item);
    }
    // Adding the items in one call spares the view an update per row; the list owns them from here
    // on.
    m_list->addTopLevelItems(items);
}

void CFileListDlg::OnPlayByFile() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty() || !g_mainDlg) return;
    // Of several selected rows the last in the selection counts. Its position is only an index
    // into the sorted m_rows: item 0 may hold sequence 7, and then the entry whose rowNumber is 7
    // is the one played.
    const int row = m_list->indexOfTopLevelItem(selected.back());
    if (row < 0 || row >= int(m_rows.size())) return;
    const std::uint32_t sequence = m_rows[std::size_t(row)].sequence;
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [sequence](const RecordingEntry& e) {
        return std::uint32_t(e.rowNumber) == sequence;
    });
    if (it == m_entries.end()) return;
    RecordingEntry copy = *it;  // the receiver copies it during the call
    platform::SendMessage(g_mainDlg->Window(), WM_PLAY_RECORDING, reinterpret_cast<WPARAM>(&copy),
                          0);
}
