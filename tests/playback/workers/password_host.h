// The main dialog as the workers reach it, for tests: a window that serves the password
// prompt request with a real CVideoPasswordDlg and counts the picture-size reports.
#pragma once

#include <QWidget>
#include <vector>

#include "platform/window_messages.h"
#include "shell/dialogs/video_password_dlg.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/idle_main_host.h"
#include "shell/private_messages.h"

namespace playtest {

class TestMainHost : public IdleMainHost {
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
    }
    ~TestMainHost() override { platform::RemoveMessageHandler(&window_); }

    void ShowPasswordPrompt() override {
        if (prompt.ShowPrompt(GetScreenRect())) ++promptsShown;
    }

    CVideoPasswordDlg prompt;
    int promptRequests = 0;
    int promptsShown = 0;
    std::vector<VideoSizeRecord> sizes;

  private:
};

}  // namespace playtest
