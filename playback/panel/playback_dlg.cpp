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
constexpr int kMapTimerMs = 400;
constexpr int kToolbarBitmap = 141;
constexpr int kWindowMenuBitmap = 198;
constexpr int kWindowMenuCell = 27;
constexpr int kCutHiddenIcon = 177;
constexpr int kCutShownIcon = 178;
constexpr int kBackSeconds = 60;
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

PlayChannel* Channel(int pane) {
    if (pane < 0 || pane >= static_cast<int>(g_playChannels.size())) return nullptr;
    return g_playChannels[pane];
}

// The pane's video worker is there and still running; one that ended by itself counts as
// gone, so Play starts a loaded file again.
bool HasRunningVideo(int pane) {
    return PanePlaying(pane);
}

// The one panel that takes play-by-file requests.
CPlayBackDlg* g_filePlayPanel = nullptr;

void TellNoPlayFile(QWidget* parent) {
    platform::ShowMessageBox(parent, GetLangText("MessageNoPlayFile"), GetLangText("MessagePrompt"),
                             platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

// The recording's start (seconds) through its open video handle, tested and read within one
// hold of the pane's video lock; 0 when the pane has no open handle.
DWORD VideoStartTime(PlayChannel& channel, const std::shared_ptr<PlayRun>& run) {
    std::lock_guard<std::recursive_mutex> hold(channel.videoLock);
    return run->videoHandle ? ZR_FileGetStartTime(run->videoHandle) : 0;
}

DWORD AudioStartTime(PlayChannel& channel, const std::shared_ptr<PlayRun>& run) {
    std::lock_guard<std::recursive_mutex> hold(channel.audioLock);
    return run->audioHandle ? ZR_FileGetStartTime(run->audioHandle) : 0;
}

// Both workers of the pane seek to `second` of the wall clock, `ms` on the recording's line.
void SeekPane(PlayChannel& channel, const std::shared_ptr<PlayRun>& run, DWORD second,
              std::uint32_t ms) {
    channel.seekTarget = second;
    channel.position = ms;
    run->videoSeekRequest = true;
    run->audioSeekRequest = true;
}

// The bus number of a recording file: its title up to the first "_", empty without one.
std::wstring BusNumberOf(const QString& path) {
    const QString title = QFileInfo(path).completeBaseName();
    const int underscore = title.indexOf(u'_');
    return underscore < 0 ? std::wstring() : title.left(underscore).toStdWString();
}

QImage MenuCell(const QImage& strip, int index) {
    if (strip.isNull()) return {};
    QImage cell = strip.copy(index * kWindowMenuCell, 0, kWindowMenuCell, strip.height());
    cell = cell.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cell.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
        for (int x = 0; x < cell.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = 0;  // white is clear
        }
    }
    return cell;
}

}  // namespace

CPlayBackDlg::CPlayBackDlg(QWidget* parent) : QDialog(parent) {
    // A child page, not a window of its own (QDialog makes itself a dialog window).
    setWindowFlags(Qt::Widget);
    CreatePlayChannels();
    OnInitDialog();
}

CPlayBackDlg::~CPlayBackDlg() {
    SetSpeedApplier(nullptr, {});
    if (g_filePlayPanel == this) {
        SetPanelPlayFile(nullptr);
        g_filePlayPanel = nullptr;
    }
    platform::RemoveMessageHandler(this);
    if (g_playerPanelLink.window == this) g_playerPanelLink.window = nullptr;
}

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
    const std::map<int, QRect> rects =
        PanelControlRects(kPanelTemplateWidth, kPanelTemplateHeight, false);
    for (const auto& [id, rect] : rects) {
        if (QWidget* control = findChild<QWidget*>(QString::number(id))) control->setGeometry(rect);
    }

    g_playerPanelLink.window = this;
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return OnMessage(message, wParam, lParam);
    });
    SetSpeedApplier(this, [this](int command, bool wheel) { ApplySpeedCommand(command, wheel); });
    g_filePlayPanel = this;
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
    ShowCutSlider(false);
    LoadGpsTable();
    LoadEqualizerSettings();
    LoadVolumeSetting();
}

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

void CPlayBackDlg::RelabelTooltips() {
    for (const ButtonSpec& spec : kButtons)
        if (spec.tooltipKey) m_buttons[spec.id]->SetTooltipText(GetLangText(spec.tooltipKey), true);
}

