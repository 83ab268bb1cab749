/*
 * Builds the search page and carries a search from its filters to the listed rows, then to playing
 * or locking a chosen recording. OnSearch probes the drives, turns the controls into an index
 * query, runs it on a worker and fills three stores from the result: the list model,
 * g_recordingList and the per-channel lists. A row carries a sequence number that leads back to
 * its entry in g_recordingList, so the two must be filled from the same search. Disk work goes
 * through RunDiskWork, which keeps handling events while it waits; entries needed afterwards are
 * therefore copied first, and a false return means its result must not be used.
 */
#include "browse/search/search_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimerEvent>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "browse/display_row_model.h"
#include "browse/list_headers.h"
#include "browse/listed_recording.h"
#include "browse/page_controls.h"
#include "browse/search/index_repair_notice.h"
#include "browse/search/search_job.h"
#include "browse/search/time_play_driver.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "playback/grid/video_grid.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/player_page.h"
#include "playback/panel/search_link.h"
#include "shell/assets/resource_registry.h"
#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"
#include "shell/dialogs/setting_dlg.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/main_page.h"
#include "shell/private_messages.h"
#include "shell/settings.h"

// The entries behind the listed rows. OnSearch empties and refills it, so a pointer into it must
// not be kept across a wait in which events are handled.
std::vector<RecordingEntry> g_recordingList;
// Set to 1 when a search stops on a running export, an unusable filter or a wait that was left,
// and also when no entry remains to be listed. It stays 0 when the index search itself finds
// nothing.
int g_searchRefused = 0;

namespace {

const QColor kListText(196, 196, 196);
const QColor kButtonText(190, 190, 190);

// One row of the placement table: a control's id and its rectangle in pixels, relative to the
// page.
struct Place {
    int id;
    int x, y, w, h;
};

// Where each control sits before the first layout, for a 754-pixel page: four rows in the
// criteria group (channels and events on the left; start, end, bus number with Search, and the
// lock filter on the right) and seven buttons in the bottom bar. The layout moves the right
// column and the buttons with the page's width; at the narrowest page the main window takes
// (704, after a play grows it to the video size) the columns still leave a gap.
const Place kPlaces[] = {
    {CSearchDlg::kIdGroup, 9, 4, 736, 126},       {CSearchDlg::kIdChannelLabel, 18, 20, 56, 22},
    {CSearchDlg::kIdEventLabel, 18, 98, 56, 22},  {CSearchDlg::kIdStartLabel, 458, 20, 66, 22},
    {CSearchDlg::kIdEndLabel, 458, 46, 66, 22},   {CSearchDlg::kIdBusLabel, 462, 72, 72, 22},
    {CSearchDlg::kIdLockLabel, 514, 98, 80, 22},  {CSearchDlg::kIdStartPicker, 534, 20, 160, 22},
    {CSearchDlg::kIdEndPicker, 534, 46, 160, 22}, {CSearchDlg::kIdBusCombo, 534, 72, 80, 22},
    {CSearchDlg::kIdLockCombo, 604, 98, 90, 22},  {CSearchDlg::kIdSearch, 624, 70, 70, 26},
    {CSearchDlg::kIdList, 9, 132, 736, 400},      {CSearchDlg::kIdBar, 9, 535, 736, 45},
    {CSearchDlg::kIdPlayByFile, 18, 535, 92, 45}, {CSearchDlg::kIdPlayByTime, 122, 535, 92, 45},
    {CSearchDlg::kIdBackup, 226, 535, 92, 45},    {CSearchDlg::kIdBackupByTime, 330, 535, 92, 45},
    {CSearchDlg::kIdSetting, 434, 535, 92, 45},   {CSearchDlg::kIdEmpty, 538, 535, 92, 45},
    {CSearchDlg::kIdLanguage, 644, 535, 92, 45},
};

// The channel boxes: eight a row, 1 .. 8 in the second row and 9 .. 16 in the third (with
// eight channels or fewer, 1 .. 8 move up to the label row); the event boxes in the fourth.
constexpr int kCheckLeft = 76;
constexpr int kChannelStep = 41;
// Indexed by the channel row: 46 for boxes 1 to 8 and 72 for 9 to 16, before InitChannelChecks
// moves anything.
constexpr int kChannelRows[2] = {46, 72};
constexpr int kEventStep = 97;
constexpr int kEventRow = 98;
constexpr int kRowHeight = 22;

// Pairs a control's id with the key of its text. SetCaptions finds the control by the object name
// made from the id.
struct Caption {
    int id;
    const char* key;
};

const Caption kCaptions[] = {
    {CSearchDlg::kIdChannelLabel, "T_Chn"},
    {CSearchDlg::kIdStartLabel, "T_StartTime"},
    {CSearchDlg::kIdEndLabel, "T_EndTime"},
    {CSearchDlg::kIdEventLabel, "T_Incident"},
    {CSearchDlg::kIdLockLabel, "T_Lockstatus"},
    {CSearchDlg::kIdManual, "T_Manual"},
    {CSearchDlg::kIdScheduled, "T_Time"},
    {CSearchDlg::kIdMotion, "T_Move"},
    {CSearchDlg::kIdAlarm, "T_Warning"},
    {CSearchDlg::kIdSearch, "T_Search"},
    {CSearchDlg::kIdPlayByFile, "T_FilePlay"},
    {CSearchDlg::kIdBackup, "T_BackupFile"},
    {CSearchDlg::kIdPlayByTime, "T_TimePlay"},
    {CSearchDlg::kIdLanguage, "BtLanguage"},
    {CSearchDlg::kIdBackupByTime, "T_BackupFileTime"},
    {CSearchDlg::kIdSetting, "T_SetFile"},
    {CSearchDlg::kIdBusLabel, "T_CarNumber"},
    {CSearchDlg::kIdEmpty, "T_SDCardFormat"},
};

// The list's columns before the first layout: number, bus number, channel, start, end, KB and
// duration.
constexpr int kColumnWidths[CDisplayRowModel::kColumns] = {70, 90, 70, 140, 140, 90, 70};

QString Lang(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

// Ids become object names in decimal text, so findChild can look a control up by its number.
QString Id(int id) {
    return QString::number(id);
}

// Names the control as well as placing it; an id without a table entry gets the name but keeps its
// geometry. From here on the function's name hides the struct of the same name, which is why the
// loop below uses auto.
void Place(QWidget* w, int id) {
    w->setObjectName(Id(id));
    for (const auto& p : kPlaces)
        if (p.id == id) w->setGeometry(p.x, p.y, p.w, p.h);
}

// Labels a date and time as UTC without converting it, so the digits stay as they were given.
QDateTime Utc(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

// OnInitDialog connects the buttons to the hook members, not to their present contents. A hook may
// therefore be set after it, as the language and setting ones are here.
CSearchDlg::CSearchDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(Id(kDialogId));
    // Makes the dialog an ordinary child widget inside its parent instead of a window of its own.
    setWindowFlags(Qt::Widget);
    // Indexing creates an empty list for each channel. OnSearch looks channels up without creating
    // them, so entries of a channel that has no list here stay out of the per-channel lists.
    for (int c = 1; c <= MaxChannelCount(); ++c) m_channelRecordings[c];
    m_onEmpty = [this] { OnFormatDisk(); };
    OnInitDialog();
    m_onLanguage = [this] { OnLanguage(); };
    m_onSetting = [this] { RunSettingDialog(this); };
    InitTimePlay();
    // The player's Play command, forwarded by the main dialog, plays the selected row.
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_PLAY_SELECTED_FILE) OnPlayByFile();
        if (message == WM_SEARCH_JOB_DONE) OnSearchJobDone(wParam);
        if (message == WM_DRIVE_WATCH_ROUND) OnDriveWatchRound(wParam);
        return 0;
    });
}

