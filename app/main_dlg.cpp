#include "app/main_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "app/main_key_filter.h"
#include "app/main_pages.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "playback/door/play_door.h"
#include "playback/grid/video_grid.h"
#include "playback/panel/player_page.h"
#include "playback/panel/time_play_link.h"
#include "playback/workers/pane_runner.h"
#include "shell/assets/resource_registry.h"
#include "shell/controls/page_font.h"
#include "shell/controls/picture_button.h"
#include "shell/controls/skin_button.h"
#include "shell/dialogs/about_dlg.h"
#include "shell/dialogs/video_password_dlg.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/gsensor/gsensor_chart_dlg.h"
#include "shell/gsensor_text.h"
#include "shell/lang_text.h"
#include "shell/map/map_dlg.h"
#include "shell/private_messages.h"
#include "shell/program_files.h"
#include "shell/screen_metrics.h"
#include "shell/settings.h"

namespace {

constexpr int kAboutCommand = 16;
constexpr int kFallbackIconId = 132;
constexpr int kStopButtonId = 1011;
constexpr int kVideoAreaId = 1024;  // the player panel's video area

constexpr int kWindowWidth = 760;
constexpr int kTemplateHeight = 546;
constexpr int kPageWidth = 754;
constexpr int kPageTop = 32;
constexpr QRect kTabRowRect(-2, -2, 762, 34);
// The smallest window the layout makes (a 704-wide video, a 480-high screen): the window
// manager offers no smaller one, where the pages' controls would lie over each other.
constexpr QSize kSmallestWindow(704, 546);
constexpr QSize kSmallestPageArea(704, 482);
constexpr int kTabWidth = 88;
constexpr int kTabHeight = 34;
constexpr int kTabTop = -2;
constexpr int kTemplateTabTop = 0;  // where the dialog template has them, before the layout

const int kTabIds[kPageCount] = {1048, 1049, 1065, 1081, 1082, 1132};
const int kTabLeft[kPageCount] = {2, 96, 188, 280, 372, 464};
const char* const kTabTextKeys[kPageCount] = {"T_RecordFile", "T_PlayBack", "T_LOG",
                                              "T_OpenDir",    "T_Event",    "T_Picture"};

// The About entry: the about box's caption in the language, the built-in text without one.
QString AboutEntryText() {
    const QString title = GetLangText("T_Title");
    return (title.isEmpty() ? QStringLiteral("Korvane Player") : title) + QStringLiteral("(&A)...");
}

QIcon LoadWindowIcon() {
    QIcon icon(shell::ProgramIconPath());
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    QImage fallback = shell::LoadResourceImage(kFallbackIconId);
    return fallback.isNull() ? QIcon() : QIcon(QPixmap::fromImage(fallback));
}

constexpr int kTabSkinBitmap = 139;
constexpr int kTabRowBitmap = 140;
constexpr int kCommandWindows = 8;  // windows 0 to 7, which the commands on every window cover
constexpr int kTabSkinCells = 5;
const QColor kTabTextColour(0xBE, 0xBE, 0xBE);

}  // namespace

CMainDlg::CMainDlg(QWidget* parent) : QWidget(parent), m_icon(LoadWindowIcon()) {
    g_mainDlg = this;
    OnInitDialog();
}

CMainDlg::~CMainDlg() {
    platform::RemoveMessageHandler(this);
    m_keys.reset();
    // The window stop once more, as the window goes.
    StopPlayWindows();
    for (CMainPage*& page : m_pages) {
        delete page;
        page = nullptr;
    }
    delete m_fileListPage;
    m_fileListPage = nullptr;
    hide();
    if (!SaveSettings()) {
        platform::ShowMessageBox(nullptr,
                                 GetLangText("MessageSaveSettingsFailed") + u'\n' + g_settingsPath,
                                 GetLangText("MessageClueOn"), platform::PromptButtons::Ok,
                                 platform::PromptIcon::Warning);
    }
    if (QFileInfo::exists(g_startupLangPath)) QFile::remove(g_startupLangPath);
    if (g_mainDlg == this) g_mainDlg = nullptr;
}

