/*
 * Builds the player page and joins its controls to the play, cut, map and G-sensor code.
 * Construction creates the play channels, makes and places the controls, then registers this panel
 * in process-wide links that the destructor takes back. Clicks either act directly or queue a
 * command, while the workers' reports come in as messages and are handed out by OnMessage.
 * Controls are found by numeric ids kept as object names, which the layout code uses to place
 * them. Map and G-sensor reports are filtered by the selected pane, so each of their handlers
 * first brings the tracked pane up to date.
 */
#include "playback/panel/playback_dlg.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWheelEvent>

#include "media/container/zr_file.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/osd/gps_table.h"
#include "playback/osd/snapshot_command.h"
#include "playback/panel/cut_link.h"
#include "playback/panel/cut_slider_ctrl.h"
#include "playback/panel/panel_layout.h"
#include "playback/panel/search_link.h"
#include "playback/panel/time_play_link.h"
#include "playback/speed/speed_control.h"
#include "playback/speed/speed_steps.h"
#include "playback/workers/pane_runner.h"
#include "playback/workers/player_panel_link.h"
#include "shell/assets/resource_registry.h"
#include "shell/audio_settings.h"
#include "shell/controls/icon_button.h"
#include "shell/controls/picture_button.h"
#include "shell/controls/skin_slider.h"
#include "shell/dialogs/equalizer_dlg.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/dialogs/volume_dlg.h"
#include "shell/export_busy.h"
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/map/map_dlg.h"
#include "shell/map_track.h"
#include "shell/private_messages.h"
#include "shell/settings.h"

