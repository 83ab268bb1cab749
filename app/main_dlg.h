// The player's main window: hosts the pages behind a row of tab buttons, lays them out for the
// screen, grows to the video, goes full screen for the player, keeps the recorder drive list,
// and stops every play window when it closes. Recordings reach playback through playback/'s
// front door, not through this window.
#pragma once

#include <QIcon>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "shell/main_host.h"
#include "shell/main_page.h"
#include "shell/recorder_drives.h"

class CGsensorChartDlg;
class QAction;
class CMainKeyFilter;
class CMapDlg;
class CVideoPasswordDlg;
class CSkinButton;

class CMainDlg : public QWidget, public CMainDlgHost {
    Q_OBJECT
  public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // CMainDlgHost
    HWND Window() override { return this; }
    void ShowPage(int page) override;
    void SetTabButtonPressed(int page, bool pressed) override;
    QRect GetScreenRect() const override;
    void DetectRecorderDrives() override;
    void SetRecorderDrives(std::vector<RecorderDrive> drives) override;
    std::vector<RecorderDrive> RecorderDrives() const override;
    QString GetDriveListText() const override;
    bool FileExists(const QString& path) const override;
    void SetFullScreen(bool on) override;
    void ShowTabButtons(bool show) override;
    void LayoutForScreen(int flag) override;
    void ResizeToVideo(int width, int height) override;
    void ShowMapPanel(const QString& fileName, const MapPosition& position) override;
    void UpdateMapPanel(const QString& fileName, const MapPosition& position) override;
    void ResetGSensorPanel() override;
    void AddGSensorSample(const char* x, const char* y, const char* z, std::uint32_t baseCounter,
                          std::uint32_t currentCounter) override;
    CMapDlg* MapWindow() override { return m_mapDlg.get(); }
    void ShowGSensorPanel() override;
    void ShowPasswordPrompt() override;
    void RestartPlayer() override;
    void ClearVideoSizeTable() override;
    void SelectQtTexts() override;
    void LoadMapPageForLanguage() override;
    void RelabelTabsAndTitle() override;
    void RelabelPages() override;

    // Tab buttons.
    void OnTabSearch();
    void OnTabPlayback();
    void OnTabLog() { ShowPage(kPageLog); }
    void OnTabLocalDir() { ShowPage(kPageLocalDir); }
    void OnTabEvent() { ShowPage(kPageEvent); }
    void OnTabPicture() { ShowPage(kPagePicture); }

    void OnSysCommand(int command);
    void OnHotKey(int id);
    void OnDisplayChange();
    // The close sequence: every way out of the player comes here.
    void OnClose();

    // The language switch's step for the map and the G-sensor panel: the map page of the new
    // language (the map kind and the track kept), the panel's axis titles.
    void ApplyLanguageToMap();
    CGsensorChartDlg* GSensorPanel() const { return m_gsensorPanel.get(); }

    // The page of the table (null until its window exists) and the recording-list page.
    CMainPage* Page(int index) const;
    CMainPage* FileListPage() const { return m_fileListPage; }
    bool HotKeysRegistered() const;
    bool IsFullScreen() const { return m_fullScreen; }
    bool RestartRequested() const { return m_restartRequested; }

    // Runs once the window has closed, for the application to leave its event loop.
    void SetClosedHandler(std::function<void()> handler) { m_closedHandler = std::move(handler); }
    // The language switch's Qt texts step (SelectQtTexts): whoever holds Qt's translations.
    void SetLanguageHandler(std::function<void()> handler) {
        m_languageHandler = std::move(handler);
    }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // The window manager's resize, maximise and full screen: the pages follow the window.
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnInitDialog();
    void OnMove();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnVideoSize(WPARAM wParam);
    void PlaceTabButtons(int count);
    void CreateMissingPages(bool withPicturePage, const QSize& pageSize);
    void LayoutPages();
    void FitPageAreaToWindow();
    void StopPlayWindows();
    void CentreOnScreen();
    bool PlayerInFullScreen() const;
    bool TimePlayActive() const;
    bool AnyWindowPlaying() const;
    void ShowAboutBox();
    QRect VideoAreaOnScreen() const;

    QIcon m_icon;
    QWidget* m_tabRow = nullptr;                          // group 1050
    QWidget* m_pageArea = nullptr;                        // static 1000
    std::array<CSkinButton*, kPageCount> m_tabButtons{};  // in page-table order
    QAction* m_aboutAction = nullptr;                     // the context menu's About entry
    std::array<CMainPage*, kPageCount> m_pages{};
    CMainPage* m_fileListPage = nullptr;
    std::unique_ptr<CMainKeyFilter> m_keys;
    std::unique_ptr<CVideoPasswordDlg> m_passwordPrompt;  // no parent: a window of its own
    std::unique_ptr<CMapDlg> m_mapDlg;                    // no parent, hidden until shown
    std::unique_ptr<CGsensorChartDlg> m_gsensorPanel;     // no parent, made on first use
    bool m_playerPageShown = false;
    bool m_fullScreen = false;
    QRect m_savedGeometry;        // the normal window's place while in full screen
    QRect m_savedPageArea;        // and its page area's, which full screen spreads over the screen
    QSize m_sizeAfterFullScreen;  // a video size reported in full screen, applied on leaving
    // The room right of and below the page area that the window's own layout leaves; a window
    // resized by the window manager keeps it.
    QSize m_areaMargin{6, 32};
    bool m_restartRequested = false;
    bool m_closed = false;
    std::function<void()> m_closedHandler;
    std::function<void()> m_languageHandler;

    RecorderDriveList m_drives;
    struct VideoSize {
        int width = 0;
        int height = 0;
    };
    std::array<VideoSize, kVideoSizeSlots> m_videoSizes{};
};