void CPlayBackDlg::Connect(int id, void (CPlayBackDlg::*handler)()) {
    connect(m_buttons[id], &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
}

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

void CPlayBackDlg::LayoutControls() {
    if (QWidget* owner = parentWidget()) {
        // The panel takes the size of the main dialog's page area (control 1000), or its
        // owner's outside a main dialog.
        const QWidget* area = owner;
        while (area && area->objectName() != QLatin1String("1000")) area = area->parentWidget();
        const QSize size = (area ? area : owner)->size();
        if (geometry() != QRect(QPoint(0, 0), size)) setGeometry(QRect(QPoint(0, 0), size));
    }
    const std::map<int, QRect> rects = PanelControlRects(width(), height(), m_cutShown);
    for (const auto& [id, rect] : rects) {
        if (QWidget* control = findChild<QWidget*>(QString::number(id))) control->setGeometry(rect);
    }
    for (auto& [id, button] : m_buttons)
        button->SetBackgroundBitmap(kToolbarBitmap, button->geometry(), true);
    // The strips size the slider to themselves; the layout's rectangle wins.
    m_progress->SetImages(144, 146, m_progress->width(), true, 0);
    m_progress->setGeometry(rects.at(kIdProgressSlider));
    if (QWidget* grid = g_videoGrid.Window()) {
        grid->setGeometry(m_videoArea->rect());
        g_videoGrid.RefitFullView();
        if (g_videoMode != 0) {
            g_videoGrid.SetLayout(1);
            g_videoGrid.SelectPane(0);
        }
    }
}

void CPlayBackDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_progress) LayoutControls();
}

void CPlayBackDlg::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter would close or accept a dialog; the page is no dialog of its own.
    event->ignore();
}

bool CPlayBackDlg::IsAnyWindowPlaying() const {
    return AnyPanePlaying();
}

void CPlayBackDlg::ShowPlayButton(bool playing) {
    m_buttons[kIdPause]->setVisible(playing);
    m_buttons[kIdPlay]->setVisible(!playing);
}

void CPlayBackDlg::SyncPlayButton() {
    const int w = SelectedPane();
    const PlayChannel* channel = Channel(w);
    ShowPlayButton(channel && HasRunningVideo(w) && channel->playState == kPlayPlaying);
}

bool CPlayBackDlg::StartPane(int pane, const RecordingEntry& entry, bool localFile) {
    const bool started = StartPanePlay(pane, entry, localFile, this);
    if (started) Channel(pane)->playState = kPlayPlaying;
    return started;
}

void CPlayBackDlg::StopWindows(int n) {
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (n == kAllWindows || n == pane) StopPanePlay(pane);
    }
    ResetSpeedLabels();
}

void CPlayBackDlg::StopCurrentPlay() {
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    if (!channel || !channel->HasVideoWorker()) return;
    m_progress->setValue(m_progress->maximum());
    m_progress->update();
    if (channel->HasVideoHandle()) {
        channel->RequestStop();
        channel->playState = kPlayStopped;
        ShowPlayButton(false);
    }
    // The stopped pane's own position goes back to 0, not window 0's.
    channel->position = 0;
}

void CPlayBackDlg::OnOpen() {
    if (g_mainDlg) g_mainDlg->ClearVideoSizeTable();
    OnOpenFile();
}

void CPlayBackDlg::OnOpenFile() {
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    if (!channel) return;
    g_videoGrid.ShowSinglePane(w);
    if (channel->playState != kPlayPausedAfterStep) channel->playState = kPlayPausedAfterStep;

    const QString path =
        platform::AskOpenFileName(this, QString(), QString(), QStringLiteral("qbv File (*.qbv)"));
    if (!path.isEmpty()) {
        m_cutSlider->OnClearCutPoints();
        StopWindows(kAllWindows);
        ClearVideoPasswordState();
        g_videoGrid.Relayout();

        RecordingEntry entry;
        entry.path = QFile::encodeName(path).toStdString();
        entry.result.start_offset = 0;
        entry.busNumber = BusNumberOf(path);
        if (MediaFileHandle* file = ZR_FileOpen(path.toStdWString().c_str(), 0, kZrFileRead)) {
            const int recorded = ZR_FileGetChannel(file);
            if (recorded >= 0) {
                entry.channel = recorded;
                entry.result.channel = static_cast<BYTE>(recorded + 1);
            }
            ZR_FileClose(file);
        }
        const QFileInfo info(path);
        if (info.exists()) entry.result.size = static_cast<DWORD>(info.size());

        ResetSpeedLabels();
        m_progress->setValue(0);
        channel->fileLoaded = true;
        channel->position = 0;
        StartPane(w, entry, true);
    }
    if (channel->playState == kPlayPausedAfterStep) channel->playState = kPlayPlaying;
    SyncPlayButton();
}

