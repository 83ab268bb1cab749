/*
 * Runs the event page: it takes range, type and seconds from the controls, leaves disk reading to
 * workers, and fills the list from their results. Opening the page loads only type names; a search
 * uses the same m_load and ends in OnEventsLoaded, which sets the model, the global start and end
 * records, and the root and drive they came from. A play goes through PlayChecked and usually
 * OnPlayChecked, which compares that drive with the present one before the link plays. Workers get
 * copies of values and touch no widget.
 */
#include "browse/event/event_search_dlg.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include "browse/event/event_list_model.h"
#include "browse/event/event_pairing.h"
#include "browse/page_controls.h"
#include "browse/search/search_page_host.h"
#include "platform/user_prompts.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/player_page.h"
#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "shell/recorder_drives.h"
#include "shell/settings.h"

namespace {

const char* const kLabelKeys[5] = {"BtStartTime", "BtEndTime", "T_Incident", "T_TimeBefore",
                                   "T_TimeBehind"};
const char* const kColumnKeys[4] = {"T_Index", "BtStartTime", "BtEndTime", "T_Incident"};
const int kColumnWidths[4] = {90, 200, 200, 220};
const QString kAll = QStringLiteral("All");
// Doubles as a state: OnSearch compares the combo's text with it to see whether the names are
// still to be read.
const QString kNull = QStringLiteral("null");

// Both read the disks: on the load's worker only.
EventFileLocation FindEventFileOnDrives() {
    std::vector<std::string> roots;
    for (const LogicalDrive& drive : ListLogicalDrivesToRead())
        roots.push_back(drive.root.toStdString());
    return FindEventFile(roots);
}

// The non-empty type names of the event file, in order.
std::vector<QString> ReadTypeNames(const std::string& path) {
    BYTE block[kEventNamesSize] = {};
    read_event_names(path.c_str(), block, sizeof block);
    std::vector<QString> names;
    for (const QString& name : EventTypeNames(block, sizeof block))
        if (!name.isEmpty()) names.push_back(name);
    return names;
}

}  // namespace

CEventSearchDlg::CEventSearchDlg(QWidget* parent, CBrowseLink* link)
    : CSortedListPage(parent, kDialogId, 1),
      m_link(link),
      m_load(this, WM_PAGE_LOADED),
      m_playCheck(this, WM_PAGE_CHECKED) {
    // Set before OnInitDialog, which already starts a load whose result comes back through this
    // handler.
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PAGE_LOADED) {
            if (std::optional<EventLoad> load = m_load.Take(wParam, lParam))
                OnEventsLoaded(std::move(*load));
        } else if (message == WM_PAGE_CHECKED) {
            if (std::optional<PlayCheck> check = m_playCheck.Take(wParam, lParam))
                OnPlayChecked(*check);
        }
        return LRESULT(0);
    });
    OnInitDialog();
    // The rows are handed to the link last, since ClearRows needs the model made in OnInitDialog.
    if (m_link) m_link->SetEventRows(this);
}

CEventSearchDlg::~CEventSearchDlg() {
    // The handler captured this page, so it must not outlive it.
    platform::RemoveMessageHandler(this);
}