CSearchDlg::~CSearchDlg() {
    // The handler holds a plain pointer to this page, so it is taken away before anything else is
    // torn down.
    platform::RemoveMessageHandler(this);
    m_driveWatch.stop();
    ReleaseTimePlay();
}

// Creates the controls first and sets them up afterwards, since captions, channel boxes and
// columns all work on controls that must already exist. The numbered steps below follow that
// order.
void CSearchDlg::OnInitDialog() {
    // The order fixes what m_labels[i] means elsewhere: 0 channels, 1 start, 2 end, 3 events, 4
    // bus number, 5 lock filter. LayoutControls and the lock code use these indexes directly.
    const int labelIds[6] = {kIdChannelLabel, kIdStartLabel, kIdEndLabel,
                             kIdEventLabel,   kIdBusLabel,   kIdLockLabel};
    m_group = new QGroupBox(this);
    Place(m_group, kIdGroup);
    for (int i = 0; i < 6; ++i) {
        m_labels[i] = new QLabel(this);
        Place(m_labels[i], labelIds[i]);
    }
    for (int n = 0; n < 16; ++n) {
        m_channelChecks[n] = new QCheckBox(QString::number(n + 1), this);
        m_channelChecks[n]->setObjectName(Id(kIdFirstChannel + n));
        // Channel 11 has n = 10: column 10 % 8 = 2 gives x = 76 + 2 * 41 = 158, and the second row
        // gives y = 72.
        m_channelChecks[n]->setGeometry(kCheckLeft + (n % 8) * kChannelStep,
                                        kChannelRows[n < 8 ? 0 : 1], kChannelStep, kRowHeight);
    }
    // The positions here are the indexes OnSearch reads when it builds the event mask, so a change
    // of order must be made in both places.
    const int eventIds[4] = {kIdManual, kIdScheduled, kIdMotion, kIdAlarm};
    for (int i = 0; i < 4; ++i) {
        m_eventChecks[i] = new QCheckBox(this);
        m_eventChecks[i]->setObjectName(Id(eventIds[i]));
        m_eventChecks[i]->setGeometry(kCheckLeft + i * kEventStep, kEventRow, kEventStep,
                                      kRowHeight);
    }
    m_startPicker = new QDateTimeEdit(this);
    Place(m_startPicker, kIdStartPicker);
    m_endPicker = new QDateTimeEdit(this);
    Place(m_endPicker, kIdEndPicker);
    m_busCombo = new QComboBox(this);
    Place(m_busCombo, kIdBusCombo);
    m_lockCombo = new QComboBox(this);
    Place(m_lockCombo, kIdLockCombo);
    m_list = new QTreeView(this);
    Place(m_list, kIdList);
    m_model = new CDisplayRowModel(this);
    m_list->setModel(m_model);
    m_bar = new QLabel(this);
    Place(m_bar, kIdBar);
    m_bar->setScaledContents(true);
    m_bar->setPixmap(QPixmap::fromImage(shell::LoadResourceImage(141)));
    // Bar and group frame go to the bottom of the stacking order, so that they stay behind the
    // controls lying on them.
    m_bar->lower();
    m_group->lower();

    // 1. Texts.
    const QFont font = shell::MakePageFont();
    const int buttonIds[8] = {kIdSearch,       kIdPlayByFile, kIdBackup, kIdPlayByTime,
                              kIdBackupByTime, kIdSetting,    kIdEmpty,  kIdLanguage};
    // Buttons are kept by id in m_buttons. They must be created and named before SetCaptions runs,
    // because it finds them by object name.
    for (int id : buttonIds) {
        auto* button = new CSkinButton(this);
        Place(button, id);
        m_buttons[id] = button;
    }
    SetCaptions();

    // 2. Filters and channel boxes.
    m_busCombo->addItem(Lang("BtALL"));
    m_busCombo->setCurrentIndex(0);
    // At least one event box has to be ticked for a search to run, so the first one starts ticked.
    m_eventChecks[0]->setChecked(true);
    const int maxChannels = g_maxChannels.load();
    // Boxes beyond the channel count are hidden, not deleted, so code that walks the sixteen
    // pointers needs no null test. With 8 channels, n runs from 8 to 15 and boxes 9 to 16 go.
    for (int n = std::max(maxChannels, 0); n < 16; ++n)
        if (maxChannels < 16) m_channelChecks[n]->hide();
    InitChannelChecks();

    // 3. Pickers: recorder times as stored, so no time zone and no daylight-saving gap.
    for (QDateTimeEdit* picker : {m_startPicker, m_endPicker}) {
        picker->setTimeSpec(Qt::UTC);
        // The upper bound stays below 2038-01-19, where seconds no longer fit a signed 32-bit
        // value. The lower bound keeps a picked time from being 0, which stands for no remembered
        // start below.
        picker->setDateTimeRange(Utc(QDate(1971, 1, 1), QTime(0, 0)),
                                 Utc(QDate(2037, 12, 31), QTime(23, 59, 59)));
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The computer's local clock reading is entered as if it were UTC: 14:30 local shows and
    // searches as 14:30. Milliseconds are dropped.
    m_endPicker->setDateTime(
        Utc(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    m_startPicker->setDateTime(Utc(QDate(now.date().year(), 1, 1), QTime(0, 0)));
    // A remembered start time replaces the default of 1 January of the current year.
    if (g_searchStartTime.load() != 0)
        m_startPicker->setDateTime(
            QDateTime::fromSecsSinceEpoch(DWORD(g_searchStartTime.load()), Qt::UTC));
    // Connected after the defaults are set, so filling in the picker above does not overwrite the
    // remembered start time.
    connect(m_startPicker, &QDateTimeEdit::dateTimeChanged, this,
            [this] { g_searchStartTime = static_cast<int>(PickerSeconds(m_startPicker)); });

    // 4. List columns, newest first.
    m_model->SetHeaders(RecordListHeaders(CDisplayRowModel::kColumns));
    m_model->SetLockTexts(Lang("MenuLock"), Lang("MenuUnLock"));
    for (int i = 0; i < CDisplayRowModel::kColumns; ++i)
        m_list->setColumnWidth(i, kColumnWidths[i]);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformRowHeights(true);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, kPageBackground);
    palette.setColor(QPalette::Text, kListText);
    m_list->setPalette(palette);
    // Taken before the lock column can be shown. It is therefore also the index of that column
    // once it is added at the end, which FitLockColumn relies on.
    m_headerCount = m_model->columnCount();
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    // A click on the sorted column reverses the order, while a click on another column sorts by
    // that one and keeps the current direction.
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortRecords(column, column == m_sortColumn ? !m_sortAscending : m_sortAscending);
    });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CSearchDlg::OnRclickList);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnDblclkList(); });
    // Column 3 is the start time; descending puts the newest recording on top.
    SortRecords(3, false);

    // 5. Buttons.
    for (auto& [id, button] : m_buttons) {
        button->SetSkin(id == kIdSearch ? 142 : 143, 5, 1, 1, 1, 1);
        button->SetSkinFont(font);
        button->SetTextColor(kButtonText);
        button->SetPressedTextColor(true, kButtonText);
        if (id != kIdSearch) button->SetWordWrap(true);  // the bar's buttons: two lines
    }
    connect(m_buttons[kIdSearch], &QPushButton::clicked, this, &CSearchDlg::OnSearch);
    connect(m_buttons[kIdPlayByFile], &QPushButton::clicked, this, &CSearchDlg::OnPlayByFile);
    connect(m_buttons[kIdBackup], &QPushButton::clicked, this, &CSearchDlg::OnBackup);
    connect(m_buttons[kIdBackupByTime], &QPushButton::clicked, this, &CSearchDlg::OnBackupByTime);
    // Pointers to the hook members rather than copies of the functions: the click reads whatever
    // the hook holds at that moment, and an empty hook does nothing.
    const std::pair<int, std::function<void()> CSearchDlg::*> hooks[] = {
        {kIdPlayByTime, &CSearchDlg::m_onPlayByTime},
        {kIdSetting, &CSearchDlg::m_onSetting},
        {kIdEmpty, &CSearchDlg::m_onEmpty},
        {kIdLanguage, &CSearchDlg::m_onLanguage}};
    // The init-capture copies the member pointer. A structured binding cannot be captured by its
    // plain name in C++17, and the array is gone by the time a button is clicked.
    for (const auto& [id, hook] : hooks)
        connect(m_buttons[id], &QPushButton::clicked, this, [this, hook = hook] {
            if (this->*hook) (this->*hook)();
        });

    // 6. The lock filter waits for an index that supports locking.
    m_labels[5]->hide();
    m_lockCombo->hide();
}

