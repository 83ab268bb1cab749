/*
 * Searches the picture stores on the drives for a time range, lists the hits and exports one or
 * all of them. OnSearch and OnSinglePic start background jobs whose results come back as messages
 * to the handler set in the constructor, which passes them to OnSearchLoaded and
 * OnSinglePicExported. m_pictures keeps the hits as found, and m_order holds indexes into it in
 * the order shown; sorting rearranges m_order alone. OnAllPic runs its own thread beside a modal
 * progress dialog and shares the global export counters with it. Both exports end in TellExport,
 * unless the dialog is cancelled early.
 */
#include "browse/picture/pic_search_dlg.h"

#include <QDateTimeEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "browse/page_controls.h"
#include "media/export/output_files.h"
#include "platform/disk_files.h"
#include "platform/user_prompts.h"
#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"
#include "shell/dialogs/set_pic_path_dlg.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "shell/progress/job_state.h"
#include "shell/progress/pic_progress_dlg.h"
#include "shell/recorder_drives.h"
#include "shell/settings.h"

using browse::Lang;

namespace {

const char* const kColumnKeys[3] = {"T_Index", "BtStartTime", "T_PicSize"};

constexpr int kTop = 12, kRowHeight = 24, kButtonHeight = 26;
constexpr int kLabelWidth = 90, kPickerWidth = 180, kButtonWidth = 110;
constexpr int kGroupHeight = 56;

QString TimeText(const PicTime& t) {
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return QString::fromLatin1(text);
}

// Packs a time into one number that sorts like the time itself. Each factor is larger than the
// highest value of the field it makes room for, so a smaller unit cannot spill into a larger one:
// within one year, 31 January gives 1 * 32 + 31 = 63 and 1 February 2 * 32 + 1 = 65.
std::int64_t TimeKey(const PicTime& t) {
    return ((((std::int64_t(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) *
               60 +
           t.second;
}

// The export of every picture, shared by the page and the export's worker, which holds it
// until it ends. Once the page has left it (its dialog cancelled), the worker no longer
// touches the counters, which a later export may own by then, and stops after the picture
// under way.
struct AllPicExport {
    // Guards left and the results, and is held by the worker while it changes the global counters.
    std::mutex lock;
    // Set once by the page and not taken back; each export has its own run, so a new one starts
    // with false.
    bool left = false;
    // The worker's, read by the page once the worker has been joined.
    int failed = 0;
    PicExportFailure first;
};

// Called by ExportPictures with the run as its context; false tells it to stop. The check and the
// count share one hold of the lock, so no count can follow once the page has set left.
bool CountExported(void* context) {
    auto* run = static_cast<AllPicExport*>(context);
    std::lock_guard<std::mutex> hold(run->lock);
    if (run->left) return false;
    g_picExportDone.fetch_add(1);
    return true;
}

}  // namespace

CPicSearchDlg::CPicSearchDlg(QWidget* parent)
    : CMainPage(parent, kDialogId), m_load(this, WM_PAGE_LOADED), m_export(this, WM_PAGE_CHECKED) {
    OnInitDialog();
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PAGE_LOADED) {
            // Take may come back empty; such a message is dropped and the list stays as it is.
            if (std::optional<std::vector<PicInfo>> found = m_load.Take(wParam, lParam))
                OnSearchLoaded(std::move(*found));
        } else if (message == WM_PAGE_CHECKED) {
            if (std::optional<SingleExport> done = m_export.Take(wParam, lParam))
                OnSinglePicExported(*done);
        }
        return LRESULT(0);
    });
}

CPicSearchDlg::~CPicSearchDlg() {
    // The handler captures this, so it must be gone before the page is.
    platform::RemoveMessageHandler(this);
}

void CPicSearchDlg::OnInitDialog() {
    m_startLabel = new QLabel(this);
    browse::NameControl(m_startLabel, kIdStartLabel);
    m_startPicker = new QDateTimeEdit(this);
    browse::NameControl(m_startPicker, kIdStartPicker);
    m_endLabel = new QLabel(this);
    browse::NameControl(m_endLabel, kIdEndLabel);
    m_endPicker = new QDateTimeEdit(this);
    browse::NameControl(m_endPicker, kIdEndPicker);
    m_traineeLabel = new QLabel(this);
    browse::NameControl(m_traineeLabel, kIdTraineeLabel);
    m_trainee = new QLineEdit(this);
    browse::NameControl(m_trainee, kIdTrainee);
    m_driverLabel = new QLabel(this);
    browse::NameControl(m_driverLabel, kIdDriverLabel);
    m_driver = new QLineEdit(this);
    browse::NameControl(m_driver, kIdDriver);
    m_search = new CSkinButton(this);
    browse::NameControl(m_search, kIdSearch);
    m_list = new QTreeWidget(this);
    browse::NameControl(m_list, kIdList);
    m_group = new QGroupBox(this);
    browse::NameControl(m_group, kIdGroup);
    m_setPath = new CSkinButton(this);
    browse::NameControl(m_setPath, kIdSetPath);
    m_single = new CSkinButton(this);
    browse::NameControl(m_single, kIdSinglePic);
    m_all = new CSkinButton(this);
    browse::NameControl(m_all, kIdAllPic);
    // The buttons are siblings of the group box, not its children; at the bottom of the stack it
    // covers none of them.
    m_group->lower();

    // Lays labels and pickers out from left to right, 8 pixels apart: they start at 16, 114, 302
    // and 400, which leaves x at 588 for the Search button.
    int x = 16;
    for (QWidget* w : {static_cast<QWidget*>(m_startLabel), static_cast<QWidget*>(m_startPicker),
                       static_cast<QWidget*>(m_endLabel), static_cast<QWidget*>(m_endPicker)}) {
        const int wide = qobject_cast<QLabel*>(w) ? kLabelWidth : kPickerWidth;
        w->setGeometry(x, kTop, wide, kRowHeight);
        x += wide + 8;
    }
    m_startLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_endLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The identification filters stay hidden, so Search moves up beside the pickers.
    m_search->setGeometry(x + 4, kTop - 1, kButtonWidth, kButtonHeight);
    // The hidden filters line up with the row above: their left edges are also 16, 114, 302 and
    // 400.
    m_traineeLabel->setGeometry(16, kTop + 32, kLabelWidth, kRowHeight);
    m_trainee->setGeometry(16 + kLabelWidth + 8, kTop + 32, kPickerWidth, kRowHeight);
    m_driverLabel->setGeometry(16 + kLabelWidth + kPickerWidth + 16, kTop + 32, kLabelWidth,
                               kRowHeight);
    m_driver->setGeometry(16 + 2 * kLabelWidth + kPickerWidth + 24, kTop + 32, kPickerWidth,
                          kRowHeight);
    for (QWidget* w : {static_cast<QWidget*>(m_traineeLabel), static_cast<QWidget*>(m_trainee),
                       static_cast<QWidget*>(m_driverLabel), static_cast<QWidget*>(m_driver)})
        w->hide();

    // Skins are cut to a button's size when set.
    for (CSkinButton* button : {m_setPath, m_single, m_all})
        button->resize(kButtonWidth, kButtonHeight);
    for (CSkinButton* button : {m_search, m_setPath, m_single, m_all})
        browse::SkinPageButton(button, button == m_search ? 142 : 143);
    connect(m_search, &QPushButton::clicked, this, &CPicSearchDlg::OnSearch);
    connect(m_setPath, &QPushButton::clicked, this, &CPicSearchDlg::OnSetPath);
    connect(m_single, &QPushButton::clicked, this, &CPicSearchDlg::OnSinglePic);
    connect(m_all, &QPushButton::clicked, this, &CPicSearchDlg::OnAllPic);

    browse::InitRangePickers(m_startPicker, m_endPicker);

    browse::StyleResultList(m_list, 3);
    // A click on the column already sorted by turns the direction round; another column starts
    // ascending.
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortByColumn(column, column == m_sortColumn ? !m_sortAscending : true);
    });

    RelabelTexts();
    // Comes last because it needs all controls in being and takes the list's top from the Search
    // button's place and height.
    LayoutControls();
}