void CEventSearchDlg::OnInitDialog() {
    const int labelIds[5] = {kIdStartLabel, kIdEndLabel, kIdTypeLabel, kIdBeforeLabel,
                             kIdAfterLabel};
    for (int i = 0; i < 5; ++i) m_labels[i] = MakePageControl<QLabel>(this, labelIds[i]);
    m_units[0] = MakePageControl<QLabel>(this, kIdBeforeUnit);
    m_units[1] = MakePageControl<QLabel>(this, kIdAfterUnit);
    for (QLabel* unit : m_units) unit->setText(QStringLiteral("s"));
    m_startPicker = MakePageControl<QDateTimeEdit>(this, kIdStartPicker);
    m_endPicker = MakePageControl<QDateTimeEdit>(this, kIdEndPicker);
    m_typeCombo = MakePageControl<QComboBox>(this, kIdTypeCombo);
    m_before = MakePageControl<QLineEdit>(this, kIdBefore);
    m_after = MakePageControl<QLineEdit>(this, kIdAfter);
    m_search = MakePageControl<CSkinButton>(this, kIdSearch);
    m_play = MakePageControl<CSkinButton>(this, kIdPlay);
    for (CSkinButton* button : {m_search, m_play}) button->resize(90, 28);

    // 1. The second counts: integers only.
    for (QLineEdit* edit : {m_before, m_after})
        edit->setValidator(new QIntValidator(-99999999, 99999999, edit));
    // The counts start from the settings, where OnPlay and a double click store them.
    m_before->setText(QString::number(g_eventPreTime.load()));
    m_after->setText(QString::number(g_eventPostTime.load()));

    // 2.-4. Range, texts, type names.
    SetUpRangePickers(m_startPicker, m_endPicker, 0);
    // Needs the combo, which shows "null" at once; the load's result arrives later as a message,
    // when the model exists.
    LoadTypeNames();

    // 5. The list, newest first.
    m_model = new CEventListModel(this);
    SetUpList(MakePageControl<QTreeView>(this, kIdList), m_model);
    for (int i = 0; i < 4; ++i)
        SetColumnWidthAtLeast(m_list, i, kColumnWidths[i],
                              (i == 1 || i == 2) ? TimeColumnWidth(m_list) : 20);

    // 6. Buttons.
    for (CSkinButton* button : {m_search, m_play}) SkinPageButton(button);
    connect(m_search, &QPushButton::clicked, this, &CEventSearchDlg::OnSearch);
    connect(m_play, &QPushButton::clicked, this, &CEventSearchDlg::OnPlay);
    // Needs the labels, the buttons and the model, whose headers it sets, so it comes after all of
    // them.
    RelabelTexts();
    LayoutControls();
}

void CEventSearchDlg::RelabelTexts() {
    for (int i = 0; i < 5; ++i) m_labels[i]->setText(PageText(kLabelKeys[i]));
    m_search->setText(PageText("T_Search"));
    m_play->setText(PageText("T_Play"));
    QStringList headers;
    for (const char* key : kColumnKeys) headers << PageText(key);
    m_model->SetHeaders(headers);
}

// The names are read on the load's worker; until they come the combo shows "null", as with
// no event file, so that a search started meanwhile reads them itself.
void CEventSearchDlg::LoadTypeNames() {
    ShowTypeNames(nullptr);
    // The lambda captures nothing and leaves `search` false, so OnEventsLoaded only updates the
    // combo and shows no message when there is no file.
    const bool started = m_load.Start([] {
        EventLoad load;
        load.file = FindEventFileOnDrives();
        if (!load.file.path.empty()) load.typeNames = ReadTypeNames(load.file.path);
        return load;
    });
    ShowPageBusy(this, started);
}

void CEventSearchDlg::ShowTypeNames(const std::vector<QString>* names) {
    m_typeCombo->clear();
    // Cleared even when the combo goes to "null", so that a position cannot pick a name from an
    // earlier load.
    m_typeNames.clear();
    if (!names) {
        m_typeCombo->addItem(kNull);
        m_typeCombo->setCurrentIndex(0);
        return;
    }
    m_typeCombo->addItem(kAll);
    for (const QString& name : *names) {
        m_typeNames.push_back(name);
        m_typeCombo->addItem(name);
    }
    m_typeCombo->setCurrentIndex(0);
}

void CEventSearchDlg::ClearRows() {
    m_model->Clear();
}