namespace {

constexpr int kPositionTimerMs = 600;
// Delay between showing the map panel and the follow-up in OnMapTimer; the timer is single-shot,
// so each ShowMap starts it anew.
constexpr int kMapTimerMs = 400;
constexpr int kToolbarBitmap = 141;
constexpr int kWindowMenuBitmap = 198;
// Width in pixels of one picture in the window menu strip; MenuCell multiplies it by the cell
// index.
constexpr int kWindowMenuCell = 27;
constexpr int kCutHiddenIcon = 177;
constexpr int kCutShownIcon = 178;
constexpr int kCutTrackBitmap = 175;
constexpr int kCutMarkBitmap = 176;

// The folder of the last cut. Written and read by the UI thread only.
QString g_cutFolder;

// Menu commands.
constexpr int kCmdFourWindows = 10002;
constexpr int kCmdNineWindows = 10005;
constexpr int kCmdAspect43 = 2025;
constexpr int kCmdAspect169 = 2026;
constexpr int kCmdAspectAuto = 2027;
constexpr int kCmdGoogleMap = 32791;
constexpr int kCmdGaodeMap = 32792;

// One row per toolbar button. The id doubles as the object name and as the key in m_buttons. A row
// with a tooltipKey gets its text from RelabelTooltips; a row without one must have a
// fixedTooltip, which SetUpButtons sets once.
struct ButtonSpec {
    int id;
    int hoverIcon;
    int normalIcon;
    const char* tooltipKey;  // null: the fixed tooltip
    const char* fixedTooltip;
};

// In the order the buttons are set up.
const ButtonSpec kButtons[] = {
    {kIdOpen, 148, 147, "BtOpen", nullptr},
    {kIdPlay, 150, 149, "BtPlay", nullptr},
    {kIdPause, 153, 151, "BtPause", nullptr},
    {kIdStop, 155, 154, "BtStop", nullptr},
    {kIdStep, 157, 156, "BtStep", nullptr},
    {kIdSnap, 159, 158, "BtSnap", nullptr},
    {kIdFast, 161, 160, "BtFast", nullptr},
    {kIdSlow, 163, 162, "BtSlow", nullptr},
    {kIdCut, kCutHiddenIcon, kCutHiddenIcon, "BtCut", nullptr},
    {kIdScreen, 187, 186, "BtScreen", nullptr},
    {kIdAspect, 185, 184, "BtIDDisScale", nullptr},
    {kIdNormal, 172, 171, "BtRevert", nullptr},
    {kIdMap, 194, 193, "BtMap", nullptr},
    {kIdGSensor, 212, 211, nullptr, "GSensor"},
    {kIdEqualizer, 216, 215, "BtEqalizer", nullptr},
    {kIdSound, 220, 219, "T_SoundAdjust", nullptr},
    {kIdWindowCount, 199, 200, "BtSetWnd", nullptr},
};

// The one panel that takes play-by-file requests.
CPlayBackDlg* g_filePlayPanel = nullptr;

// Cuts one picture out of a horizontal strip: index 4 starts at x = 4 * 27 = 108. A null strip
// gives a null image, so the menu entry simply has no icon.
QImage MenuCell(const QImage& strip, int index) {
    if (strip.isNull()) return {};
    QImage cell = strip.copy(index * kWindowMenuCell, 0, kWindowMenuCell, strip.height());
    // The loop below writes whole 32-bit pixels and needs an alpha channel, so the format must be
    // fixed before scanLine is read as QRgb.
    cell = cell.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cell.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
        for (int x = 0; x < cell.width(); ++x) {
            // The mask leaves alpha out of the test, so 0xFFFFFFFF matches while a near white such
            // as 0xFFFEFEFE stays opaque.
            if ((row[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = 0;  // white is clear
        }
    }
    return cell;
}

}  // namespace

CPlayBackDlg::CPlayBackDlg(QWidget* parent) : QDialog(parent) {
    // A child page, not a window of its own (QDialog makes itself a dialog window).
    setWindowFlags(Qt::Widget);
    // The channels are made before OnInitDialog, which starts the position timer and opens the
    // panel to messages and play requests.
    CreatePlayChannels();
    OnInitDialog();
}

// Takes back the hooks OnInitDialog set, since the grid callback, the speed applier and the
// message handler all hold this pointer and would otherwise call into a destroyed panel.
CPlayBackDlg::~CPlayBackDlg() {
    g_videoGrid.SetMouseCallback(nullptr, nullptr);
    SetSpeedApplier(nullptr, {});
    // Cleared only while it still names this panel, so that destroying an older panel does not cut
    // off a newer one that has registered since. The player panel link below follows the same
    // rule.
    if (g_filePlayPanel == this) {
        SetPanelPlayFile(nullptr);
        g_filePlayPanel = nullptr;
    }
    platform::RemoveMessageHandler(this);
    if (g_playerPanelLink.window == this) g_playerPanelLink.window = nullptr;
}

// The order matters: controls are created and placed first, then the hooks and timers are set,
// then the grid is created, and only then are the buttons skinned and the cut strip hidden,
// because those steps use the geometry and the child controls made earlier.
void CPlayBackDlg::OnInitDialog() {
    setObjectName(QString::number(kDialogId));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(68, 69, 71));
    colours.setColor(QPalette::WindowText, QColor(196, 196, 196));
    setPalette(colours);
    resize(kPanelTemplateWidth, kPanelTemplateHeight);

    m_videoArea = new QWidget(this);
    m_videoArea->setObjectName(QString::number(kIdVideoArea));
    m_group = new CPictureButton(false, this);
    m_group->setObjectName(QString::number(kIdButtonGroup));
    m_group->SetBitmap(kToolbarBitmap);
    m_group->setFocusPolicy(Qt::NoFocus);
    m_cutSlider = new CCutSliderCtrl(this);
    m_cutSlider->setObjectName(QString::number(kIdCutSlider));
    m_progress = new CSkinSlider(this);
    m_progress->setObjectName(QString::number(kIdProgressSlider));
    m_speedLabel = new QLabel(QStringLiteral("X 1"), this);
    m_speedLabel->setObjectName(QString::number(kIdSpeedLabel));
    m_speedLabel->setAlignment(Qt::AlignCenter);
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new CIconButton(this);
        button->setObjectName(QString::number(spec.id));
        m_buttons[spec.id] = button;
    }
    // A first placement at the template size with the cut strip hidden. SetUpButtons needs real
    // button rectangles to pick each button's piece of the toolbar bitmap.
    const std::map<int, QRect> rects =
        PanelControlRects(kPanelTemplateWidth, kPanelTemplateHeight, false);
    for (const auto& [id, rect] : rects) {
        // An id in the layout with no matching child is passed over, so the layout may name more
        // controls than exist here.
        if (QWidget* control = findChild<QWidget*>(QString::number(id))) control->setGeometry(rect);
    }