void CMainDlg::OnInitDialog() {
    setObjectName("102");
    setMinimumSize(kSmallestWindow);
    resize(kWindowWidth, kTemplateHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    // The About entry: the window's context menu and F1.
    auto* about = new QAction(AboutEntryText(), this);
    about->setObjectName(QString::number(kAboutCommand));
    m_aboutAction = about;
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowIcon(m_icon);
    g_programDir = GetProgramDir();
    setWindowTitle(GetLangText("T_TitleName"));

    // The page area lies below the tab row, which stays on top of it.
    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName("1000");
    m_pageArea->setGeometry(0, kPageTop, kPageWidth, kTemplateHeight - kPageTop);
    auto* tabRow = new CPictureButton(false, this);
    tabRow->setObjectName("1050");
    tabRow->setFocusPolicy(Qt::NoFocus);
    m_tabRow = tabRow;
    m_tabRow->setGeometry(kTabRowRect);
    for (int i = 0; i < kPageCount; ++i) {
        auto* button = new CSkinButton(this);
        button->setObjectName(QString::number(kTabIds[i]));
        button->setGeometry(kTabLeft[i], kTemplateTabTop, kTabWidth, kTabHeight);
        m_tabButtons[i] = button;
    }
    const std::array<void (CMainDlg::*)(), kPageCount> handlers = {
        &CMainDlg::OnTabSearch,   &CMainDlg::OnTabPlayback, &CMainDlg::OnTabLog,
        &CMainDlg::OnTabLocalDir, &CMainDlg::OnTabEvent,    &CMainDlg::OnTabPicture};
    for (int i = 0; i < kPageCount; ++i) {
        connect(m_tabButtons[i], &QPushButton::clicked, this,
                [this, handler = handlers[i]] { (this->*handler)(); });
    }

    m_keys = std::make_unique<CMainKeyFilter>(
        this, [this] { return HotKeysRegistered(); }, [this](int id) { OnHotKey(id); });
    platform::SetMessageHandler(this,
                                [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                                    return OnMessage(message, wParam, lParam);
                                });
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        connect(screen, &QScreen::geometryChanged, this, [this] { OnDisplayChange(); });
    }

    LayoutForScreen(0);

    // Tahoma, height 15, weight 200, antialiased: the tab buttons' font.
    const QFont font = shell::MakeWin32Font(QStringLiteral("Tahoma"), 15, 200);
    for (int i = 0; i < kPageCount; ++i) {
        CSkinButton* button = m_tabButtons[i];
        button->SetSkin(kTabSkinBitmap, kTabSkinCells, 1, 1, 1, 1);
        button->SetSkinFont(font);
        button->SetTextColor(kTabTextColour);
        button->SetPressedTextColor(true, kTabTextColour);
    }
    RelabelTabsAndTitle();
    tabRow->SetBitmap(kTabRowBitmap);
    // The password prompt has no parent, so it stays usable beside the main window; it is
    // shown when a video worker asks. So has the map window, shown by the player's map menu.
    m_mapDlg = std::make_unique<CMapDlg>();
    m_mapDlg->hide();
    m_passwordPrompt = std::make_unique<CVideoPasswordDlg>();
    m_passwordPrompt->hide();
    InstallPasswordRefusalStop();

    m_tabButtons[kPagePicture]->hide();  // the picture page is never reachable
    m_fileListPage = CreateFileListPage(this);
}

LRESULT CMainDlg::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_VIDEO_SIZE:
            return OnVideoSize(wParam);
        case WM_SHOW_PASSWORD_PROMPT:
            ShowPasswordPrompt();
            return 0;
        default:
            return 0;
    }
}

LRESULT CMainDlg::OnVideoSize(WPARAM wParam) {
    const auto* report = reinterpret_cast<const VideoSizeRecord*>(wParam);
    if (!report || report->window < 0 || report->window >= kVideoSizeSlots) return 0;
    // The window only grows: a size no wider than one shown before changes nothing.
    for (const VideoSize& size : m_videoSizes) {
        if (size.width >= report->width) return 0;
    }
    m_videoSizes[report->window] = {report->width, report->height};
    ResizeToVideo(report->width, report->height);
    return 0;
}