void CEventSearchDlg::OnSearch() {
    // Event play reads the global records, so playing stops before they are cleared below.
    if (CPlayBackDlg* panel = ThePlayerPanel()) panel->StopCurrentPlay();
    if (m_link) {
        m_link->ClearSearchRows();
        m_link->ClearLocalDirRows();
    }
    ClearRows();
    // While these are empty OnPlay has nothing to play, until the new events have arrived.
    g_eventStartRecords.clear();
    g_eventEndRecords.clear();
    m_playCheck.Forget();  // a play asked for before this search would play the old events

    // The event file is found and read on the load's worker, in the order of the steps here;
    // what the widgets hold is read now. A combo that shows "null" has its names read again,
    // which selects "All".
    const bool readNames = m_typeCombo->currentText() == kNull;
    const DWORD from = PickerSeconds(m_startPicker), to = PickerSeconds(m_endPicker);
    // Position 0 means every type. Other positions are filtered by name, because empty names are
    // left out of the combo: with the names A, empty, B, position 1 is type 0 but position 2 is
    // type 2.
    const int position = readNames ? 0 : m_typeCombo->currentIndex();
    const QString typeName = position > 0 && std::size_t(position) <= m_typeNames.size()
                                 ? m_typeNames[position - 1]
                                 : QString();
    const bool started = m_load.Start([readNames, from, to, position, typeName] {
        EventLoad load;
        load.search = true;
        load.file = FindEventFileOnDrives();
        if (load.file.path.empty()) return load;
        // Read before the range is judged, so that the combo gets its names even when the search
        // is refused.
        if (readNames) load.typeNames = ReadTypeNames(load.file.path);
        load.namesRead = readNames;
        load.badRange = std::int32_t(from) > std::int32_t(to);
        if (load.badRange) return load;
        // Unlike typeNames, load.names keeps the empty entries, because the model looks names up
        // by type number.
        load.found = SearchEventFile(load.file.path, from, to, position, typeName, &load.names);
        // Noted right after the events were read, as the drive a later play is compared with.
        if (load.found.ok) load.drive = DriveAt(QString::fromStdString(load.file.root));
        return load;
    });
    ShowPageBusy(this, started);
}

void CEventSearchDlg::OnEventsLoaded(EventLoad load) {
    ShowPageBusy(this, false);
    if (load.file.path.empty()) {
        ShowTypeNames(nullptr);
        if (load.search) PageMessage(this, "MessageSearchFile");
        return;
    }
    // A search that used the names already in the combo leaves it alone, so the chosen type stays
    // selected.
    if (!load.search || load.namesRead) ShowTypeNames(&load.typeNames);
    if (!load.search) return;
    // Tested before found.ok, which is still false for a bad range and would bring up the message
    // about the file instead.
    if (load.badRange) {
        PageMessage(this, "MessageBoxFileLogSetTime");
        return;
    }
    if (!load.found.ok) {
        PageMessage(this, "MessageSearchFile");
        return;
    }
    m_eventRoot = load.file.root;
    m_eventDrive = std::move(load.drive);
    // Each event's index counts in these two lists, so the lists and the model are replaced
    // together.
    g_eventStartRecords = std::move(load.found.starts);
    g_eventEndRecords = std::move(load.found.ends);
    m_model->SetEvents(std::move(load.found.events), std::move(load.names));
    // PairEvents delivers the newest begin first; a sort the page has in force is applied again on
    // top of that.
    if (NeedsSort()) m_model->SortBy(SortColumn(), SortAscending());
}

void CEventSearchDlg::SortRows(int column, bool ascending) {
    if (m_model->rowCount() > 1) m_model->SortBy(column, ascending);
}

bool CEventSearchDlg::StoreSeconds(int* pre, int* post) {
    // toInt gives 0 for text that is no number, so both outputs are set even when this returns
    // false. Nothing is stored here: the callers put the values into the settings.
    bool preOk = false, postOk = false;
    *pre = m_before->text().toInt(&preOk);
    *post = m_after->text().toInt(&postOk);
    return preOk && postOk;
}

void CEventSearchDlg::PlayChecked(int event, int pre, int post) {
    if (!m_link) return;
    // Whether the events' disk is still the one they were read from, and whether it is a
    // recorder disk, is asked of the disk on the check's worker.
    if (m_eventRoot.empty()) {
        // There is no root to ask about, so the play starts at once; a check still under way is
        // dropped so that it does not start a second play.
        m_playCheck.Forget();
        m_link->PlayEvent(event, pre, post, std::string());
        return;
    }
    const std::string root = m_eventRoot;
    // The seconds travel with the check, so editing the fields while it runs does not change what
    // is passed to PlayEvent.
    const bool started = m_playCheck.Start([event, pre, post, root] {
        PlayCheck check;
        check.event = event;
        check.pre = pre;
        check.post = post;
        check.root = root;
        const QString rootText = QString::fromStdString(root);
        check.now = DriveAt(rootText);
        check.recorderRoot = IsRecorderRoot(rootText);
        return check;
    });
    ShowPageBusy(this, started);
}

