/*
 * Builds the log page and moves its searches and exports between the UI thread and two workers. A
 * request copies what it needs from the widgets into m_load or m_exportRun; the answers return as
 * WM_PAGE_LOADED and WM_PAGE_CHECKED, which the handler set in the constructor passes to
 * OnSearchLoaded and OnExportDone. m_rows is the master copy of the list: FillList rebuilds the
 * widget from it, and sorting and export work on it rather than on the widget. An export can make
 * two rounds, the first ending in a question when a file of that name exists.
 */
#include "browse/log/log_dlg.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "browse/log/log_export.h"
#include "browse/page_controls.h"
#include "platform/disk_files.h"
#include "platform/program_dir.h"
#include "platform/user_prompts.h"
#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "shell/recorder_drives.h"
#include "shell/settings.h"

using browse::Lang;

namespace {

const QColor kComboBackground(119, 120, 124);

// The combo's index goes straight to GetLogTypeFilter, so the order here has to agree with that
// function.
const char* const kTypeKeys[] = {
    "BtALL", "T_WarningLog", "BtAbnormity", "BtNativeOperoter", "BtLongOperoter", "T_MASTER_G3_OP"};
const char* const kColumnKeys[4] = {"T_Index", "BtRecordTime", "BtContent", "BtOption"};
// Widths in the order of kColumnKeys. They add up to 727, so kColumnsWidth leaves 26 for the
// frame.
constexpr int kColumnBase[4] = {90, 270, 200, 167};
constexpr int kColumnsWidth = 753;  // kColumnBase summed with the list's frame

// Place before the first layout; the layout keeps sizes and tops and moves controls across.
constexpr int kRowTop[3] = {8, 40, 74};
constexpr int kRowHeight = 24;
constexpr int kButtonHeight = 26;
constexpr int kLabelWidth = 100, kFieldWidth = 180, kButtonWidth = 90, kPathWidth = 200;
constexpr int kLeft = 16, kFieldLeft = 122;

}  // namespace

// The two workers post different messages, which is how the handler tells a search's answer from
// an export's.
CLogDlg::CLogDlg(QWidget* parent)
    : CMainPage(parent, kDialogId),
      m_load(this, WM_PAGE_LOADED),
      m_exportRun(this, WM_PAGE_CHECKED) {
    OnInitDialog();
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PAGE_LOADED) {
            // Take may give nothing; the message is then dropped without touching the page.
            if (std::optional<LogLoad> load = m_load.Take(wParam, lParam))
                OnSearchLoaded(std::move(*load));
        } else if (message == WM_PAGE_CHECKED) {
            if (std::optional<LogExport> job = m_exportRun.Take(wParam, lParam))
                OnExportDone(std::move(*job));
        }
        return LRESULT(0);
    });
}

CLogDlg::~CLogDlg() {
    // The handler captured `this`, so it must not outlive the page.
    platform::RemoveMessageHandler(this);
}