void CPicSearchDlg::RelabelTexts() {
    m_startLabel->setText(Lang("BtStartTime"));
    m_endLabel->setText(Lang("BtEndTime"));
    m_search->setText(Lang("T_Search"));
    m_traineeLabel->setText(Lang("T_TraineeID"));
    m_driverLabel->setText(Lang("T_DriverID"));
    m_setPath->setText(Lang("BtSetPicPath"));
    m_single->setText(Lang("BtSinglePic"));
    m_all->setText(Lang("BtAllPic"));
    QStringList headers;
    for (const char* key : kColumnKeys) headers << Lang(key);
    m_list->setHeaderLabels(headers);
    for (int c = 0; c < 3; ++c) m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
}

void CPicSearchDlg::LayoutControls() {
    FitToParent();
    // The visible height, not the page's own, keeps the button row in view when the page is taller
    // than its parent.
    const int w = width(), h = browse::VisibleHeight(this);
    const int groupTop = std::max(0, h - 8 - kGroupHeight);
    m_group->setGeometry(9, groupTop, std::max(0, w - 18), kGroupHeight);
    const int buttonTop = groupTop + (kGroupHeight - kButtonHeight) / 2;
    // Places the buttons against the right edge: at a width of 800 they start at 425, 547 and 669,
    // and the last ends at 779, 12 short of the group's edge at 791. On a narrow page they start
    // at 9 instead.
    int x = std::max(9, w - 9 - 3 * kButtonWidth - 3 * 12);
    for (CSkinButton* button : {m_setPath, m_single, m_all}) {
        button->move(x, buttonTop);
        x += kButtonWidth + 12;
    }
    const int top = m_search->y() + m_search->height() + 8;
    const int listWidth = std::max(0, w - 18);
    m_list->setGeometry(9, top, listWidth, std::max(0, groupTop - 6 - top));
    // Shares the width 1 : 2 : 2, less 4 pixels: a list 790 wide gets 158, 316 and 312.
    m_list->setColumnWidth(0, listWidth / 5);
    m_list->setColumnWidth(1, listWidth * 2 / 5);
    m_list->setColumnWidth(2, listWidth * 2 / 5 - 4);
}