// Works on direct children by object name and skips ids that are not found. Labels and buttons,
// check boxes included, take their text here; the frame and the pickers are not in the table.
void CSearchDlg::SetCaptions() {
    for (const Caption& c : kCaptions) {
        if (QWidget* w = findChild<QWidget*>(Id(c.id), Qt::FindDirectChildrenOnly)) {
            if (auto* label = qobject_cast<QLabel*>(w)) label->setText(Lang(c.key));
            if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(Lang(c.key));
        }
    }
}

// Ticks the boxes by channel count. With 4 channels, boxes 1 to 4 are ticked and moved up to the
// channel label's row; with 8, boxes 1 to 8; with 16, all are ticked and stay in their two rows.
void CSearchDlg::InitChannelChecks() {
    const int maxChannels = g_maxChannels.load();
    const bool moveUp = maxChannels >= 1 && maxChannels <= 8;
    const int top = m_labels[0]->y();
    auto check = [&](int from, int to) {
        for (int n = from; n <= to; ++n) {
            m_channelChecks[n]->setChecked(true);
            if (moveUp) m_channelChecks[n]->move(m_channelChecks[n]->x(), top);
        }
    };
    check(0, 3);
    if (maxChannels == 4) return;
    check(4, 7);
    if (moveUp) return;
    for (int n = 8; n < 16; ++n) m_channelChecks[n]->setChecked(true);
}