    g_playerPanelLink.window = this;
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return OnMessage(message, wParam, lParam);
    });
    SetSpeedApplier(this, [this](int command, bool wheel) { ApplySpeedCommand(command, wheel); });
    g_filePlayPanel = this;
    // The lambda captures nothing and goes through g_filePlayPanel, so it reaches whichever panel
    // registered last. The entry travels as a bare address and is used within this direct call;
    // OnPlayRecord must not keep the pointer.
    SetPanelPlayFile([](const RecordingEntry& entry) {
        if (g_filePlayPanel) g_filePlayPanel->OnPlayRecord(reinterpret_cast<WPARAM>(&entry));
    });

    m_positionTimer = new QTimer(this);
    m_positionTimer->setInterval(kPositionTimerMs);
    connect(m_positionTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_positionTimer->start();
    m_mapTimer = new QTimer(this);
    m_mapTimer->setSingleShot(true);
    connect(m_mapTimer, &QTimer::timeout, this, [this] { OnMapTimer(); });

    g_videoGrid.Create(m_videoArea);
    if (QWidget* grid = g_videoGrid.Window()) grid->setGeometry(m_videoArea->rect());
    // A click that selects a pane: by file the button in the play button's place follows the
    // selected pane, so that Play is there to press on a pane that is not playing.
    g_videoGrid.SetMouseCallback(
        [](int event, int, int, void* user) {
            // During play by time a click leaves the play button alone. The callback captures
            // nothing; the panel comes back through the user pointer given as the last argument.
            if (event == kGridMouseLeftDown && !TimePlayRunning())
                static_cast<CPlayBackDlg*>(user)->SyncPlayButton();
            return 0;
        },
        this);
    // Mode 0 starts with nine panes when g_playMode is 1 and four otherwise. In any other mode
    // LayoutControls forces a single pane.
    if (g_videoMode == 0) {
        g_videoGrid.SetLayout(g_playMode == 1 ? 9 : 4);
        g_videoGrid.SelectPane(0);
    }
    ShowPlayButton(false);

    m_progress->SetThumbImage(145, 6, 12, 0);
    m_progress->SetImages(144, 146, m_progress->width(), true, 0);
    m_progress->setPageStep(1);
    m_progress->setSingleStep(0);
    m_progress->SetNotifyMouseMove(true);
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    connect(m_progress, &CSkinSlider::HScroll, this,
            [this](int code, int position) { OnHScroll(code, position); });
    connect(m_progress, &CSkinSlider::ReleasedCapture, this, [this] { OnSliderReleased(); });

    SetUpButtons();
    InitCutSlider();
    // This also runs the first full LayoutControls, which touches the buttons, the progress slider
    // and the grid, so it has to come after all of them exist.
    ShowCutSlider(false);
    LoadGpsTable();
    LoadEqualizerSettings();
    LoadVolumeSetting();
}

// Expects the buttons to be created and placed already, because the background is taken from the
// toolbar bitmap at each button's own rectangle.
void CPlayBackDlg::SetUpButtons() {
    for (const ButtonSpec& spec : kButtons) {
        CIconButton* button = m_buttons[spec.id];
        button->SetIcon(spec.hoverIcon, spec.normalIcon);
        if (!spec.tooltipKey) button->SetTooltipText(QString::fromLatin1(spec.fixedTooltip), true);
        button->SetTransparent(false);
        button->SetBackgroundBitmap(kToolbarBitmap, button->geometry(), true);
        button->SetFlatBorder(false, false);
    }
    RelabelTooltips();
    Connect(kIdOpen, &CPlayBackDlg::OnOpen);
    Connect(kIdPlay, &CPlayBackDlg::OnPlay);
    Connect(kIdPause, &CPlayBackDlg::OnPause);
    Connect(kIdStop, &CPlayBackDlg::OnStop);
    Connect(kIdStep, &CPlayBackDlg::OnStep);
    Connect(kIdSnap, &CPlayBackDlg::OnSnap);
    Connect(kIdFast, &CPlayBackDlg::OnFast);
    Connect(kIdSlow, &CPlayBackDlg::OnSlow);
    Connect(kIdCut, &CPlayBackDlg::OnCut);
    Connect(kIdScreen, &CPlayBackDlg::OnScreen);
    Connect(kIdAspect, &CPlayBackDlg::OnSetting);
    Connect(kIdNormal, &CPlayBackDlg::OnNormal);
    Connect(kIdMap, &CPlayBackDlg::OnMapMenu);
    Connect(kIdGSensor, &CPlayBackDlg::OnGSensor);
    Connect(kIdEqualizer, &CPlayBackDlg::OnEqualizer);
    Connect(kIdSound, &CPlayBackDlg::OnSound);
    Connect(kIdWindowCount, &CPlayBackDlg::OnWndNum);
}

