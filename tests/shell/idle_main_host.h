// A main dialog for tests of lower code: a window of its own for messages, g_mainDlg set while
// it lives, and every other operation doing nothing. Tests override what they watch.
#pragma once

#include <QWidget>

#include "shell/main_host.h"

class IdleMainHost : public CMainDlgHost {
  public:
    IdleMainHost() { g_mainDlg = this; }
    ~IdleMainHost() override { g_mainDlg = nullptr; }

    HWND Window() override { return &window_; }
    void ShowPage(int) override {}
    void SetTabButtonPressed(int, bool) override {}
    QRect GetScreenRect() const override { return window_.geometry(); }
    void DetectRecorderDrives() override {}
    void SetRecorderDrives(std::vector<RecorderDrive>) override {}
    std::vector<RecorderDrive> RecorderDrives() const override { return {}; }
    QString GetDriveListText() const override { return {}; }
    std::vector<LogicalDrive> GetLogicalDrives() const override { return {}; }
    bool FileExists(const QString&) const override { return false; }
    void SetFullScreen(bool) override {}
    void ShowTabButtons(bool) override {}
    void LayoutForScreen(int) override {}
    void ResizeToVideo(int, int) override {}
    void ShowMapPanel(const QString&, const MapPosition&) override {}
    void UpdateMapPanel(const QString&, const MapPosition&) override {}
    void ResetGSensorPanel() override {}
    void AddGSensorSample(const char*, const char*, const char*, std::uint32_t,
                          std::uint32_t) override {}
    CMapDlg* MapWindow() override { return nullptr; }
    void ShowGSensorPanel() override {}
    void ShowPasswordPrompt() override {}
    void RestartPlayer() override {}
    void ClearVideoSizeTable() override {}

  protected:
    QWidget window_;
};

// The same with the real recorder drive list, over the real volumes and the named folders.
class DriveListHost : public IdleMainHost {
  public:
    void DetectRecorderDrives() override { drives_.Rebuild(); }
    void SetRecorderDrives(std::vector<RecorderDrive> d) override { drives_.Replace(std::move(d)); }
    std::vector<RecorderDrive> RecorderDrives() const override { return drives_.Snapshot(); }

  private:
    RecorderDriveList drives_;
};
