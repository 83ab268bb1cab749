// The main dialog as the workers reach it, for tests: a window that serves the password
// prompt request with a real CVideoPasswordDlg and counts the picture-size reports.
#pragma once

#include <QWidget>
#include <vector>

#include "platform/window_messages.h"
#include "shell/dialogs/video_password_dlg.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/main_host.h"
#include "shell/private_messages.h"

namespace playtest {

class TestMainHost : public CMainDlgHost {
  public:
    TestMainHost() {
        window_.setGeometry(40, 40, 300, 200);
        platform::SetMessageHandler(&window_, [this](UINT message, WPARAM wParam, LPARAM) {
            if (message == WM_SHOW_PASSWORD_PROMPT) {
                ++promptRequests;
                ShowPasswordPrompt();
            } else if (message == WM_VIDEO_SIZE) {
                sizes.push_back(*reinterpret_cast<const VideoSizeRecord*>(wParam));
            }
            return LRESULT{0};
        });
        g_mainDlg = this;
    }
    ~TestMainHost() override {
        g_mainDlg = nullptr;
        platform::RemoveMessageHandler(&window_);
    }

    HWND Window() override { return &window_; }
    void ShowPasswordPrompt() override {
        if (prompt.ShowPrompt(GetScreenRect())) ++promptsShown;
    }
    QRect GetScreenRect() const override { return window_.geometry(); }

    void ShowPage(int) override {}
    void SetTabButtonPressed(int, bool) override {}
    void DetectRecorderDrives() override {}
    std::vector<RecorderDrive> RecorderDrives() const override { return {}; }
    QString GetDriveListText() const override { return {}; }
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
    void RestartPlayer() override {}
    void ClearVideoSizeTable() override {}

    CVideoPasswordDlg prompt;
    int promptRequests = 0;
    int promptsShown = 0;
    std::vector<VideoSizeRecord> sizes;

  private:
    QWidget window_;
};

}  // namespace playtest