// Reads the texts afresh on each call, so calling it again picks up the current language. Rows
// with a fixed tooltip are left as they are.
void CPlayBackDlg::RelabelTooltips() {
    for (const ButtonSpec& spec : kButtons)
        if (spec.tooltipKey) m_buttons[spec.id]->SetTooltipText(GetLangText(spec.tooltipKey), true);
}

// The id must be one of kButtons: indexing the map with an unknown id would insert a null button
// and connect to nothing. Lookups that may miss belong in Button.
void CPlayBackDlg::Connect(int id, void (CPlayBackDlg::*handler)()) {
    connect(m_buttons[id], &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
}

// Uses find rather than indexing, so an unknown id gives null and leaves the map unchanged.
CIconButton* CPlayBackDlg::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

int CPlayBackDlg::SelectedPane() const {
    return g_videoGrid.GetCurrentPane();
}

int CPlayBackDlg::GetAspectMode() const {
    return g_playerPanelLink.aspectMode;
}

// Fits the page to its area, then places every control again. It reads m_cutShown, so that flag
// must be set before the call.
void CPlayBackDlg::LayoutControls() {
    if (QWidget* owner = parentWidget()) {
        // The panel takes the size of the main dialog's page area (control 1000), or its
        // owner's outside a main dialog.
        const QWidget* area = owner;
        while (area && area->objectName() != QLatin1String("1000")) area = area->parentWidget();
        const QSize size = (area ? area : owner)->size();
        // Setting the geometry can raise a resize event that calls this method again. The
        // comparison ends that recursion, since the nested pass finds the geometry already right.
        if (geometry() != QRect(QPoint(0, 0), size)) setGeometry(QRect(QPoint(0, 0), size));
    }
    const std::map<int, QRect> rects = PanelControlRects(width(), height(), m_cutShown);
    for (const auto& [id, rect] : rects) {
        if (QWidget* control = findChild<QWidget*>(QString::number(id))) control->setGeometry(rect);
    }
    // Moved buttons cover another part of the toolbar, so each needs its background cut again at
    // its new place.
    for (auto& [id, button] : m_buttons)
        button->SetBackgroundBitmap(kToolbarBitmap, button->geometry(), true);
    // The strips size the slider to themselves; the layout's rectangle wins.
    m_progress->SetImages(144, 146, m_progress->width(), true, 0);
    // Must follow SetImages, which changes the slider's size. The layout must always hold this id,
    // as at throws when it is absent.
    m_progress->setGeometry(rects.at(kIdProgressSlider));
    if (QWidget* grid = g_videoGrid.Window()) {
        grid->setGeometry(m_videoArea->rect());
        g_videoGrid.RefitFullView();
        // Outside mode 0 every layout pass goes back to one pane and selects it, whatever layout
        // was set in between.
        if (g_videoMode != 0) {
            g_videoGrid.SetLayout(1);
            g_videoGrid.SelectPane(0);
        }
    }
}

void CPlayBackDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The resize in OnInitDialog comes before the controls are made; m_progress serves as the sign
    // that there is something to lay out.
    if (m_progress) LayoutControls();
}

void CPlayBackDlg::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter would close or accept a dialog; the page is no dialog of its own.
    event->ignore();
}

bool CPlayBackDlg::IsAnyWindowPlaying() const {
    return AnyPanePlaying();
}

// Play and Pause share one place on the toolbar, so exactly one of the two is made visible.
void CPlayBackDlg::ShowPlayButton(bool playing) {
    m_buttons[kIdPause]->setVisible(playing);
    m_buttons[kIdPlay]->setVisible(!playing);
}