void CPlayBackDlg::OnPlay() {
    if (const TimePlayLink* time = RunningTimePlay()) {
        time->play();
        ShowPlayButton(true);
        return;
    }
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    if (!channel) return;
    const bool running = HasRunningVideo(w);
    if (!running && !channel->fileLoaded) {
        if (!SearchHasSelectedRow()) {
            TellNoPlayFile(this);
            return;
        }
    } else if (!running && channel->fileLoaded) {
        // The file ended or was stopped: play it again from its start.
        RecordingEntry entry;
        {
            std::lock_guard<std::mutex> hold(channel->entryLock);
            entry = channel->videoEntry;
        }
        ResetSpeedLabels();
        m_progress->setValue(0);
        channel->position = 0;
        StartPane(w, entry, true);
        SyncPlayButton();
        return;
    }
    if (running &&
        (channel->playState == kPlayPausedAfterStep || channel->playState == kPlayPaused)) {
        channel->playState = kPlayPlaying;
    } else {
        // The search page plays its selected row by file.
        g_playRequestFromPlayer = true;
        PlaySearchSelectedRow();
    }
    SyncPlayButton();
}

void CPlayBackDlg::OnPause() {
    if (const TimePlayLink* time = RunningTimePlay()) {
        time->pause();
        ShowPlayButton(false);
        return;
    }
    const int w = SelectedPane();
    if (!HasRunningVideo(w)) {
        TellNoPlayFile(this);
        return;
    }
    Channel(w)->playState = kPlayPaused;
    SyncPlayButton();
}

void CPlayBackDlg::OnStep() {
    if (const TimePlayLink* time = RunningTimePlay()) {
        time->step();
        ShowPlayButton(false);
        return;
    }
    const int w = SelectedPane();
    if (!HasRunningVideo(w)) {
        TellNoPlayFile(this);
        return;
    }
    Channel(w)->playState = kPlayStep;
    SyncPlayButton();
}

void CPlayBackDlg::OnStop() {
    StopTimePlay();
    ResetSpeedLabels();
    m_progress->setValue(0);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        PlayChannel* channel = Channel(pane);
        if (channel && channel->HasVideoWorker()) StopPanePlay(pane);
    }
    ShowPlayButton(false);
    g_videoGrid.Relayout();
}

void CPlayBackDlg::OnSnap() {
    RunSnapshotCommand(this, SelectedPane(), [this] { OnPlay(); });
}

void CPlayBackDlg::OnFast() {
    QueueSpeedCommand(kSpeedFaster, false);
}

void CPlayBackDlg::OnSlow() {
    QueueSpeedCommand(kSpeedSlower, false);
}

void CPlayBackDlg::OnNormal() {
    QueueSpeedCommand(kSpeedNormal, false);
}

void CPlayBackDlg::wheelEvent(QWheelEvent* event) {
    const int turn = event->angleDelta().y();
    if (turn > 0) QueueSpeedCommand(kSpeedFaster, true);
    if (turn < 0) QueueSpeedCommand(kSpeedSlower, true);
    event->accept();
}

void CPlayBackDlg::SetSpeedLabels(int exponent) {
    m_speedLabel->setText(SpeedLabelText(exponent));
    m_buttons[kIdFast]->SetTooltipText(GetLangText(FastTooltipKey(exponent)), true);
    m_buttons[kIdSlow]->SetTooltipText(GetLangText(SlowTooltipKey(exponent)), true);
}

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

void CPlayBackDlg::ResetSpeedLabels() {
    int normal = -1;
    UpdateSpeedFaster(&normal);
}

void CPlayBackDlg::ApplySpeedCommand(int command, bool wheel) {
    switch (command) {
        case kSpeedFaster:
            ApplySpeedFaster(wheel);
            break;
        case kSpeedSlower:
            ApplySpeedSlower(wheel);
            break;
        case kSpeedNormal:
            ApplySpeedNormal();
            break;
        default:
            break;
    }
}