void CMainDlg::ClearVideoSizeTable() {
    m_videoSizes.fill(VideoSize{});
}

CMainPage* CMainDlg::Page(int index) const {
    return (index >= 0 && index < kPageCount) ? m_pages[index] : nullptr;
}

// The player's hot keys are registered while its page is shown and the main window has the
// focus (a message box over it has the focus itself). Asked at every key, so they follow the
// activation at once.
bool CMainDlg::HotKeysRegistered() const {
    return m_playerPageShown && windowHandle() && QGuiApplication::focusWindow() == windowHandle();
}

void CMainDlg::ShowPage(int page) {
    for (int i = 0; i < kPageCount; ++i) {
        CMainPage* window = m_pages[i];
        if (!window) continue;
        if (i == page && window->isHidden()) {
            window->show();
            SetTabButtonPressed(i, true);
            if (page == kPagePlayer) {
                if (QWidget* stop = window->findChild<QWidget*>(QString::number(kStopButtonId)))
                    stop->setFocus();
                m_playerPageShown = true;
            } else {
                m_playerPageShown = false;
            }
        } else if (i != page && !window->isHidden()) {
            window->hide();
            SetTabButtonPressed(i, false);
        }
    }
}

void CMainDlg::SetTabButtonPressed(int page, bool pressed) {
    if (page >= 0 && page < kPageCount && m_tabButtons[page])
        m_tabButtons[page]->SetPressed(pressed);
}

void CMainDlg::OnTabSearch() {
    ShowPage(kPageSearch);
    if (!TimePlayActive() && m_pages[kPagePlayer]) {
        platform::SendMessage(m_pages[kPagePlayer], WM_SEARCH_TAB_SHOWN,
                              reinterpret_cast<WPARAM>(m_pages[kPagePlayer]), 0);
    }
}

void CMainDlg::OnTabPlayback() {
    if (g_videoMode != 0 && g_videoGrid.Layout() != 1) {
        g_videoGrid.SetLayout(1);
        g_videoGrid.SelectPane(0);
    }
    ShowPage(kPagePlayer);
    if (CMainPage* player = m_pages[kPagePlayer]) {
        if (QWidget* stop = player->findChild<QWidget*>(QString::number(kStopButtonId)))
            stop->setFocus();
    }
}

QRect CMainDlg::GetScreenRect() const {
    return frameGeometry();
}

void CMainDlg::DetectRecorderDrives() {
    m_drives.Rebuild();
}

void CMainDlg::SetRecorderDrives(std::vector<RecorderDrive> drives) {
    m_drives.Replace(std::move(drives));
}

std::vector<RecorderDrive> CMainDlg::RecorderDrives() const {
    return m_drives.Snapshot();
}

QString CMainDlg::GetDriveListText() const {
    return DriveListText(ListLogicalDrives());
}

bool CMainDlg::FileExists(const QString& path) const {
    return !path.isEmpty() && QFileInfo::exists(path);
}

void CMainDlg::PlaceTabButtons(int count) {
    for (int i = 0; i < count && i < kPageCount; ++i) {
        m_tabButtons[i]->setGeometry(kTabLeft[i], kTabTop, kTabWidth, kTabHeight);
    }
}

void CMainDlg::CreateMissingPages(bool withPicturePage, const QSize& pageSize) {
    const int last = withPicturePage ? kPagePicture : kPageEvent;
    for (int i = 0; i <= last; ++i) {
        if (m_pages[i]) continue;
        m_pages[i] = CreatePageWindow(i, m_pageArea);
        m_pages[i]->setGeometry(QRect(QPoint(0, 0), pageSize));
        if (i == kPageSearch) {
            ShowPage(kPageSearch);
            m_pages[i]->show();
        }
    }
}

void CMainDlg::LayoutPages() {
    for (int i : {kPageSearch, kPagePlayer, kPageLocalDir, kPageLog, kPageEvent, kPagePicture}) {
        if (m_pages[i]) m_pages[i]->LayoutControls();
    }
}