void CPlayBackDlg::OnOpen() {
    if (g_mainDlg) g_mainDlg->ClearVideoSizeTable();
    OnOpenFile();
}

// Only queues the command. The change is carried out by ApplySpeedCommand, which OnInitDialog
// registered as the speed applier; the false marks a button rather than the wheel.
void CPlayBackDlg::OnFast() {
    QueueSpeedCommand(kSpeedFaster, false);
}

void CPlayBackDlg::OnSlow() {
    QueueSpeedCommand(kSpeedSlower, false);
}

void CPlayBackDlg::OnNormal() {
    QueueSpeedCommand(kSpeedNormal, false);
}

// Only the direction counts: a turn of 120 or of 240 queues one command, and a purely sideways
// turn has y = 0 and queues none. Accepting the event keeps it from the parent widget.
void CPlayBackDlg::wheelEvent(QWheelEvent* event) {
    const int turn = event->angleDelta().y();
    if (turn > 0) QueueSpeedCommand(kSpeedFaster, true);
    if (turn < 0) QueueSpeedCommand(kSpeedSlower, true);
    event->accept();
}

// The tooltips of Fast and Slow depend on the exponent too, so all three texts are changed
// together.
void CPlayBackDlg::SetSpeedLabels(int exponent) {
    m_speedLabel->setText(SpeedLabelText(exponent));
    m_buttons[kIdFast]->SetTooltipText(GetLangText(FastTooltipKey(exponent)), true);
    m_buttons[kIdSlow]->SetTooltipText(GetLangText(SlowTooltipKey(exponent)), true);
}

// The exponent is both input and output: the caller's value is stepped in place and the labels
// then show the new one. The three methods after this work the same way with their own step rule.
void CPlayBackDlg::UpdateSpeedFaster(int* exponent) {
    *exponent = SpeedFaster(*exponent);
    SetSpeedLabels(*exponent);
}

void CPlayBackDlg::UpdateSpeedSlower(int* exponent) {
    *exponent = SpeedSlower(*exponent);
    SetSpeedLabels(*exponent);
}

void CPlayBackDlg::UpdateSpeedFasterStep(int* exponent) {
    *exponent = SpeedFasterStep(*exponent);
    SetSpeedLabels(*exponent);
}

void CPlayBackDlg::UpdateSpeedSlowerStep(int* exponent) {
    *exponent = SpeedSlowerStep(*exponent);
    SetSpeedLabels(*exponent);
}

// Works on a local exponent, so only the labels change and no pane's speed does. One faster step
// from -1 takes the labels through the same path as a real speed change.
void CPlayBackDlg::ResetSpeedLabels() {
    int normal = -1;
    UpdateSpeedFaster(&normal);
}

void CPlayBackDlg::OnKeyEscape() {
    OnScreen();
}

void CPlayBackDlg::OnCut() {
    // The button shows and hides the cut-mark strip.
    m_cutShown = !m_cutShown;
    // The flag is flipped before this call because the layout pass inside it makes or takes away
    // the strip's room according to m_cutShown.
    ShowCutSlider(m_cutShown);
    // A hidden strip keeps no marks.
    if (!m_cutShown) m_cutSlider->OnClearCutPoints();
    const int icon = m_cutShown ? kCutShownIcon : kCutHiddenIcon;
    m_buttons[kIdCut]->SetIcon(icon, icon);
}

void CPlayBackDlg::InitCutSlider() {
    CutSliderItem track;
    track.id = CCutSliderCtrl::kIdTrack;
    track.label = QStringLiteral("Duzizudur Eruzevuza");
    track.bitmap = shell::LoadResourceImage(kCutTrackBitmap);
    track.visible = true;
    m_cutSlider->AddItem(track);
    // Both marks use the same bitmap and settings and differ only by id.
    for (int id : {CCutSliderCtrl::kIdBegin, CCutSliderCtrl::kIdEnd}) {
        CutSliderItem mark;
        mark.id = id;
        mark.bitmap = shell::LoadResourceImage(kCutMarkBitmap);
        mark.transparent = true;
        mark.keyX = 1;
        mark.keyY = 1;
        m_cutSlider->AddItem(mark);
    }
    m_cutSlider->SetBackColor(qRgb(255, 255, 255), false);
    m_cutSlider->EnableTimeLabels(true);
    m_cutSlider->EnableToolTip(true);
    m_cutSlider->SetPointSource([this](CutPoint* point) { return CurrentCutPoint(point); });
    m_cutSlider->Refresh();
}

