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
#include "shell/recorder_drives.h"
#include "shell/settings.h"

namespace {

const char* const kLabelKeys[5] = {"BtStartTime", "BtEndTime", "T_Incident", "T_TimeBefore",
                                   "T_TimeBehind"};
const char* const kColumnKeys[4] = {"T_Index", "BtStartTime", "BtEndTime", "T_Incident"};
const int kColumnWidths[4] = {90, 200, 200, 220};
const QString kAll = QStringLiteral("All");
const QString kNull = QStringLiteral("null");

EventFileLocation FindEventFileOnDrives() {
    std::vector<std::string> roots;
    for (const LogicalDrive& drive : ListLogicalDrives()) roots.push_back(drive.root.toStdString());
    return FindEventFile(roots);
}

}  // namespace

CEventSearchDlg::CEventSearchDlg(QWidget* parent, CBrowseLink* link)
    : CSortedListPage(parent, kDialogId, 1), m_link(link) {
    OnInitDialog();
    if (m_link) m_link->SetEventRows(this);
}

CEventSearchDlg::~CEventSearchDlg() = default;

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
    m_before->setText(QString::number(g_eventPreTime.load()));
    m_after->setText(QString::number(g_eventPostTime.load()));

    // 2.-4. Range, texts, type names.
    SetUpRangePickers(m_startPicker, m_endPicker, 0);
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

void CEventSearchDlg::LoadTypeNames() {
    m_typeCombo->clear();
    m_typeNames.clear();
    const EventFileLocation file = FindEventFileOnDrives();
    if (file.path.empty()) {
        m_typeCombo->addItem(kNull);
        m_typeCombo->setCurrentIndex(0);
        return;
    }
    BYTE block[kEventNamesSize] = {};
    read_event_names(file.path.c_str(), block, sizeof block);
    m_typeCombo->addItem(kAll);
    for (const QString& name : EventTypeNames(block, sizeof block))
        if (!name.isEmpty()) {
            m_typeNames.push_back(name);
            m_typeCombo->addItem(name);
        }
    m_typeCombo->setCurrentIndex(0);
}

void CEventSearchDlg::ClearRows() {
    m_model->Clear();
}

void CEventSearchDlg::OnSearch() {
    if (CPlayBackDlg* panel = ThePlayerPanel()) panel->StopCurrentPlay();
    if (m_link) {
        m_link->ClearSearchRows();
        m_link->ClearLocalDirRows();
    }
    ClearRows();
    g_eventStartRecords.clear();
    g_eventEndRecords.clear();

    const EventFileLocation file = FindEventFileOnDrives();
    if (file.path.empty()) {
        m_typeCombo->clear();
        m_typeCombo->addItem(kNull);
        m_typeCombo->setCurrentIndex(0);
        PageMessage(this, "MessageSearchFile");
        return;
    }
    if (m_typeCombo->currentText() == kNull) LoadTypeNames();
    const DWORD from = PickerSeconds(m_startPicker), to = PickerSeconds(m_endPicker);
    if (std::int32_t(from) > std::int32_t(to)) {
        PageMessage(this, "MessageBoxFileLogSetTime");
        return;
    }
    const int position = m_typeCombo->currentIndex();
    const QString typeName = position > 0 && std::size_t(position) <= m_typeNames.size()
                                 ? m_typeNames[position - 1]
                                 : QString();
    std::vector<QString> names;
    EventSearch found = SearchEventFile(file.path, from, to, position, typeName, &names);
    if (!found.ok) {
        PageMessage(this, "MessageSearchFile");
        return;
    }
    m_eventRoot = file.root;
    m_eventDrive = DriveAt(QString::fromStdString(file.root));
    g_eventStartRecords = std::move(found.starts);
    g_eventEndRecords = std::move(found.ends);
    m_model->SetEvents(std::move(found.events), std::move(names));
    if (NeedsSort()) m_model->SortBy(SortColumn(), SortAscending());
}

void CEventSearchDlg::SortRows(int column, bool ascending) {
    if (m_model->rowCount() > 1) m_model->SortBy(column, ascending);
}

bool CEventSearchDlg::StoreSeconds(int* pre, int* post) {
    bool preOk = false, postOk = false;
    *pre = m_before->text().toInt(&preOk);
    *post = m_after->text().toInt(&postOk);
    return preOk && postOk;
}

bool CEventSearchDlg::EventDiskUnchanged() {
    if (m_eventDrive.root.isEmpty()) return true;
    const LogicalDrive now = DriveAt(m_eventDrive.root);
    // A disk that is gone plays as before: PlayRoot turns to the recorder disks there are.
    if (now.root.isEmpty() || now == m_eventDrive) return true;
    platform::ShowMessageBox(this, PageText("MessageDiskChanged").arg(m_eventDrive.root),
                             PageText("MessagePrompt"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Warning);
    return false;
}

std::string CEventSearchDlg::PlayRoot() const {
    // Events play the recordings of their own disk when it is a recorder disk.
    return !m_eventRoot.empty() && IsRecorderRoot(QString::fromStdString(m_eventRoot))
               ? m_eventRoot
               : std::string();
}

void CEventSearchDlg::OnPlay() {
    int pre = 0, post = 0;
    if (!StoreSeconds(&pre, &post) || pre < 0 || pre > kMaxSeconds || post < 0 ||
        post > kMaxSeconds) {
        platform::ShowMessageBox(this, PageText("Msg_TimeRange"), ProgramCaption(),
                                 platform::PromptButtons::Ok, platform::PromptIcon::None);
        return;
    }
    g_eventPreTime = pre;
    g_eventPostTime = post;
    if (g_eventStartRecords.empty() || !m_link || !EventDiskUnchanged()) return;
    m_link->PlayEvent(-1, pre, post, PlayRoot());
}

void CEventSearchDlg::OnDblclkList() {
    int pre = 0, post = 0;
    StoreSeconds(&pre, &post);
    g_eventPreTime = pre;
    g_eventPostTime = post;
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty() || !m_link) return;
    const ListedEvent* event = m_model->EventAt(selected.back().row());
    if (event && EventDiskUnchanged()) m_link->PlayEvent(event->index, pre, post, PlayRoot());
}

void CEventSearchDlg::LayoutControls() {
    FitToParent();
    const QRect c = rect();
    const int L = c.left(), T = c.top(), R = c.left() + c.width(), B = c.top() + c.height();
    struct Place {
        QWidget* widget;
        int x, y, w, h;
    };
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
    m_search->setGeometry(m_play->x() - 20 - m_play->width(), T + 95, m_play->width(),
                          m_play->height());
    const int top = m_search->y() + m_search->height() + 20;
    m_list->setGeometry(L + 20, top, std::max(R - L - 40, 0), std::max(B - 40 - top, 0));
}

CMainPage* MakeEventPage(QWidget* parent, int) {
    return new CEventSearchDlg(parent, SearchPageLink(parent));
}