void CPicSearchDlg::resizeEvent(QResizeEvent* event) {
    CMainPage::resizeEvent(event);
    LayoutControls();
}

void CPicSearchDlg::Message(const QString& text) {
    platform::ShowMessageBox(this, text, Lang("MessagePrompt"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Information);
}

// Runs on the load's worker, so it must not touch the page or its controls. The first store file
// found is enough to take a drive, and the break keeps its root from being listed twice.
std::vector<std::string> CPicSearchDlg::FindPicDrives() {
    std::vector<std::string> roots;
    for (const LogicalDrive& drive : ListLogicalDrivesToRead()) {
        const std::string root = QFile::encodeName(drive.root).toStdString();
        for (int n = 1; n <= kPicStoreFiles; ++n) {
            if (!platform::FindDiskFile(root, PicStoreName(n)).empty()) {
                roots.push_back(root);
                break;
            }
        }
    }
    return roots;
}

void CPicSearchDlg::OnSearch() {
    // The pickers' range ends in 2037, so the seconds fit 32 signed bits.
    const auto start = std::int32_t(m_startPicker->dateTime().toSecsSinceEpoch());
    const auto end = std::int32_t(m_endPicker->dateTime().toSecsSinceEpoch());
    // Equal times pass: the range may be a single second.
    if (end < start) {
        Message(Lang("MessageEndTime"));
        return;
    }
    // While the list has no rows, OnSinglePic and OnAllPic return without doing anything.
    m_list->clear();
    // The stores are found and read on the load's worker; the filters are taken now.
    const std::wstring trainee = m_trainee->text().toStdWString();
    const std::wstring driver = m_driver->text().toStdWString();
    const bool started = m_load.Start([start, end, trainee, driver] {
        return SearchPictureStores(FindPicDrives(), start, end, trainee, driver);
    });
    ShowPageBusy(this, started);
}

void CPicSearchDlg::OnSearchLoaded(std::vector<PicInfo> pictures) {
    ShowPageBusy(this, false);
    m_list->clear();
    // The indexes in m_order still belong to the former pictures here; FillPicList must follow at
    // once to renew them.
    m_pictures = std::move(pictures);
    FillPicList();
}

// Starts again from the order found, then applies the sort last chosen, so a new search keeps the
// user's column and direction.
void CPicSearchDlg::FillPicList() {
    m_order.resize(m_pictures.size());
    for (std::size_t i = 0; i < m_order.size(); ++i) m_order[i] = static_cast<int>(i);
    SortByColumn(m_sortColumn, m_sortAscending);
}

// Builds the items anew from m_order, so that list row i shows m_pictures[m_order[i]]; OnSinglePic
// relies on this match. The old items go, and the selection with them.
void CPicSearchDlg::ShowRows() {
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_order.size()));
    for (int index : m_order) {
        const PicInfo& p = m_pictures[std::size_t(index)];
        auto* item = new QTreeWidgetItem;
        // row counts from 0 and belongs to the picture, so the number shown stays with it under
        // any sort.
        item->setText(0, QString::number(p.row + 1));
        item->setText(1, TimeText(p.time));
        item->setText(2, QString::number(p.size));
        for (int c = 0; c < 3; ++c) item->setTextAlignment(c, Qt::AlignCenter);
        items.push_back(item);
    }
    m_list->addTopLevelItems(items);
}