void CPlayBackDlg::ApplySpeedFaster(bool wheel) {
    if (const TimePlayLink* time = RunningTimePlay()) {
        int exponent = time->exponent();
        wheel ? UpdateSpeedFasterStep(&exponent) : UpdateSpeedFaster(&exponent);
        time->setExponent(exponent);
        return;
    }
    if (!IsAnyWindowPlaying()) return;
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    int exponent = channel->speedExponent;
    wheel ? UpdateSpeedFasterStep(&exponent) : UpdateSpeedFaster(&exponent);
    channel->speedExponent = exponent;
    BringSoundBackInStep(w);
}

void CPlayBackDlg::ApplySpeedSlower(bool wheel) {
    if (const TimePlayLink* time = RunningTimePlay()) {
        int exponent = time->exponent();
        wheel ? UpdateSpeedSlowerStep(&exponent) : UpdateSpeedSlower(&exponent);
        time->setExponent(exponent);
        return;
    }
    if (!IsAnyWindowPlaying()) return;
    const int w = SelectedPane();
    PlayChannel* channel = Channel(w);
    int exponent = channel->speedExponent;
    wheel ? UpdateSpeedSlowerStep(&exponent) : UpdateSpeedSlower(&exponent);
    channel->speedExponent = exponent;
    BringSoundBackInStep(w);
}

void CPlayBackDlg::ApplySpeedNormal() {
    if (const TimePlayLink* time = RunningTimePlay()) {
        ResetSpeedLabels();
        time->setExponent(0);
        return;
    }
    if (!IsAnyWindowPlaying()) return;
    const int w = SelectedPane();
    // Every other playing pane is back at x 1 at once; the selected one wraps from the slowest
    // speed to x 1 and has its sound brought back in step.
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (pane != w && HasRunningVideo(pane)) Channel(pane)->speedExponent = 0;
    }
    Channel(w)->speedExponent = kMinSpeedExponent;
    ApplySpeedSlower(false);
}

// At x 1 the pane's sound and picture restart together at the pane's own position (the slider
// may lag it by a timer period, which is many seconds at x 32); at other speeds it is silent.
void CPlayBackDlg::BringSoundBackInStep(int pane) {
    PlayChannel* channel = Channel(pane);
    if (!channel) return;
    const std::shared_ptr<PlayRun> run = channel->CurrentRun();
    const DWORD start = channel->speedExponent == 0 ? AudioStartTime(*channel, run) : 0;
    if (start == 0) {
        channel->audioHold = 1;
        return;
    }
    const std::uint32_t at = channel->position;
    SeekPane(*channel, run, start + at / 1000, at);
    channel->audioHold = 0;
}

void CPlayBackDlg::OnKeyRight() {
    if (const TimePlayLink* time = RunningTimePlay()) time->setExponent(3);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (HasRunningVideo(pane)) Channel(pane)->speedExponent = 3;
    }
    OnFast();
}

void CPlayBackDlg::OnKeyDown() {
    OnNormal();
}

void CPlayBackDlg::OnKeyLeft() {
    OnNormal();
    if (const TimePlayLink* time = RunningTimePlay()) {
        const std::uint32_t clock = time->clockSeconds();
        time->seek(clock > kBackSeconds ? clock - kBackSeconds : 0);
        m_progress->SetThumbPressed(0);
        return;
    }
    PlayChannel* channel = Channel(SelectedPane());
    if (channel) {
        const std::shared_ptr<PlayRun> run = channel->CurrentRun();
        const DWORD start = VideoStartTime(*channel, run);
        if (start != 0) {
            const std::uint32_t at = static_cast<std::uint32_t>(m_progress->value());
            const std::uint32_t back = kBackSeconds * 1000;
            const std::uint32_t ms = at > back ? at - back : 0;
            SeekPane(*channel, run, start + ms / 1000, ms);
        }
    }
    m_progress->SetThumbPressed(0);
}

void CPlayBackDlg::OnKeyEscape() {
    OnScreen();
}