LRESULT CPlayBackDlg::OnCutToQbv() {
    StartCut(false);
    return 0;
}

LRESULT CPlayBackDlg::OnCutToAvi() {
    StartCut(true);
    return 0;
}

// Asks for the folder first and remembers it even when no cut follows. A mark time of 0 counts as
// not set and ends the method quietly; two equal times are told to the user, as there is nothing
// between them.
void CPlayBackDlg::StartCut(bool avi) {
    const QString folder = platform::AskFolder(this, GetLangText("T_SelectDir"), g_cutFolder);
    if (folder.isEmpty()) return;
    g_cutFolder = folder;
    const std::uint64_t t1 = m_cutSlider->GetItemTime(1);
    const std::uint64_t t2 = m_cutSlider->GetItemTime(2);
    if (t1 == 0 || t2 == 0) return;
    if (t1 == t2) {
        platform::ShowMessageBox(this, GetLangText("MessageCutNoRange"),
                                 GetLangText("MessagePrompt"), platform::PromptButtons::Ok,
                                 platform::PromptIcon::Information);
        return;
    }
    const CutPoint& marked = m_cutSlider->BeginPoint();
    CutRequest request;
    // The marks may stand in either order: marks at 90000 and 30000 give a cut from 30000 to
    // 90000.
    request.fromMs = std::min(t1, t2);
    request.toMs = std::max(t1, t2);
    request.folder = QFile::encodeName(folder).toStdString();
    request.avi = avi;
    // The source of the cut is taken from the begin point alone, even when the times were swapped
    // above.
    request.byTime = marked.byTime;
    request.window = marked.window;
    request.localFile = marked.localFile;
    // Play by time: the search page adds the recordings of its channels.
    if (!marked.byTime) request.entries = {marked.entry};
    RunCutJob(this, request);
}

void CPlayBackDlg::ShowCutSlider(bool show) {
    m_cutSlider->setVisible(show);
    LayoutControls();
    update();
}

void CPlayBackDlg::OnScreen() {
    m_fullScreen = !m_fullScreen;
    if (g_mainDlg) g_mainDlg->SetFullScreen(m_fullScreen);
}

// popup returns at once, so the choice arrives later through the triggered signal. The menu must
// therefore be on the heap with its signal connected beforehand; it deletes itself on closing.
void CPlayBackDlg::ExecMenu(QMenu* menu, const QPoint& at) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_lastMenu = menu;
    menu->popup(at);
}

void CPlayBackDlg::OnWndNum() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("windowCountMenu"));
    const QImage strip = shell::LoadResourceImage(kWindowMenuBitmap);
    QAction* four =
        menu->addAction(QIcon(QPixmap::fromImage(MenuCell(strip, 1))), GetLangText("T_Wnd4"));
    QAction* nine =
        menu->addAction(QIcon(QPixmap::fromImage(MenuCell(strip, 4))), GetLangText("T_Wnd9"));
    four->setData(kCmdFourWindows);
    nine->setData(kCmdNineWindows);
    connect(menu, &QMenu::triggered, this,
            [this](QAction* action) { OnWndCommand(action->data().toInt()); });
    CIconButton* button = m_buttons[kIdWindowCount];
    ExecMenu(menu, button->mapToGlobal(button->rect().bottomRight()));
}

// An unknown command returns before SelectPane, leaving both layout and selection alone. A known
// one always moves the selection to the first pane.
void CPlayBackDlg::OnWndCommand(int command) {
    if (command == kCmdFourWindows)
        g_videoGrid.SetLayout(4);
    else if (command == kCmdNineWindows)
        g_videoGrid.SetLayout(9);
    else
        return;
    g_videoGrid.SelectPane(0);
}

