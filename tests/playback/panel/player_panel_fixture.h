// Widget tests of the player panel inside a real main dialog, with real workers playing a
// fixture recording in pane 0: the open dialog and the message boxes are answered by the
// prompt layer, the speed thread's hold is short, and every pane is stopped at the end.
#pragma once

#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <memory>
#include <vector>

#include "app/main_dlg.h"
#include "platform/user_prompts.h"
#include "playback/context/play_channel.h"
#include "playback/panel/panel_layout.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/player_page.h"
#include "playback/speed/speed_control.h"
#include "shell/controls/icon_button.h"
#include "shell/controls/skin_slider.h"
#include "tests/app/main_dlg_fixture.h"
#include "tests/playback/workers/play_stage.h"

// How long a step may take on a loaded machine; a passing step returns as soon as it is done.
constexpr int kStepPatienceMs = 60000;
constexpr int kTestSpeedHoldMs = 50;

class PlayerPanelTest : public MainDlgTest {
  protected:
    void SetUp() override {
        MainDlgTest::SetUp();
        SetSpeedHoldMs(kTestSpeedHoldMs);
        platform::SetPromptResponder([this](const platform::PromptRequest& request) {
            platform::PromptReply reply;
            if (request.kind == platform::PromptKind::OpenFile) {
                reply.path = QString::fromStdString(openPath_);
                return reply;
            }
            messages_.push_back(request.text);
            reply.answer = request.buttons == platform::PromptButtons::YesNo ? platform::kAnswerNo
                                                                             : platform::kAnswerOk;
            return reply;
        });
        dlg_ = std::make_unique<CMainDlg>();
        dlg_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
        Activate(dlg_.get());
    }
    void TearDown() override {
        if (CPlayBackDlg* panel = ThePlayerPanel()) panel->StopWindows(CPlayBackDlg::kAllWindows);
        EXPECT_TRUE(EndSpeedThread());
        dlg_.reset();
        platform::SetPromptResponder(nullptr);
        SetSpeedHoldMs(2000);
        MainDlgTest::TearDown();
    }

    // Gives the window the focus and waits until it has it.
    static void Activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor(
            [window] { return QGuiApplication::focusWindow() == window->windowHandle(); },
            kStepPatienceMs));
    }
    static CPlayBackDlg* Panel() { return ThePlayerPanel(); }
    static PlayChannel& Pane0() { return *g_playChannels[0]; }
    static QString SpeedLabel() { return Panel()->SpeedLabel()->text(); }

    // The player page, with the recording opened through the open button and playing in
    // pane 0 past `fromMs`.
    void OpenAndPlay(const RecordingEntry& recording, std::uint32_t fromMs = 1000) {
        dlg_->OnTabPlayback();
        ASSERT_NE(Panel(), nullptr);
        openPath_ = recording.path;
        QTest::mouseClick(Panel()->Button(kIdOpen), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([fromMs] { return playtest::ShownFrom(Pane0(), fromMs); },
                                    kStepPatienceMs))
            << "pane 0 plays";
        Activate(dlg_.get());
    }

    // The speed label once the speed thread has finished its pass and takes commands again
    // (the pass's apply was posted before the pass ended, so it has run by then).
    static QString SettledSpeedLabel() {
        if (!QTest::qWaitFor([] { return g_speedReady.load() && !SpeedCommandQueued(); },
                             kStepPatienceMs))
            return QStringLiteral("(speed thread still holding)");
        QCoreApplication::processEvents();
        return SpeedLabel();
    }

    std::unique_ptr<CMainDlg> dlg_;
    std::string openPath_;
    std::vector<QString> messages_;
};