void CSearchDlg::Message(const char* key) {
    platform::ShowMessageBox(this, Lang(key), Lang("MessagePrompt"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Information);
}

void CSearchDlg::PlainMessage(const QString& text) {
    platform::ShowMessageBox(this, text, ProgramCaption(), platform::PromptButtons::Ok,
                             platform::PromptIcon::None);
}

// The pickers work in UTC, so this counts the shown digits as seconds since 1970 with no zone
// shift: 1971-01-01 00:00:00 gives 31536000.
DWORD CSearchDlg::PickerSeconds(QDateTimeEdit* picker) const {
    return static_cast<DWORD>(picker->dateTime().toSecsSinceEpoch());
}

// Entry 0 stands for all bus numbers, and OnSearch treats index 0 or below as no filter. The set
// of known numbers is emptied with the box, because a search passes it to the worker to tell which
// numbers are new.
void CSearchDlg::ResetBusCombo() {
    m_busCombo->clear();
    m_busCombo->addItem(Lang("BtALL"));
    m_busCombo->setCurrentIndex(0);
    m_busNumbers.clear();
}

// Empties the shown rows only; g_recordingList and the per-channel lists are left to the caller.
void CSearchDlg::ClearResults() {
    m_model->Clear();
}

const std::vector<RecordDisplayItem>& CSearchDlg::Rows() const {
    return m_model->Rows();
}

// Sets one bit per ticked box, so channels 1 and 3 give 1 + 4 = 5. Bits are added to what the mask
// already holds, so the query must come in cleared. False means that no bit is set and the search
// cannot run.
bool CSearchDlg::BuildChannelList(index_query* query) {
    for (int n = 0; n < 8; ++n)
        if (m_channelChecks[n]->isChecked()) query->channel_mask |= WORD(1u << n);
    return query->channel_mask != 0;
}

// Checks, waits and fills in a fixed order: the old rows go first, the filters are read after the
// drive probe, and the lists are filled only after the worker has ended. Each early return leaves
// the list on the page empty.
void CSearchDlg::OnSearch() {
    if (g_exportThread) {
        Message("MessageBackupFile");
        g_searchRefused = 1;
        return;
    }
    g_searchRefused = 0;
    // What the previous search left to tell is cleared with its rows, so TellNoRows and the
    // left-out count speak of this search alone.
    m_noRows = NoRows::kNone;
    m_leftOut = {};
    if (CResultRows* rows = LocalDirRows()) rows->ClearRows();
    if (CResultRows* rows = EventRows()) rows->ClearRows();
    ClearResults();
    // Events are handled during the probe, so the filters are read only afterwards and count as
    // they stand then. False means that the search was left or overtaken by another job.
    if (!ProbeSearchDrives()) {
        g_searchRefused = 1;
        return;
    }
    g_recordingList.clear();
    if (!std::any_of(std::begin(m_eventChecks), std::end(m_eventChecks),
                     [](QCheckBox* b) { return b->isChecked(); })) {
        Message("MessageChoiceIncident");
        g_searchRefused = 1;
        return;
    }
    const DWORD start = PickerSeconds(m_startPicker);
    const DWORD end = PickerSeconds(m_endPicker);
    // An end equal to the start is accepted. The pickers' range keeps both values within the
    // signed range, so the casts do not change their order.
    if (std::int32_t(end) < std::int32_t(start)) {
        Message("MessageEndTime");
        g_searchRefused = 1;
        return;
    }
    m_query = index_query{};
    m_query.start = start;
    m_query.end = end;
    // The bits do not follow the order of the boxes: the first box is 8, then 1, 2 and 4. Ticking
    // the first and the third gives 8 + 2 = 10.
    m_query.event_mask =
        BYTE((m_eventChecks[0]->isChecked() ? 8 : 0) + (m_eventChecks[1]->isChecked() ? 1 : 0) +
             (m_eventChecks[2]->isChecked() ? 2 : 0) + (m_eventChecks[3]->isChecked() ? 4 : 0));
    if (!BuildChannelList(&m_query)) {
        Message("MessageChoiceChn");
        g_searchRefused = 1;
        return;
    }
    // Once InitLockColumn has filled the box, 0 is locked, 1 unlocked and 2 both. While the box is
    // still empty its index is -1, which is stored here as 255.
    m_query.lock_filter = static_cast<BYTE>(m_lockCombo->currentIndex());

    // The index search reads the disks: on a worker, the window going on meanwhile.
    m_searchedDrives = g_mainDlg ? g_mainDlg->RecorderDrives() : std::vector<RecorderDrive>{};
    // Shared between this function and the worker's function: if the wait is left early, the
    // worker still has a living job to write into.
    auto job = std::make_shared<IndexSearchJob>();
    for (const RecorderDrive& d : m_searchedDrives) job->roots.push_back(d.rootUtf8);
    // The job gets its own copy of the query and the filter texts, so the worker reads neither the
    // page's members nor its controls.
    job->query = m_query;
    // The bus-number filter as the search starts: the rows' files are named on the worker.
    const bool allBusNumbers = m_busCombo->currentIndex() <= 0;
    if (!allBusNumbers) {
        job->busFilter = m_busCombo->currentText().toStdWString();
        job->knownBusNumbers = m_busNumbers;
    }
    if (!RunDiskWork([job] { job->Run(); })) {
        g_searchRefused = 1;
        return;
    }
    // The worker's copy is taken back, because the index format tested below and the query used
    // for a later lock change come from it.
    m_query = job->query;
    DiskSearch& search = job->search;
    // Told before the test for an empty result, so a failed index repair is reported even when
    // nothing was found.
    TellIndexRepairFailures(this, search.repairFailures);
    if (search.found == 0) {
        m_noRows = NoRows::kNoFile;
        // With m_quietNoRows set the reason is only kept in m_noRows, and TellNoRows can still
        // tell it later.
        if (!m_quietNoRows) TellNoRows();
        return;
    }
    TakenResults& taken = search.taken;
    if (taken.overLimit)
        PlainMessage(Lang("RecordMax") + QStringLiteral(" %1!").arg(kSearchListMax));

    if (m_query.format == 1) {
        m_lockSupported = true;
        // The flag set below makes this run at most once, so the column is not added a second
        // time.
        if (!m_lockColumnHandled && !taken.records.empty()) InitLockColumn();
    } else {
        m_lockSupported = false;
    }
    m_lockColumnHandled = true;

    // The lists are emptied but their keys stay, since the lookup below accepts only channels that
    // already have one.
    for (auto& [channel, list] : m_channelRecordings) list.clear();
    const std::wstring& busFilter = job->busFilter;
    // Without a filter the box is rebuilt from this result. With one it keeps its entries, so the
    // chosen number stays selected, and new numbers are appended.
    if (allBusNumbers) ResetBusCombo();
    SearchRows& rows = job->rows;
    for (const std::wstring& bus : rows.newBusNumbers) {
        m_busNumbers.insert(bus);
        m_busCombo->addItem(QString::fromStdWString(bus));
    }
    m_model->SetRows(std::move(rows.rows));
    for (RecordingEntry& entry : rows.entries) {
        // The per-channel list takes a copy before the entry is moved into g_recordingList; the
        // other way round it would copy an emptied entry.
        auto node = m_channelRecordings.find(entry.result.channel);
        if (node != m_channelRecordings.end()) node->second.push_back(entry);
        g_recordingList.push_back(std::move(entry));
    }
    // Those past the limit that the per-channel lists would have held.
    for (const index_result& r : taken.leftOut) {
        // The same two tests, channel and bus number, keep the count to recordings the filters
        // would have let through.
        if (m_channelRecordings.count(r.channel) == 0) continue;
        if (!busFilter.empty() && BusNumberText(r) != busFilter) continue;
        const DWORD start = r.start;
        // Keeps the earliest start among those left out. Starts of 500, 300 and 400 end with from
        // = 300 and count = 3; the first one is taken as it is, because from holds no real time
        // yet.
        m_leftOut.from = m_leftOut.count == 0 ? start : std::min(m_leftOut.from, start);
        ++m_leftOut.count;
    }

    if (g_recordingList.empty()) {
        m_noRows = NoRows::kNoMatch;
        if (!m_quietNoRows) TellNoRows();
        g_searchRefused = 1;
        return;
    }
    // The drive watch starts only after a search has listed something. Clearing the flag keeps
    // later searches from starting it again.
    if (m_startDriveWatch && !m_driveWatch.isActive()) m_driveWatch.start(kDriveWatchMs, this);
    m_startDriveWatch = false;
}

void CSearchDlg::TellNoRows() {
    if (m_noRows == NoRows::kNoFile) PlainMessage(Lang("messagenofile"));
    if (m_noRows == NoRows::kNoMatch) Message("MessageSearchFile");
}

// Remembers the column and direction for the next header click, and keeps the header's arrow and
// the model's order in step.
void CSearchDlg::SortRecords(int column, bool ascending) {
    m_sortColumn = column;
    m_sortAscending = ascending;
    m_list->header()->setSortIndicator(column,
                                       ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_model->SortBy(column, ascending);
}

// The column is added first, because the header texts and the width are both taken from the new
// column count. The order of the box's entries is what OnSearch sends as the lock filter, and it
// starts on the last one, so nothing is filtered out.
void CSearchDlg::InitLockColumn() {
    m_labels[5]->show();
    m_lockCombo->show();
    m_labels[5]->setText(Lang("T_Lockstatus"));
    m_model->ShowLockColumn();
    m_model->SetHeaders(RecordListHeaders(m_model->columnCount()));
    FitLockColumn();
    m_lockCombo->clear();
    m_lockCombo->addItems({Lang("MenuLock"), Lang("MenuUnLock"), Lang("BtALL")});
    m_lockCombo->setCurrentIndex(2);
}

// Sorted by position, because the selection model need not return rows from top to bottom. Callers
// take front() as the topmost selected row and back() as the lowest.
std::vector<int> CSearchDlg::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CSearchDlg::IsItemSelected(int n) const {
    return n >= 0 && n < m_model->rowCount() &&
                   m_list->selectionModel()->isRowSelected(n, QModelIndex())
               ? 1
               : 0;
}

// Goes by sequence number, not by position, since sorting the list moves the rows. Null means that
// the row is out of range or its entry is not in g_recordingList. The pointer leads into that
// vector, so callers copy the entry before they wait for a worker.
const RecordingEntry* CSearchDlg::EntryOfRow(int row) const {
    if (row < 0 || row >= static_cast<int>(Rows().size())) return nullptr;
    const int sequence = static_cast<int>(Rows()[static_cast<std::size_t>(row)].sequence);
    RecordCoversTime find(0, 0, nullptr, sequence, 0xFFFFFFFF, RecordCoversTime::kFind);
    auto it = std::find_if(g_recordingList.begin(), g_recordingList.end(), find);
    return it == g_recordingList.end() ? nullptr : &*it;
}

// The tick shows the state of the topmost selected row, the same row SetLockRow changes. Closing
// the menu without a choice gives null, which matches neither action.
void CSearchDlg::OnRclickList(const QPoint& pos) {
    if (!m_lockSupported || SearchRunning()) return;
    std::vector<int> selected = SelectedRows();
    if (selected.empty()) return;
    const bool locked = Rows()[std::size_t(selected.front())].lockState != 0;
    QMenu menu(this);
    QAction* lock = menu.addAction(Lang("MenuLock"));
    QAction* unlock = menu.addAction(Lang("MenuUnLock"));
    lock->setObjectName(QStringLiteral("32789"));
    unlock->setObjectName(QStringLiteral("32790"));
    lock->setCheckable(true);
    unlock->setCheckable(true);
    (locked ? lock : unlock)->setChecked(true);
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    if (chosen == lock) OnLock();
    if (chosen == unlock) OnUnlock();
}

// Several rows can stand for one index entry, so every matching row is updated, not just the
// chosen one. The top bit of the flags is the lock: 0x05 becomes 0x85 when locked and 0x05 again
// when unlocked.
void CSearchDlg::ShowLockState(const RecordingEntry& entry, bool lock) {
    std::set<std::uint32_t> sameEntry;
    for (RecordingEntry& e : g_recordingList) {
        if (!SameIndexEntry(e, entry)) continue;
        e.result.flags = BYTE(lock ? (e.result.flags | 0x80) : (e.result.flags & ~0x80));
        sameEntry.insert(static_cast<std::uint32_t>(e.rowNumber));
    }
    for (std::size_t n = 0; n < Rows().size(); ++n)
        if (sameEntry.count(Rows()[n].sequence) != 0) m_model->SetLockState(int(n), lock);
}

// Changes one recording's lock on a worker and updates the page only when the job reports it done.
// The answers are tested from the most specific reason to the least: the recording itself, a
// failed index repair, a plain failure, then the system's error text.
void CSearchDlg::SetLockRow(bool lock) {
    std::vector<int> selected = SelectedRows();
    if (selected.empty() || !m_lockSupported || SearchRunning()) return;
    const int row = selected.front();  // the label test, the toggle and the new label
    // Choosing the state the row already has ends here, without touching the disk.
    if ((Rows()[std::size_t(row)].lockState != 0) == lock) return;
    const RecordingEntry* entry = EntryOfRow(row);
    if (!entry) {
        Message("MessageLockFailed");
        return;
    }
    auto job = std::make_shared<LockToggleJob>();
    // Copied because events are handled while the worker runs, and the vector behind the pointer
    // may change meanwhile.
    job->entry = *entry;
    job->query = m_query;
    job->lock = lock;
    // Left (the window closing, Empty): what the worker brings is dropped.
    if (!RunDiskWork([job] { job->Run(); }, false)) {
        job->left = true;
        return;
    }
    if (!TellListedRecording(this, job->entry, job->found)) return;
    if (job->done) {
        ShowLockState(job->entry, lock);
        return;
    }
    // A disk whose damaged index could not be repaired is not written: that is the reason.
    if (!job->repairFailures.empty()) {
        TellIndexRepairFailures(this, job->repairFailures);
        return;
    }
    if (job->systemError == 0) {
        Message("MessageLockFailed");
        return;
    }
    // The index could not be written: the system's reason with it.
    platform::ShowMessageBox(
        this,
        Lang("MessageLockFailedWhy").arg(QString::fromLocal8Bit(std::strerror(job->systemError))),
        Lang("MessagePrompt"), platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

// Looks at the row's file on a worker, and returns true only when the wait ended normally and
// TellListedRecording accepts what was found. The false passed to RunDiskWork keeps this out of
// the search count, so the drive watch is not held up by it. The caller must pass an entry of its
// own, not one inside the lists.
bool CSearchDlg::ConfirmRowOnWorker(const RecordingEntry& entry) {
    auto job = std::make_shared<ListedRowJob>();
    job->entry = entry;
    if (!RunDiskWork([job] { job->Run(); }, false)) return false;
    return TellListedRecording(this, entry, job->found);
}

void CSearchDlg::OnLock() {
    SetLockRow(true);
}

void CSearchDlg::OnUnlock() {
    SetLockRow(false);
}

// Plays the lowest selected row in a single pane, for the page's own button and for the player's
// Play command alike. The request flag from the player is cleared on the way, and it silences the
// message about an empty selection.
void CSearchDlg::OnPlayByFile() {
    if (SearchRunning()) {  // its button is greyed meanwhile; the player's Play waits too
        g_playRequestFromPlayer = false;
        return;
    }
    if (g_videoMode != 0 && g_videoGrid.Layout() != 1) {
        g_videoGrid.SetLayout(1);
        g_videoGrid.SelectPane(0);
    }
    if (g_exportThread) {
        Message("MessageBackupFile");
        return;
    }
    std::vector<int> selected = SelectedRows();
    const bool fromPlayer = g_playRequestFromPlayer;
    g_playRequestFromPlayer = false;  // also here, or a later click of 1019 would stay silent
    if (selected.empty()) {
        if (!fromPlayer) Message("MessageSelectFile");
        return;
    }
    const RecordingEntry* row = EntryOfRow(selected.back());
    // A copy: the lists may change while the row's file is looked at, and later.
    const std::optional<RecordingEntry> entry =
        row ? std::optional<RecordingEntry>(*row) : std::nullopt;
    if (entry && !ConfirmRowOnWorker(*entry)) return;
    if (g_exportThread) {  // started while the file was looked at
        Message("MessageBackupFile");
        return;
    }
    // The windows are stopped only now, after the file was confirmed, so a recording that cannot
    // be played leaves the current playback running.
    if (CPlayBackDlg* panel = ThePlayerPanel()) panel->StopWindows(CPlayBackDlg::kAllWindows);
    ClearVideoPasswordState();
    if (entry) PlayFileInPanel(RecordingEntry(*entry));
    m_playByFile = true;
    g_videoGrid.ShowSinglePane(g_videoGrid.GetCurrentPane());
    if (g_mainDlg) g_mainDlg->ShowPage(kPagePlayer);
}

// Starts a play by time from the row: from the recording's start to the time in the end picker, on
// the recording's disk. The disk is set before the hook is called, so that it is in place when the
// play starts.
void CSearchDlg::OnDblclkList() {
    std::vector<int> selected = SelectedRows();
    if (selected.empty() || SearchRunning()) return;
    if (g_mainDlg) g_mainDlg->ResetGSensorPanel();
    const RecordingEntry* row = EntryOfRow(selected.back());
    if (!row) return;
    const RecordingEntry entry = *row;  // the lists may change while its file is looked at
    if (!ConfirmRowOnWorker(entry)) return;
    m_timePlayDisk = entry.result.disk;
    if (m_playFromTime) m_playFromTime(entry.result.start, PickerSeconds(m_endPicker));
}

// The page's two timers are told apart by id; others go on to the base class.
void CSearchDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_driveWatch.timerId()) {
        DriveWatchTick();
        return;
    }
    if (event->timerId() == m_timePlayTimer.timerId()) {
        TimePlayTick();
        return;
    }
    QDialog::timerEvent(event);
}

void CSearchDlg::keyPressEvent(QKeyEvent* event) {
    // A page is no dialog to the user: Escape and Enter do not close it.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void CSearchDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

// Derives the places from the page's present size. The group and the bar are set before the list,
// which fills the space between them, and a control that lines up with another is moved after it.
void CSearchDlg::LayoutControls() {
    const QRect r = rect();
    m_group->setGeometry(r.left() + 9, m_group->y(), r.width() - 18, m_group->height());
    const int groupRight = m_group->geometry().right();
    // On a 754-pixel page the group's right edge is 9 + 736 - 1 = 744, so the end picker lands at
    // 744 - 50 - 160 = 534 and its label at 534 - 10 - 66 = 458, as in the placement table.
    m_endPicker->move(groupRight - 50 - m_endPicker->width(), m_endPicker->y());
    m_labels[2]->move(m_endPicker->x() - 10 - m_labels[2]->width(), m_labels[2]->y());
    // The start picker and the lock filter line up with the end picker and Search.
    m_startPicker->move(m_endPicker->x(), m_startPicker->y());
    m_labels[1]->move(m_labels[2]->x(), m_labels[1]->y());
    QWidget* search = m_buttons[kIdSearch];
    // This row is placed from right to left, each control measured from its neighbour: Search at
    // 624, the bus box at 624 - 10 - 80 = 534 and its label at 534 - 72 = 462 on a 754-pixel page.
    search->move(groupRight - 50 - search->width(), search->y());
    m_busCombo->move(search->x() - 10 - m_busCombo->width(), m_busCombo->y());
    m_labels[4]->move(m_busCombo->x() - m_labels[4]->width(), m_labels[4]->y());
    m_lockCombo->move(groupRight - 50 - m_lockCombo->width(), m_lockCombo->y());
    m_labels[5]->move(m_lockCombo->x() - 10 - m_labels[5]->width(), m_labels[5]->y());

    m_bar->setGeometry(r.left() + 9, r.bottom() - 48, r.width() - 18, 45);
    QWidget* language = m_buttons[kIdLanguage];
    const int moved = (m_bar->geometry().right() - 9 - language->width()) - language->x();
    const int d = moved / 6;
    auto place = [&](int id, int x) {
        QWidget* b = m_buttons[id];
        b->setGeometry(x, m_bar->y(), b->width(), m_bar->height());
    };
    place(kIdPlayByFile, m_bar->x() + 9);
    place(kIdLanguage, language->x() + moved);
    const int shifted[5] = {kIdPlayByTime, kIdBackup, kIdBackupByTime, kIdSetting, kIdEmpty};
    for (int i = 0; i < 5; ++i) place(shifted[i], m_buttons[shifted[i]]->x() + (i + 1) * d);

    // Leaves three pixels above and below. With the group's bottom at 129 and the bar at 535, the
    // list starts at 132 and is 535 - 3 - 132 = 400 high.
    m_list->setGeometry(r.left() + 9, m_group->geometry().bottom() + 3, r.width() - 18,
                        m_bar->y() - 3 - (m_group->geometry().bottom() + 3));
    // The difference from 753 pixels is shared equally by the seven columns: a page of 893 adds
    // 140 / 7 = 20 to each, and one of 704 takes 7 away.
    const int e = (r.width() - 753) / 7;
    const int widths[7] = {70, 90, 70, 140, 140, 100, 120};
    // A narrow window shrinks the columns, but never so far that a time loses its seconds: the
    // list scrolls sideways instead.
    const int timeWidth = TimeColumnWidth(m_list);
    for (int i = 0; i < 7; ++i)
        SetColumnWidthAtLeast(m_list, i, widths[i] + e, (i == 3 || i == 4) ? timeWidth : 20);
    FitLockColumn();
}

// The lock column, when shown, holds either lock text whole in the language shown.
void CSearchDlg::FitLockColumn() {
    // Until InitLockColumn has added the column the count equals m_headerCount and there is
    // nothing to fit, so LayoutControls may call this at any time.
    if (m_model->columnCount() <= m_headerCount) return;
    SetColumnWidthAtLeast(m_list, m_headerCount, 80,
                          ColumnWidthFor(m_list, {Lang("MenuLock"), Lang("MenuUnLock")}));
}