// Creates the controls before anything that uses them: RelabelTexts writes into the labels,
// buttons, header and combo, and LayoutControls reads positions and sizes. Both would meet null
// pointers if called earlier.
void CLogDlg::OnInitDialog() {
    m_typeLabel = new QLabel(this);
    browse::NameControl(m_typeLabel, kIdTypeLabel);
    m_typeLabel->setGeometry(kLeft, kRowTop[0], kLabelWidth, kRowHeight);
    m_typeCombo = new QComboBox(this);
    browse::NameControl(m_typeCombo, kIdTypeCombo);
    m_typeCombo->setGeometry(kFieldLeft, kRowTop[0], kFieldWidth, kRowHeight);
    m_startLabel = new QLabel(this);
    browse::NameControl(m_startLabel, kIdStartLabel);
    m_startLabel->setGeometry(kLeft, kRowTop[1], kLabelWidth, kRowHeight);
    m_startPicker = new QDateTimeEdit(this);
    browse::NameControl(m_startPicker, kIdStartPicker);
    m_startPicker->setGeometry(kFieldLeft, kRowTop[1], kFieldWidth, kRowHeight);
    m_endLabel = new QLabel(this);
    browse::NameControl(m_endLabel, kIdEndLabel);
    m_endLabel->setGeometry(0, kRowTop[1], kLabelWidth, kRowHeight);
    m_endLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_endPicker = new QDateTimeEdit(this);
    browse::NameControl(m_endPicker, kIdEndPicker);
    m_endPicker->setGeometry(0, kRowTop[1], kFieldWidth, kRowHeight);
    m_path = new QLineEdit(this);
    browse::NameControl(m_path, kIdPath);
    m_path->setGeometry(0, kRowTop[0], kPathWidth, kRowHeight);
    m_browse = new CSkinButton(this);
    browse::NameControl(m_browse, kIdBrowse);
    m_browse->setGeometry(0, kRowTop[0] - 1, kButtonWidth, kButtonHeight);
    m_export = new CSkinButton(this);
    browse::NameControl(m_export, kIdExport);
    m_export->setGeometry(0, kRowTop[2], kButtonWidth, kButtonHeight);
    m_search = new CSkinButton(this);
    browse::NameControl(m_search, kIdSearch);
    m_search->setGeometry(0, kRowTop[2], kButtonWidth, kButtonHeight);
    m_list = new QTreeWidget(this);
    browse::NameControl(m_list, kIdList);

    // Buttons: skin 142 of five cells, the pages' font, light grey text.
    for (CSkinButton* button : {m_search, m_browse, m_export}) browse::SkinPageButton(button, 142);
    connect(m_search, &QPushButton::clicked, this, &CLogDlg::OnSearchLog);
    connect(m_browse, &QPushButton::clicked, this, &CLogDlg::OnBrowseLogFile);
    connect(m_export, &QPushButton::clicked, this, &CLogDlg::OnExportLog);

    // Pickers: recorder times as stored, so no time zone.
    browse::InitRangePickers(m_startPicker, m_endPicker);

    QPalette comboPalette = m_typeCombo->palette();
    comboPalette.setColor(QPalette::Base, kComboBackground);
    comboPalette.setColor(QPalette::Button, kComboBackground);
    m_typeCombo->setPalette(comboPalette);

    browse::StyleResultList(m_list, 4);
    // A click on the sorted column turns the direction round; a click on another column keeps the
    // direction. From the initial time column, newest first, a click on column 2 sorts it
    // descending and a second click ascending.
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortByColumn(column, column == m_sortColumn ? !m_sortAscending : m_sortAscending);
    });

    RelabelTexts();
    // The first fill found an empty combo with index -1 and put that back, so the first type has
    // to be selected here.
    m_typeCombo->setCurrentIndex(0);
    // Newest first, as a search lists them.
    SortByColumn(1, false);
    LayoutControls();
}

void CLogDlg::FillTypeCombo() {
    // Read before clear(), which drops the selection. The index survives a change of language,
    // while the item texts do not.
    const int selected = m_typeCombo->currentIndex();
    m_typeCombo->clear();
    for (const char* key : kTypeKeys) m_typeCombo->addItem(Lang(key));
    m_typeCombo->setCurrentIndex(selected);
}

void CLogDlg::RelabelTexts() {
    m_typeLabel->setText(Lang("T_TypeLog"));
    m_startLabel->setText(Lang("BtStartTime"));
    m_endLabel->setText(Lang("BtEndTime"));
    m_search->setText(Lang("T_SearchLog"));
    m_browse->setText(Lang("BtFilePath"));
    m_export->setText(Lang("T_ExportLog"));
    QStringList headers;
    for (const char* key : kColumnKeys) headers << Lang(key);
    m_list->setHeaderLabels(headers);
    for (int c = 0; c < 4; ++c) m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    // The rows were read with the language of their search and are not translated here, so a
    // relabel empties the list until the next search.
    ClearList();
    FillTypeCombo();
}