void CMainDlg::LayoutForScreen(int) {
    if (!m_tabButtons[kPageSearch]) return;
    const int h = ScreenHeight();
    int windowHeight = 0;
    int areaHeight = 0;
    int pageHeight = 0;
    int placedTabs = 0;
    bool picturePage = false;
    if (h >= 768) {
        if (m_pages[kPagePlayer] && PlayerInFullScreen()) {
            SetFullScreen(true);
            return;
        }
        windowHeight = 738;
        areaHeight = 674;
        pageHeight = 706;
        placedTabs = kPageCount;
        picturePage = true;
    } else if (h >= 600 && h <= 765) {
        if (PlayerInFullScreen()) SetFullScreen(false);
        windowHeight = h - 40;
        areaHeight = h - 104;
        pageHeight = h - 72;
        placedTabs = 4;
    } else if (h == 480) {
        if (PlayerInFullScreen()) SetFullScreen(false);
        windowHeight = 546;
        areaHeight = 482;
        pageHeight = 514;
    } else {
        return;  // a height the layout does not know: no page is made
    }
    m_areaMargin = QSize(kWindowWidth - kPageWidth, windowHeight - kPageTop - areaHeight);
    move(0, 0);
    resize(kWindowWidth, windowHeight);
    m_tabRow->setGeometry(kTabRowRect);
    PlaceTabButtons(placedTabs);
    m_pageArea->setGeometry(0, kPageTop, kPageWidth, areaHeight);
    CreateMissingPages(picturePage, QSize(kPageWidth, pageHeight));
    LayoutPages();
}

void CMainDlg::ResizeToVideo(int width, int height) {
    // The screen stays the player's: the window grows when it comes back.
    if (m_fullScreen) {
        m_sizeAfterFullScreen = QSize(width, height);
        return;
    }
    const ScreenMetrics screen = GetScreenMetrics();
    const int sw = screen.usableWidth;
    const int sh = screen.usableHeight;
    if (width == 1280) {
        if (sw < 1280 || sh < 880) {
            width = sw;
            height = sw * 880 / 1280;
        }
        if (sh < height) {
            width = sh * 1280 / 880;
            height = sh;
        }
    }
    // The pages stay below the tab row.
    m_areaMargin = QSize(0, 30);
    resize(width, height);
    const QRect client(0, 0, width, height);
    const QRect aboveBar = client.adjusted(0, kPageTop, 0, -m_areaMargin.height());
    m_pageArea->setGeometry(aboveBar);
    if (CMainPage* player = m_pages[kPagePlayer]) {
        player->setGeometry(QRect(QPoint(0, 0), aboveBar.size()));
        player->LayoutControls();
    }
    for (int i : {kPageSearch, kPageLocalDir, kPageLog, kPagePicture, kPageEvent}) {
        if (!m_pages[i]) continue;
        m_pages[i]->setGeometry(client);
        m_pages[i]->LayoutControls();
    }
    CentreOnScreen();
    OnMove();
}

void CMainDlg::CentreOnScreen() {
    const ScreenMetrics screen = GetScreenMetrics();
    const QRect frame = frameGeometry();
    move((screen.width - frame.width()) / 2, (screen.height - frame.height()) / 2);
}