void CPlayBackDlg::OnTimer() {
    FollowSelectedPane();
    if (const TimePlayLink* time = RunningTimePlay()) {
        // Play by time: the slider shows the group's clock in its window of the range, and
        // the cut strip spans the same window.
        std::uint32_t from = 0, to = 0;
        time->window(&from, &to);
        UpdateTimeCutScale(from, to);
        if (m_progress->IsThumbPressed()) return;
        if (m_progress->minimum() != static_cast<int>(from) ||
            m_progress->maximum() != static_cast<int>(to))
            m_progress->setRange(static_cast<int>(from), static_cast<int>(to));
        m_progress->setValue(static_cast<int>(time->clockSeconds()));
        return;
    }
    PlayChannel* channel = Channel(SelectedPane());
    if (!channel || !channel->HasVideoWorker()) return;
    UpdateCutScale();
    const std::uint32_t position = channel->position;
    const std::uint32_t duration = channel->duration;
    if (position <= duration && duration > 0 && channel->playState != kPlayPausedAfterStep)
        m_progress->setValue(static_cast<int>(position));
}

void CPlayBackDlg::OnHScroll(int code, int) {
    if (code == TB_ENDTRACK) m_progress->SetThumbPressed(0);
}

void CPlayBackDlg::OnSliderReleased() {
    if (g_mapTracking) platform::PostMessage(this, WM_MAP_TRACK_CLEAR, 0, 0);
    if (g_mainDlg) g_mainDlg->ResetGSensorPanel();
    if (const TimePlayLink* time = RunningTimePlay()) {
        time->seek(static_cast<std::uint32_t>(m_progress->value()));
        m_progress->SetThumbPressed(0);
        return;
    }
    if (PlayChannel* channel = Channel(SelectedPane())) {
        const std::shared_ptr<PlayRun> run = channel->CurrentRun();
        const DWORD start = VideoStartTime(*channel, run);
        if (start != 0) {
            const std::uint32_t ms = static_cast<std::uint32_t>(m_progress->value());
            SeekPane(*channel, run, start + ms / 1000, ms);
        }
    }
    m_progress->SetThumbPressed(0);
}

void CPlayBackDlg::OnCut() {
    // The button shows and hides the cut-mark strip.
    m_cutShown = !m_cutShown;
    ShowCutSlider(m_cutShown);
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

bool CPlayBackDlg::CurrentCutPoint(CutPoint* point) {
    // Play by time marks the group's clock; its recordings come from its driver at the cut.
    if (const TimePlayLink* link = RunningTimePlay()) {
        if (!link->clockMs) return false;
        point->ms = static_cast<std::uint64_t>(std::max<std::int64_t>(link->clockMs(), 0));
        point->byTime = true;
        point->entry = RecordingEntry();
        point->window = SelectedPane();
        point->localFile = false;
        return point->ms != 0;
    }
    const int w = SelectedPane();
    if (!HasRunningVideo(w)) return false;
    PlayChannel* channel = Channel(w);
    const std::shared_ptr<PlayRun> run = channel->CurrentRun();
    const DWORD start = VideoStartTime(*channel, run);
    if (start == 0) return false;
    {
        std::lock_guard<std::mutex> hold(channel->entryLock);
        point->entry = channel->videoEntry;
    }
    // The time the selected pane shows, on its own recording's time line.
    point->ms = std::uint64_t{start} * 1000 + channel->position;
    point->byTime = false;
    point->window = w;
    point->localFile = run->arg.localFile;
    return true;
}

// The strip spans the selected pane's recording.
void CPlayBackDlg::UpdateCutScale() {
    PlayChannel* channel = Channel(SelectedPane());
    if (!channel) return;
    const DWORD start = VideoStartTime(*channel, channel->CurrentRun());
    if (start != 0) m_cutSlider->UpdateTimeLabels(std::uint64_t{start} * 1000, channel->duration);
}

void CPlayBackDlg::UpdateTimeCutScale(std::uint32_t from, std::uint32_t to) {
    if (to > from) m_cutSlider->UpdateTimeLabels(std::uint64_t{from} * 1000, (to - from) * 1000ull);
}

// Play by time started: marks of an earlier play go, the strip spans the slider's window.
LRESULT CPlayBackDlg::OnPlayStarted() {
    ShowPlayButton(true);
    m_cutSlider->OnClearCutPoints();
    if (const TimePlayLink* time = RunningTimePlay()) {
        std::uint32_t from = 0, to = 0;
        time->window(&from, &to);
        UpdateTimeCutScale(from, to);
    }
    return 0;
}

LRESULT CPlayBackDlg::OnCutToQbv() {
    StartCut(false);
    return 0;
}

LRESULT CPlayBackDlg::OnCutToAvi() {
    StartCut(true);
    return 0;
}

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
    request.fromMs = std::min(t1, t2);
    request.toMs = std::max(t1, t2);
    request.folder = QFile::encodeName(folder).toStdString();
    request.avi = avi;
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
    const int pane = SelectedPane();
    if (pane == m_trackPane) return true;
    m_trackPane = pane;
    if (!g_mainDlg) return false;
    if (CMapDlg* map = g_mainDlg->MapWindow()) map->ClearHistoryLines();
    g_mainDlg->ResetGSensorPanel();
    return false;
}