void CPicSearchDlg::SortByColumn(int column, bool ascending) {
    if (column < 0 || column > 2) return;
    m_sortColumn = column;
    m_sortAscending = ascending;
    m_list->header()->setSortIndicator(column,
                                       ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Gives all three columns one comparable number. Sorting the shown texts instead would put a
    // size of 1000 before 999.
    auto key = [this, column](int index) -> std::int64_t {
        const PicInfo& p = m_pictures[std::size_t(index)];
        return column == 0 ? p.row : column == 1 ? TimeKey(p.time) : std::int64_t(p.size);
    };
    // Sorts the present order, so pictures with equal keys stay as the former sort left them.
    // Descending swaps the operands, which keeps ties in place there too.
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](int a, int b) { return ascending ? key(a) < key(b) : key(b) < key(a); });
    ShowRows();
}

void CPicSearchDlg::OnSetPath() {
    // A callback, when set, takes the place of the dialog.
    if (m_onSetPath) {
        m_onSetPath();
        return;
    }
    CSetPicPathDlg dlg(this);
    dlg.exec();
}

void CPicSearchDlg::OnSinglePic() {
    QTreeWidgetItem* current = m_list->currentItem();
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    // The current item need not be a selected one; the export goes by the selection, so its first
    // item is used then.
    if (!current || !current->isSelected()) current = selected.front();
    const QString folder = g_picturePath;
    if (folder.isEmpty()) return;
    const int position = m_list->indexOfTopLevelItem(current);
    // Guards the lookup below, as indexOfTopLevelItem gives -1 for an item that is not at the top
    // level.
    if (position < 0 || position >= int(m_order.size())) return;
    // A copy, since a search that ends during the export replaces m_pictures.
    const PicInfo picture = m_pictures[std::size_t(m_order[std::size_t(position)])];
    // Read from its store and written on the export's worker; told when it is done.
    const std::string target = QFile::encodeName(folder).toStdString();
    const bool started = m_export.Start([picture, target] {
        SingleExport done;
        // No progress callback and no context are passed: a single picture is not counted and
        // cannot be stopped midway.
        done.failed = ExportPictures({picture}, target, nullptr, nullptr, &done.first);
        return done;
    });
    ShowPageBusy(this, started);
}

