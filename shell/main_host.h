// What the pages, dialogs and workers below the player's top ask of the main dialog. The main
// dialog implements it; g_mainDlg points to the one main dialog while it exists. Calls run on
// the UI thread unless an operation says otherwise.
#pragma once

#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "shell/recorder_drives.h"

class CMapDlg;

// Page numbers of ShowPage and SetTabButtonPressed.
enum MainPageIndex {
    kPageSearch = 0,
    kPagePlayer = 1,
    kPageLog = 2,
    kPageLocalDir = 3,
    kPageEvent = 4,
    kPagePicture = 5,
    kPageCount = 6
};

constexpr int kVideoSizeSlots = 9;  // one per video window 0 to 8

// The position the player hands to the map: three 17-byte texts, the first unused.
struct MapPosition {
    char unused[17];
    char latitude[17];
    char longitude[17];
};

class CMainDlgHost {
  public:
    virtual ~CMainDlgHost() = default;

    // The main window, for messages.
    virtual HWND Window() = 0;

    virtual void ShowPage(int page) = 0;
    virtual void SetTabButtonPressed(int page, bool pressed) = 0;
    // The main window's rectangle in screen coordinates.
    virtual QRect GetScreenRect() const = 0;

    // Rebuilds the recorder drive list; any thread (the disks are probed outside the lock).
    virtual void DetectRecorderDrives() = 0;
    // Puts in the drives a probe found on a worker (the search, the drive watch): the list's
    // one owner takes every round.
    virtual void SetRecorderDrives(std::vector<RecorderDrive> drives) = 0;
    // A copy of the recorder drive list; any thread.
    virtual std::vector<RecorderDrive> RecorderDrives() const = 0;
    // Every drive of the PC, one "root<TAB>device" line each; keeps no state; any thread.
    virtual QString GetDriveListText() const = 0;
    // The same drives as records, which the drive watch compares: a root may hold a tab or a
    // line feed, so the text is never split again.
    virtual std::vector<LogicalDrive> GetLogicalDrives() const { return ListLogicalDrives(); }
    // True when the path names a file or a folder.
    virtual bool FileExists(const QString& path) const = 0;

    virtual void SetFullScreen(bool on) = 0;
    virtual void ShowTabButtons(bool show) = 0;
    virtual void LayoutForScreen(int flag) = 0;
    virtual void ResizeToVideo(int width, int height) = 0;

    virtual void ShowMapPanel(const QString& fileName, const MapPosition& position) = 0;
    virtual void UpdateMapPanel(const QString& fileName, const MapPosition& position) = 0;
    virtual void ResetGSensorPanel() = 0;
    // Texts of kGSensorTextSize bytes each ("x:0.52"); null texts do nothing.
    virtual void AddGSensorSample(const char* x, const char* y, const char* z,
                                  std::uint32_t baseCounter, std::uint32_t currentCounter) = 0;
    // The map window (null while there is none): the player loads its pages and hands it the
    // selected pane's track.
    virtual CMapDlg* MapWindow() = 0;
    // Shows the G-sensor panel at the main window's left edge, made on first use.
    virtual void ShowGSensorPanel() = 0;
    // Called on the video worker that needs the password.
    virtual void ShowPasswordPrompt() = 0;

    // The channel-mode restart: closes the player; once it has saved its settings and let go
    // of its instance name, the program is started again.
    virtual void RestartPlayer() = 0;

    // The video-size table the video-size reports grow the window by; the player's Open
    // command clears it.
    virtual void ClearVideoSizeTable() = 0;

    // The language switch's steps in the main window, run after g_language changed: Qt's own
    // texts (message box buttons, pickers), the map window's page for the language, the tab
    // captions and the title, and every page's RelabelTexts (the recording-list page's too).
    virtual void SelectQtTexts() {}
    virtual void LoadMapPageForLanguage() {}
    virtual void RelabelTabsAndTitle() {}
    virtual void RelabelPages() {}

    // The last picture size the video workers reported; they compare and write it.
    std::atomic<std::int32_t> m_lastVideoWidth{704};
    std::atomic<std::int32_t> m_lastVideoHeight{736};
};

extern CMainDlgHost* g_mainDlg;