void CPlayBackDlg::OnSetting() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("aspectMenu"));
    const struct {
        QString text;
        int command;
        int mode;
    } items[] = {{QStringLiteral("4:3"), kCmdAspect43, kAspectFit43},
                 {QStringLiteral("16:9"), kCmdAspect169, kAspectFit169},
                 {GetLangText("BTIDAuto"), kCmdAspectAuto, kAspectFill}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(item.text);
        action->setData(item.command);
        // The check mark for the current mode is shown only when there is a grid window, which is
        // also the condition for OnAspect to act.
        if (g_videoGrid.Window()) {
            action->setCheckable(true);
            action->setChecked(GetAspectMode() == item.mode);
        }
    }
    connect(menu, &QMenu::triggered, this,
            [this](QAction* action) { OnAspect(action->data().toInt()); });
    CIconButton* button = m_buttons[kIdAspect];
    ExecMenu(menu, button->mapToGlobal(QPoint(button->width() / 2, button->height())));
}

// The mode is kept in the shared panel link rather than in this class, and the update makes the
// grid paint again with it.
void CPlayBackDlg::OnAspect(int command) {
    QWidget* grid = g_videoGrid.Window();
    if (!grid) return;
    if (command == kCmdAspect43)
        g_playerPanelLink.aspectMode = kAspectFit43;
    else if (command == kCmdAspect169)
        g_playerPanelLink.aspectMode = kAspectFit169;
    else if (command == kCmdAspectAuto)
        g_playerPanelLink.aspectMode = kAspectFill;
    grid->update();
}

void CPlayBackDlg::OnMapMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mapMenu"));
    QAction* google = menu->addAction(QStringLiteral("Google"));
    QAction* gaode = menu->addAction(QStringLiteral("Gaode"));
    google->setData(kCmdGoogleMap);
    gaode->setData(kCmdGaodeMap);
    const int language = g_language;
    // Language 2 keeps the literal names and both entries enabled. Other languages use translated
    // names, and Gaode can be chosen only in language 0; in language 1, for example, it is greyed
    // out.
    if (language != 2) {
        google->setText(GetLangText("Menu_Google"));
        gaode->setText(GetLangText("Menu_GaoDe"));
        gaode->setEnabled(language == 0);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        action->data().toInt() == kCmdGoogleMap ? OnGoogleMap() : OnGaodeMap();
    });
    CIconButton* button = m_buttons[kIdMap];
    ExecMenu(menu, button->mapToGlobal(button->rect().bottomLeft()));
}

void CPlayBackDlg::OnGoogleMap() {
    ShowMap(MapKind::kGoogle);
}

void CPlayBackDlg::OnGaodeMap() {
    ShowMap(MapKind::kGaode);
}

namespace {

// Start position given to the map panel along with the last file name. The texts are bounded
// copies that qstrncpy always terminates.
MapPosition DefaultMapPosition() {
    MapPosition position{};
    qstrncpy(position.latitude, "22.64279", sizeof position.latitude);
    qstrncpy(position.longitude, "114.0633", sizeof position.longitude);
    return position;
}

}  // namespace

// The page is loaded each time (by its absolute path: the current directory stays), with the
// scripts queued for the page before dropped.
void CPlayBackDlg::ShowMap(MapKind kind) {
    if (!g_mainDlg) return;
    if (CMapDlg* map = g_mainDlg->MapWindow()) map->LoadPage(kind);
    g_mainDlg->ShowMapPanel(GetLastFileName(), DefaultMapPosition());
    // Starting a running timer restarts it, so two quick choices lead to one OnMapTimer call, 400
    // ms after the second.
    m_mapTimer->start(kMapTimerMs);
}

void CPlayBackDlg::OnMapTimer() {
    if (g_mainDlg) g_mainDlg->UpdateMapPanel(GetLastFileName(), DefaultMapPosition());
    g_mapTracking = true;
}

void CPlayBackDlg::OnGSensor() {
    if (g_mainDlg) g_mainDlg->ShowGSensorPanel();
}

// Every pane's worker reports its track and G-sensor values; the map and the panel follow the
// selected pane only, and start afresh when another pane is chosen.
bool CPlayBackDlg::FollowSelectedPane() {
    // Returns true when the pane has not changed. Otherwise m_trackPane is updated even without a
    // main dialog, so callers can compare against it straight away: with pane 0 tracked and pane 2
    // selected, the old lines are cleared and reports from pane 0 are dropped from then on.
    const int pane = SelectedPane();
    if (pane == m_trackPane) return true;
    m_trackPane = pane;
    if (!g_mainDlg) return false;
    if (CMapDlg* map = g_mainDlg->MapWindow()) map->ClearHistoryLines();
    g_mainDlg->ResetGSensorPanel();
    return false;
}