void CPicSearchDlg::OnSinglePicExported(const SingleExport& done) {
    ShowPageBusy(this, false);
    TellExport(done.failed, done.first);
}

// Tells of success, or of the number of failures with the path and reason of the first one only.
void CPicSearchDlg::TellExport(int failed, const PicExportFailure& first) {
    if (failed == 0) {
        Message(Lang("T_PicComplete"));
        return;
    }
    // A bad record goes before any system error. kTargetNotFileError has its own text instead of
    // strerror's, and an error of 0 is worded as EIO, so that the message does not name success as
    // the reason.
    const QString why =
        first.badRecord                             ? Lang("MessagePicWhyBadRecord")
        : first.systemError == kTargetNotFileError ? Lang("MessageWhyNotFile")
                                                    : QString::fromLocal8Bit(std::strerror(
                                                          first.systemError ? first.systemError : EIO));
    Message(Lang("MessagePicExportFailed").arg(failed) + u'\n' +
            QFile::decodeName(first.path.c_str()) + ": " + why);
}

void CPicSearchDlg::OnAllPic() {
    if (m_list->topLevelItemCount() == 0) return;
    // Cleared before the thread starts and the dialog opens, so neither sees the figures of an
    // earlier export.
    g_picExportTotal = 0;
    g_picExportDone = 0;
    g_picExportNewRange = 0;
    // The worker gets its own copy of the list and the folder read here, on the UI thread.
    const std::string folder = QFile::encodeName(g_picturePath).toStdString();
    // Taken in the order found, whatever sort the list shows.
    std::vector<PicInfo> pictures = m_pictures;
    // Shared ownership keeps the run alive for whichever of page and worker ends last; the raw
    // pointer given to CountExported is good because the worker's lambda holds a share.
    auto run = std::make_shared<AllPicExport>();
    std::thread worker([run, folder, pictures = std::move(pictures)] {
        const int n = static_cast<int>(pictures.size());
        {
            std::lock_guard<std::mutex> hold(run->lock);
            // The page may have left before the thread got this far; the counters are then no
            // longer this export's to set.
            if (run->left) return;
            g_picExportNewRange = n;
            g_picExportTotal = n;
        }
        PicExportFailure first;
        const int failed = ExportPictures(pictures, folder, &CountExported, run.get(), &first);
        // Taken only after ExportPictures has returned: CountExported locks the same mutex, which
        // is not recursive.
        std::lock_guard<std::mutex> hold(run->lock);
        run->failed = failed;
        run->first = first;
    });
    CPicProgressDlg dialog(this);
    dialog.DoModal();
    const int total = g_picExportTotal;
    // The total is 0 until the worker sets it, so 0 of 0 does not count as finished. With 40 of 40
    // done, a cancel comes too late and the result is still told.
    const bool whole = total != 0 && g_picExportDone == total;
    if (dialog.Cancelled() && !whole) {
        // Left at once: a worker held by a disk that hangs goes on only until its call
        // returns, and keeps the pictures it wrote whole.
        {
            std::lock_guard<std::mutex> hold(run->lock);
            run->left = true;
        }
        // The worker goes on with its own copies of the folder and pictures and its share of run,
        // so it needs nothing of the page. No result is told for an export left this way.
        worker.detach();
        return;
    }
    // Every picture has been counted: the worker has no disk call left.
    worker.join();
    // The join has ended the worker, so its results can be read without the lock.
    TellExport(run->failed, run->first);
}