void CEventSearchDlg::OnPlayChecked(const PlayCheck& check) {
    ShowPageBusy(this, false);
    // A search that finished meanwhile may have brought events from another root, and the checked
    // event number would not belong to them.
    if (!m_link || check.root != m_eventRoot) return;
    // A disk that is gone plays as before: the play turns to the recorder disks there are.
    if (!m_eventDrive.root.isEmpty() && !check.now.root.isEmpty() && check.now != m_eventDrive) {
        platform::ShowMessageBox(this, PageText("MessageDiskChanged").arg(m_eventDrive.root),
                                 PageText("MessagePrompt"), platform::PromptButtons::Ok,
                                 platform::PromptIcon::Warning);
        return;
    }
    // Events play the recordings of their own disk when it is a recorder disk.
    m_link->PlayEvent(check.event, check.pre, check.post,
                      check.recorderRoot ? m_eventRoot : std::string());
}

void CEventSearchDlg::OnPlay() {
    int pre = 0, post = 0;
    // The field validators admit negative and larger numbers, so the range is tested here: 0 and
    // 65535 pass, -1 and 65536 bring up the message.
    if (!StoreSeconds(&pre, &post) || pre < 0 || pre > kMaxSeconds || post < 0 ||
        post > kMaxSeconds) {
        platform::ShowMessageBox(this, PageText("Msg_TimeRange"), ProgramCaption(),
                                 platform::PromptButtons::Ok, platform::PromptIcon::None);
        return;
    }
    g_eventPreTime = pre;
    g_eventPostTime = post;
    // The counts are stored even when there is no event to play.
    if (g_eventStartRecords.empty()) return;
    PlayChecked(-1, pre, post);
}

void CEventSearchDlg::OnDblclkList() {
    int pre = 0, post = 0;
    StoreSeconds(&pre, &post);
    g_eventPreTime = pre;
    g_eventPostTime = post;
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty() || !m_link) return;
    // The event's own index is passed, not the row: after a sort the first row may hold index 7,
    // and the record lists are not sorted with the view.
    if (const ListedEvent* event = m_model->EventAt(selected.back().row()))
        PlayChecked(event->index, pre, post);
}

void CEventSearchDlg::LayoutControls() {
    FitToParent();
    const QRect c = rect();
    // R and B lie one past the last pixel, unlike QRect::right() and bottom(), so R - 20 leaves a
    // full margin of 20 pixels.
    const int L = c.left(), T = c.top(), R = c.left() + c.width(), B = c.top() + c.height();
    struct Place {
        QWidget* widget;
        int x, y, w, h;
    };
    // The end label and picker are placed from R and follow the page's width: with L = 0 and a
    // width of 1000 the picker spans 770 to 980.
    const Place places[] = {
        {m_labels[0], L + 20, T + 20, 70, 25},  {m_startPicker, L + 110, T + 20, 210, 25},
        {m_labels[1], R - 320, T + 20, 70, 25}, {m_endPicker, R - 230, T + 20, 210, 25},
        {m_labels[2], L + 20, T + 65, 70, 25},  {m_typeCombo, L + 110, T + 65, 120, 25},
        {m_labels[3], L + 250, T + 65, 70, 25}, {m_before, L + 340, T + 61, 70, 25},
        {m_units[0], L + 415, T + 66, 20, 25},  {m_labels[4], L + 250, T + 95, 70, 25},
        {m_after, L + 340, T + 91, 70, 25},     {m_units[1], L + 415, T + 96, 20, 20},
    };
    for (const Place& p : places) p.widget->setGeometry(p.x, p.y, p.w, p.h);
    m_play->move(R - 20 - m_play->width(), T + 95);
    // Search takes Play's size and stands 20 pixels to its left: with R = 1000 and a width of 90,
    // Play is at 890 and Search at 780.
    m_search->setGeometry(m_play->x() - 20 - m_play->width(), T + 95, m_play->width(),
                          m_play->height());
    const int top = m_search->y() + m_search->height() + 20;
    // In a page too small for the list the sizes stop at 0 instead of going negative. With buttons
    // 28 high the list starts at T + 143.
    m_list->setGeometry(L + 20, top, std::max(R - L - 40, 0), std::max(B - 40 - top, 0));
}

// The number is ignored, since the page passes its own kDialogId to the base class.
CMainPage* MakeEventPage(QWidget* parent, int) {
    return new CEventSearchDlg(parent, SearchPageLink(parent));
}