void CMainDlg::SetFullScreen(bool on) {
    CMainPage* player = m_pages[kPagePlayer];
    const Qt::WindowFlags fullScreenFlags = Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint;
    if (on) {
        // Only the normal window's place is kept: the layout asks for full screen again while
        // in it, and leaving must bring back the window, not the screen.
        if (!m_fullScreen) {
            m_savedGeometry = geometry();
            m_savedPageArea = m_pageArea->geometry();
        }
        m_fullScreen = true;
        if ((windowFlags() & fullScreenFlags) != fullScreenFlags) {
            setWindowFlags(windowFlags() | fullScreenFlags);
        }
        const ScreenMetrics screen = GetScreenMetrics();
        setGeometry(0, 0, screen.width, screen.height);
        // The tab row goes, and the player's page takes the whole screen.
        m_pageArea->setGeometry(0, 0, screen.width, screen.height);
        m_pageArea->raise();
        show();
        ShowTabButtons(false);
        if (player) player->LayoutControls();
    } else {
        if (windowFlags() & fullScreenFlags) setWindowFlags(windowFlags() & ~fullScreenFlags);
        ShowTabButtons(true);
        if (m_fullScreen && m_savedGeometry.isValid()) setGeometry(m_savedGeometry);
        if (m_fullScreen && m_savedPageArea.isValid()) m_pageArea->setGeometry(m_savedPageArea);
        m_pageArea->lower();  // below the tab row again
        m_fullScreen = false;
        show();
        if (player) {
            player->update();
            player->LayoutControls();
        }
    }
    if (player) {
        player->update();
        player->LayoutControls();
    }
    raise();
    activateWindow();
    setFocus();
    m_tabRow->update();
    if (!on && m_sizeAfterFullScreen.isValid()) {
        const QSize size = m_sizeAfterFullScreen;
        m_sizeAfterFullScreen = QSize();
        ResizeToVideo(size.width(), size.height());
    }
    OnMove();  // the side windows find their places on the new window
}

void CMainDlg::ShowTabButtons(bool show) {
    m_tabRow->setVisible(show);
    for (CSkinButton* button : m_tabButtons) button->setVisible(show);
    m_tabButtons[kPagePicture]->hide();
}

// The map window at the right edge, 500 wide and as high as the window; the G-sensor panel's
// right edge at the window's left edge. Each is moved onto the screen when there is no room.
void CMainDlg::OnMove() {
    const QRect frame = frameGeometry();
    if (m_mapDlg) m_mapDlg->PlaceBeside(frame, VideoAreaOnScreen());
    if (m_gsensorPanel) m_gsensorPanel->PlaceLeftOf(frame, VideoAreaOnScreen());
}

// The player's video area on the screen while its page is shown: what a side window may
// cover when the screen has no room beside the window.
QRect CMainDlg::VideoAreaOnScreen() const {
    CMainPage* player = m_pages[kPagePlayer];
    if (!player || player->isHidden()) return {};
    const QWidget* area = player->findChild<QWidget*>(QString::number(kVideoAreaId));
    if (!area) return {};
    const QPoint origin = area->mapTo(this, QPoint(0, 0));
    return QRect(geometry().topLeft() + origin, area->size()) & frameGeometry();
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The player's full screen places the page area itself.
    if (!m_fullScreen) FitPageAreaToWindow();
}

// The page area keeps its room to the window's right and bottom edges, and each page lays
// itself out for the new size.
void CMainDlg::FitPageAreaToWindow() {
    if (!m_pageArea) return;
    const QRect area(
        0, kPageTop, std::max(kSmallestPageArea.width(), width() - m_areaMargin.width()),
        std::max(kSmallestPageArea.height(), height() - kPageTop - m_areaMargin.height()));
    if (m_pageArea->geometry() == area) return;
    m_pageArea->setGeometry(area);
    LayoutPages();
    OnMove();
}

void CMainDlg::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    OnMove();
}

// The position is the player's fixed start position; the map stays on its track instead.
void CMainDlg::ShowMapPanel(const QString& fileName, const MapPosition& position) {
    if (!m_mapDlg) return;
    m_mapDlg->show();
    m_mapDlg->SetPlayByFile(1);
    m_mapDlg->PlaceBeside(frameGeometry(), VideoAreaOnScreen());
    m_mapDlg->FlyTo(fileName, position);
}

void CMainDlg::UpdateMapPanel(const QString& fileName, const MapPosition& position) {
    if (!m_mapDlg) return;
    m_mapDlg->SetPlayByFile(1);
    m_mapDlg->FlyTo(fileName, position);
}

void CMainDlg::ApplyLanguageToMap() {
    if (m_mapDlg) m_mapDlg->ReloadForLanguage();
    if (m_gsensorPanel) m_gsensorPanel->RelabelTexts();
}

void CMainDlg::ResetGSensorPanel() {
    if (m_gsensorPanel) {
        m_gsensorPanel->SetupSeries();
        return;
    }
    m_gsensorPanel = std::make_unique<CGsensorChartDlg>();
    m_gsensorPanel->hide();
    m_gsensorPanel->PlaceLeftOf(frameGeometry(), VideoAreaOnScreen());
}