// Places the controls from the right edge inwards. Each one reads the new x of its right-hand
// neighbour, so the order of the moves matters: at w = 900 a 90 wide browse button lands at 760,
// and the 200 wide path box then at 550.
void CLogDlg::LayoutControls() {
    FitToParent();
    const int w = width(), h = browse::VisibleHeight(this);
    m_browse->move(w - 50 - m_browse->width(), m_browse->y());
    m_path->move(m_browse->x() - 10 - m_path->width(), m_path->y());
    m_endPicker->move(w - 50 - m_endPicker->width(), m_endPicker->y());
    m_endLabel->move(m_endPicker->x() - 50 - m_endLabel->width(), m_endLabel->y());
    m_search->move(w - 50 - m_search->width(), m_search->y());
    m_export->move(m_search->x() - 10 - m_export->width(), m_export->y());
    const int top = m_search->y() + m_search->height() + 8;
    // Clamped at 0, so a page smaller than the margins gives an empty list rather than a negative
    // size.
    m_list->setGeometry(9, top, std::max(0, w - 18), std::max(0, h - 8 - top));
    // Shares the spare width equally: at w = 953 each column gets 50 more, the first 140. Below
    // 753 the value is negative and the requested widths shrink.
    const int extra = (w - kColumnsWidth) / 4;
    for (int c = 0; c < 4; ++c)
        SetColumnWidthAtLeast(m_list, c, extra + kColumnBase[c],
                              c == 1 ? TimeColumnWidth(m_list) : 20);
}

void CLogDlg::resizeEvent(QResizeEvent* event) {
    CMainPage::resizeEvent(event);
    LayoutControls();
}

void CLogDlg::Message(const char* key, const char* caption) {
    platform::ShowMessageBox(this, Lang(key), Lang(caption), platform::PromptButtons::Ok,
                             platform::PromptIcon::Information);
}

// Seconds since 1970, cut to the 32 bits in which the log query holds its range.
DWORD CLogDlg::PickerSeconds(QDateTimeEdit* picker) const {
    return static_cast<DWORD>(picker->dateTime().toSecsSinceEpoch());
}

// Static, since it runs on the search's worker and must not reach the page's members. Drives are
// tried in listed order and the first hit ends the search.
QString CLogDlg::FindLogFile() {
    for (const LogicalDrive& drive : ListLogicalDrivesToRead()) {
        const std::string path = platform::FindDiskFile(drive.root.toStdString(), "log.bin");
        if (!path.empty()) return QString::fromStdString(path);
    }
    return {};
}

// Clears the widget and m_rows together; otherwise a sort or export could still work on rows no
// longer shown.
void CLogDlg::ClearList() {
    m_list->clear();
    m_rows.clear();
}

// Rebuilds the widget from m_rows in their present order. The items are made without a parent and
// handed over in one call, after which the tree owns them; clear() deletes the previous ones.
void CLogDlg::FillList() {
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_rows.size()));
    for (const LogRow& row : m_rows) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < 4; ++c) {
            item->setText(c, row.cells[std::size_t(c)]);
            item->setTextAlignment(c, Qt::AlignCenter);
        }
        items.push_back(item);
    }
    m_list->addTopLevelItems(items);
}

void CLogDlg::OnSearchLog() {
    // Everything the search needs from the widgets is read here; the log file is found and
    // read on the load's worker, in the same order and with the same messages.
    const QString chosen = m_path->text();
    const DWORD from = PickerSeconds(m_startPicker), to = PickerSeconds(m_endPicker);
    LogQuery query{};
    query.mode = 0;
    query.type = GetLogTypeFilter(m_typeCombo->currentIndex());
    query.from = from;
    query.to = to;
    // Copied here so the worker does not read a global that may change while it runs.
    const int language = g_language;
    // Captures values and not `this`, so the worker touches no widget or member.
    const bool started = m_load.Start([chosen, query, language] {
        LogLoad load;
        // Found for this search only; the box stays empty.
        load.path = chosen.isEmpty() ? FindLogFile() : chosen;
        if (load.path.isEmpty()) return load;
        // Equal ends pass. The check follows the path lookup, so a missing file is reported ahead
        // of a bad range.
        load.badRange = std::int32_t(query.from) > std::int32_t(query.to);
        if (load.badRange) return load;
        // The path goes to the file system as its own bytes.
        load.search = SearchLogFile(QFile::encodeName(load.path).toStdString(), query, language);
        return load;
    });
    // The page turns busy if the run was started; OnSearchLoaded ends that state.
    ShowPageBusy(this, started);
}