LRESULT CPlayBackDlg::OnMapTrackPoint(LPARAM lParam) {
    // Ownership is taken before any test, so the record is freed on every way out, including when
    // its pane is not the one followed.
    const std::unique_ptr<MapTrackPointRecord> point = TakeMapTrackPoint(lParam);
    FollowSelectedPane();
    if (!point || point->pane != m_trackPane || !g_mainDlg) return 0;
    if (CMapDlg* map = g_mainDlg->MapWindow())
        map->AddHistoryPoint(point->latitude, point->longitude);
    return 0;
}

LRESULT CPlayBackDlg::OnMapTrackClear(WPARAM wParam) {
    // Must come before the pane test, which would otherwise compare with the pane selected
    // earlier.
    FollowSelectedPane();
    if (!ParamConcernsPane(wParam, m_trackPane) || !g_mainDlg) return 0;
    if (CMapDlg* map = g_mainDlg->MapWindow()) map->ClearHistoryLines();
    return 0;
}

LRESULT CPlayBackDlg::OnGSensorClear(WPARAM wParam) {
    FollowSelectedPane();
    if (ParamConcernsPane(wParam, m_trackPane) && g_mainDlg) g_mainDlg->ResetGSensorPanel();
    return 1;
}

// A slider move reaches every pane's running filter inside that pane's equalizer lock.
void CPlayBackDlg::OnEqualizer() {
    // The dialog is modal and lives on the stack: exec returns when it closes, and the next click
    // builds a new one.
    CEqualizerDlg dlg(this, &ApplyEqGainsToAllPanes, EqualizerFilePath());
    dlg.exec();
}

// The popup sits 8 pixels left of the sound button, its bottom at the button's top.
void CPlayBackDlg::OnSound() {
    CIconButton* button = m_buttons[kIdSound];
    // Created on the first click and kept, so later clicks show or hide the same popup.
    if (!m_volume) m_volume = std::make_unique<CVolumeDlg>(SoundFilePath(), button);
    m_volume->Toggle(button->mapToGlobal(QPoint(-8, 0)));
}

// Returns each handler's own result and 0 for messages it does not know. Which parameter carries
// the data differs by message, so a new case must match what its sender fills in.
LRESULT CPlayBackDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PLAY_RECORDING:
            return OnPlayRecord(wParam);
        case WM_PLAY_POSITION:
            return OnPlayPosition(wParam, lParam);
        case WM_PLAY_ENDED:
            return OnPlayEnded(wParam, lParam);
        case WM_PLAY_UNOPENED:
            return OnPlayUnopened(wParam, lParam);
        case WM_PLAY_UNREAD:
            return OnPlayUnread(lParam);
        case WM_PLAY_STARTED:
            return OnPlayStarted();
        case WM_PLAY_RANGE_END:
            return OnStopSync();
        case WM_GSENSOR_VALUES:
            return OnGSensorData(wParam);
        case WM_GSENSOR_CLEAR:
            return OnGSensorClear(wParam);
        case WM_CUT_TO_QBV:
            return OnCutToQbv();
        case WM_CUT_TO_AVI:
            return OnCutToAvi();
        case WM_MAP_TRACK_POINT:
            return OnMapTrackPoint(lParam);
        case WM_MAP_TRACK_CLEAR:
            return OnMapTrackClear(wParam);
        default:
            // WM_SEARCH_TAB_SHOWN has nothing to do here yet.
            return 0;
    }
}

LRESULT CPlayBackDlg::OnGSensorData(WPARAM wParam) {
    // Unlike a track point, the record is read in place and not taken over, so it must stay valid
    // until this handler returns. The result is 1 whether or not the sample was used.
    const auto* record = reinterpret_cast<const GSensorRecord*>(wParam);
    FollowSelectedPane();
    if (record && record->pane == m_trackPane && g_mainDlg) {
        g_mainDlg->AddGSensorSample(record->x, record->y, record->z, record->baseCounter,
                                    record->currentCounter);
    }
    return 1;
}