void CMainDlg::ShowGSensorPanel() {
    if (!m_gsensorPanel) ResetGSensorPanel();
    m_gsensorPanel->PlaceLeftOf(frameGeometry(), VideoAreaOnScreen());
    m_gsensorPanel->show();
    m_gsensorPanel->raise();
}

void CMainDlg::AddGSensorSample(const char* x, const char* y, const char* z,
                                std::uint32_t baseCounter, std::uint32_t currentCounter) {
    const std::optional<GSensorSample> sample =
        MakeGSensorSample(x, y, z, baseCounter, currentCounter);
    if (sample && m_gsensorPanel)
        m_gsensorPanel->AddSample(sample->x, sample->y, sample->z, sample->index);
}

// Asked by a video worker through WM_SHOW_PASSWORD_PROMPT; runs on the UI thread. The prompt
// shows nothing when it is already up or the password was accepted.
void CMainDlg::ShowPasswordPrompt() {
    if (m_passwordPrompt) m_passwordPrompt->ShowPrompt(GetScreenRect());
}

void CMainDlg::RestartPlayer() {
    m_restartRequested = true;
    close();
}

void CMainDlg::OnSysCommand(int command) {
    if (command >= 16 && command <= 31) ShowAboutBox();
}

void CMainDlg::ShowAboutBox() {
    CAboutDlg about(this);
    about.exec();
}

// The language switch's map step: the map's page and caption, the G-sensor panel's titles.
void CMainDlg::SelectQtTexts() {
    if (m_languageHandler) m_languageHandler();
}

void CMainDlg::LoadMapPageForLanguage() {
    ApplyLanguageToMap();
}

void CMainDlg::RelabelTabsAndTitle() {
    for (int i = 0; i < kPageCount; ++i) m_tabButtons[i]->setText(GetLangText(kTabTextKeys[i]));
    setWindowTitle(GetLangText("T_TitleName"));
    if (m_aboutAction) m_aboutAction->setText(AboutEntryText());
}

void CMainDlg::RelabelPages() {
    for (CMainPage* page : m_pages)
        if (page) page->RelabelTexts();
    if (m_fileListPage) m_fileListPage->RelabelTexts();
}

void CMainDlg::OnHotKey(int id) {
    if (id == kHotKeyEscape) {
        // The player's Escape command: leaves full screen.
        if (PlayerInFullScreen()) PlayerHotKey(id);
        return;
    }
    if (id != kHotKeyRight && id != kHotKeyLeft && id != kHotKeyDown) return;
    if (!AnyWindowPlaying()) return;
    PlayerHotKey(id);
}

void CMainDlg::OnDisplayChange() {
    showNormal();
    LayoutForScreen(0);
    CentreOnScreen();
    update();
}

// The player page keeps its full-screen flag and switches the window through SetFullScreen;
// the window's own state counts too, so a layout never undoes a full screen it did not see.
bool CMainDlg::PlayerInFullScreen() const {
    return m_fullScreen || (ThePlayerPanel() && ::PlayerInFullScreen());
}

// Play by time runs (the search page drives it through its link in playback/).
bool CMainDlg::TimePlayActive() const {
    return TimePlayRunning();
}

// True when one of the windows 0 to 7 has a running video worker.
bool CMainDlg::AnyWindowPlaying() const {
    return PlayerAnyWindowPlaying();
}

// Play by time and every pane stopped, their sound outputs released: the front door's
// stop of all panes.
void CMainDlg::StopPlayWindows() {
    StopAllPanes();
}

void CMainDlg::OnClose() {
    PlayerEndSpeedControl();
    StopPlayWindows();
    ClearVideoPasswordState();
    if (m_passwordPrompt) m_passwordPrompt->hide();
    if (m_mapDlg) m_mapDlg->hide();
    if (m_gsensorPanel) m_gsensorPanel->hide();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    if (!m_closed) {
        m_closed = true;
        OnClose();
    }
    event->accept();
    if (m_closedHandler) m_closedHandler();
}