// Looks at the fields in the order the worker filled them: an early return there leaves the later
// ones at their defaults, so a different order would show the wrong message.
void CLogDlg::OnSearchLoaded(LogLoad load) {
    ShowPageBusy(this, false);
    if (load.path.isEmpty()) {
        Message("MessageBoxFileName", "MessagePrompt");
        return;
    }
    // Comes after the path check: when no log file was found the earlier rows stay, while each
    // later outcome replaces or empties them.
    ClearList();
    if (load.badRange) {
        Message("MessageBoxFileLogSetTime", "MessagePrompt");
        return;
    }
    if (!load.search.opened) {
        Message("MessageBoxFileName", "MessagePrompt");
        return;
    }
    if (load.search.rows.empty()) {
        Message("MessageBoxFileLog", "MessagePrompt");
        return;
    }
    m_rows = std::move(load.search.rows);
    // The rows come newest first: the header says so.
    m_sortColumn = 1;
    // Set directly, because SortByColumn would sort again what is already in this order.
    m_sortAscending = false;
    m_list->header()->setSortIndicator(1, Qt::DescendingOrder);
    FillList();
}

// Fills the path box without starting a search. Cancelling keeps the earlier path; with an empty
// box the next search looks through the drives.
void CLogDlg::OnBrowseLogFile() {
    const QString start = QString::fromStdString(platform::ProgramDirUtf8()) + u'/';
    const QString chosen =
        platform::AskOpenFileName(this, QString(), start, QStringLiteral("bin File (*.bin)"));
    if (!chosen.isEmpty()) m_path->setText(chosen);
}

void CLogDlg::OnExportLog() {
    if (m_rows.empty()) {
        Message("MessageBoxFileLog", "MessagePrompt");
        return;
    }
    // The dialog adds the suffix itself and asks about the file of that name.
    QString target =
        platform::AskSaveFileName(this, QString(), m_path->text(),
                                  QStringLiteral("Text File (*.txt)"), QStringLiteral("txt"));
    if (target.isEmpty()) return;
    LogExport job;
    // A name given without the dialog's own check is asked about here, default No, once the
    // export's worker has found a file of that name.
    job.askFirst = QFileInfo(target).suffix().isEmpty();
    // "week" becomes "week.txt", a name the dialog did not ask about; "week.txt" has a suffix and
    // goes on unchanged.
    if (job.askFirst) target += QStringLiteral(".txt");
    job.target = target;
    // Header and rows are copied, so a sort or search during the export does not change what is
    // written. The rows go out in the order now shown.
    for (int c = 0; c < 4; ++c) job.header[std::size_t(c)] = m_list->headerItem()->text(c);
    job.rows = m_rows;
    StartExport(std::move(job));
}

// Runs once for a plain export and a second time from OnExportDone after a Yes. The job travels to
// the worker and back, so the second round needs nothing from the page.
void CLogDlg::StartExport(LogExport job) {
    const bool started = m_exportRun.Start([job = std::move(job)]() mutable {
        if (job.askFirst && QFileInfo(job.target).isFile()) return job;  // asked, then written
        job.error = WriteLogExport(job.target, job.header, job.rows);
        // Means that writing was tried, even if it failed; OnExportDone then looks at the error
        // instead of asking about the file.
        job.written = true;
        return job;
    });
    ShowPageBusy(this, started);
}

void CLogDlg::OnExportDone(LogExport job) {
    ShowPageBusy(this, false);
    if (!job.written) {
        if (platform::ShowMessageBox(this, Lang("MessageReplaceLogFile").arg(job.target),
                                     Lang("MessageClueOn"), platform::PromptButtons::YesNo,
                                     platform::PromptIcon::Warning, platform::kAnswerNo,
                                     platform::kAnswerNo) != platform::kAnswerYes)
            return;
        // Without this the second round would find the same file and ask again.
        job.askFirst = false;
        StartExport(std::move(job));
        return;
    }
    // 0 stands for success; another value is turned into the reason shown after the file's path.
    if (job.error) {
        platform::ShowMessageBox(
            this, job.target + Lang("MessageExportLogFailed").arg(LogExportReason(job.error)),
            Lang("MessageClueOn"), platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        return;
    }
    Message("MessageBoxExportLogOK", "MessageClueOn");
}

void CLogDlg::SortByColumn(int column, bool ascending) {
    // The column also indexes the four cells of a row, so others are refused before the state
    // changes.
    if (column < 0 || column > 3) return;
    m_sortColumn = column;
    m_sortAscending = ascending;
    m_list->header()->setSortIndicator(column,
                                       ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The sort state and the header arrow are set by now even for an empty list, which
    // OnInitDialog relies on. Fewer than two rows have nothing to reorder.
    if (m_rows.size() < 2) return;
    SortLogRows(&m_rows, column, ascending);
    FillList();
}