LRESULT CPlayBackDlg::OnMapTrackPoint(LPARAM lParam) {
    const std::unique_ptr<MapTrackPointRecord> point = TakeMapTrackPoint(lParam);
    FollowSelectedPane();
    if (!point || point->pane != m_trackPane || !g_mainDlg) return 0;
    if (CMapDlg* map = g_mainDlg->MapWindow())
        map->AddHistoryPoint(point->latitude, point->longitude);
    return 0;
}

LRESULT CPlayBackDlg::OnMapTrackClear(WPARAM wParam) {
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
    CEqualizerDlg dlg(this, &ApplyEqGainsToAllPanes, EqualizerFilePath());
    dlg.exec();
}

// The popup sits 8 pixels left of the sound button, its bottom at the button's top.
void CPlayBackDlg::OnSound() {
    CIconButton* button = m_buttons[kIdSound];
    if (!m_volume) m_volume = std::make_unique<CVolumeDlg>(SoundFilePath(), button);
    m_volume->Toggle(button->mapToGlobal(QPoint(-8, 0)));
}

LRESULT CPlayBackDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PLAY_RECORDING:
            return OnPlayRecord(wParam);
        case WM_PLAY_POSITION:
            return OnPlayPosition(wParam, lParam);
        case WM_PLAY_ENDED:
            return OnPlayEnded();
        case WM_PLAY_STARTED:
            return OnPlayStarted();
        case WM_PLAY_RANGE_END:
            // Play by time reached the end of its range: the controls as after a stop.
            ResetSpeedLabels();
            m_progress->setValue(m_progress->minimum());
            ShowPlayButton(false);
            return 0;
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

LRESULT CPlayBackDlg::OnPlayRecord(WPARAM wParam) {
    const auto* entry = reinterpret_cast<const RecordingEntry*>(wParam);
    if (!entry) return 0;
    // The export and a new play would read the same disk: refused while it runs, never
    // waited for on the UI thread.
    if (g_exportThread) {
        platform::ShowMessageBox(this, GetLangText("MessageBackupFile"),
                                 GetLangText("MessagePrompt"), platform::PromptButtons::Ok,
                                 platform::PromptIcon::Information);
        return 0;
    }
    ResetSpeedLabels();
    m_progress->setValue(0);
    // The time window comes with the request once the search page sends it.
    m_cutSlider->OnClearCutPoints();
    StartPane(SelectedPane(), *entry, false);
    SyncPlayButton();
    return 0;
}

LRESULT CPlayBackDlg::OnPlayPosition(WPARAM wParam, LPARAM lParam) {
    const std::unique_ptr<PlayPositionRecord> record = TakePlayPosition(lParam);
    PlayChannel* channel = Channel(SelectedPane());
    if (!record || !channel || m_progress->IsThumbPressed() || wParam == 0 ||
        channel->VideoStopRequested())
        return 0;
    if (record->b == -1) {
        m_progress->setRange(0, static_cast<int>(channel->duration.load()));
        m_progress->setValue(0);
        m_progress->update();
    } else if (record->a == -2) {
        m_progress->setValue(0);
        m_progress->update();
    }
    return 0;
}

LRESULT CPlayBackDlg::OnPlayEnded() {
    ShowPlayButton(false);
    return 0;
}

LRESULT CPlayBackDlg::OnGSensorData(WPARAM wParam) {
    const auto* record = reinterpret_cast<const GSensorRecord*>(wParam);
    FollowSelectedPane();
    if (record && record->pane == m_trackPane && g_mainDlg) {
        g_mainDlg->AddGSensorSample(record->x, record->y, record->z, record->baseCounter,
                                    record->currentCounter);
    }
    return 1;
}
