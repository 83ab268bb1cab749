// The player journeys' fixture: the real korvane-player process with a 20-s fixture recording
// that the open button's file dialog gets from the answer script, the window driven by clicks
// through xdotool at the places the panel's layout gives and watched through the X server.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "playback/panel/panel_layout.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/playback/workers/play_stage.h"

namespace player_test {

class PlayerJourney : public ::testing::Test {
  protected:
    // How long a step of the journey may take on a loaded machine; a passing step returns as
    // soon as it is done.
    static constexpr int kPatience = 20000;

    // The player up with its window on the player page, an empty grid shown.
    void Start(const char* name) {
        ASSERT_TRUE(folder_.Ready());
        folder_.AddButtonImages();
        playtest::RecordingShape shape;
        shape.seconds = 20;
        shape.gps = false;
        recording_ = playtest::MakeRecording(std::string(name) + "_rec.qbv", shape);
        script_ = folder_.File("answers.txt");
        log_ = folder_.File("prompts.log");
        ASSERT_TRUE(AppendAnswer(script_, "path " + QString::fromStdString(recording_.path)));
        player_.emplace(folder_, InstanceName(name), 1080, PromptEnvironment(script_, log_));
        const std::optional<xcb_window_t> found = player_->WaitForWindow(x_);
        ASSERT_TRUE(found.has_value());
        window_ = *found;
        normal_ = screen_.Geometry(window_);
        ASSERT_EQ(normal_.size(), QSize(760, 738));
        ASSERT_TRUE(WaitForTabRow(screen_, window_, kPatience));
        video_ = VideoIn(normal_.size());
        const QRect quarter0(video_.left() + 8, video_.top() + 8, video_.width() / 2 - 16,
                             video_.height() / 2 - 16);
        ASSERT_TRUE(ClickAt(window_, TabCentre(kPagePlayer)));
        ASSERT_FALSE(screen_.Grab(window_, video_).isNull());
        ASSERT_TRUE(WaitUntil([&] { return screen_.LitPixels(window_, quarter0) == 0; }, kPatience))
            << "the player page shows an empty grid";
    }

    // Open: the file dialog takes the script's answer and the recording plays in pane 0; the
    // window grows to the picture size the worker reported and is then centred.
    void Open() {
        Click(kIdOpen);
        ASSERT_TRUE(WaitUntil([&] { return LogLines(log_).size() == 1; }, kPatience));
        EXPECT_TRUE(LogLines(log_)[0].startsWith("open\t"));
        EXPECT_TRUE(LogLines(log_)[0].endsWith("path " + QString::fromStdString(recording_.path)));
        const bool shown = WaitUntil(
            [&] {
                const QSize now = screen_.Size(window_);
                return now != normal_.size() && screen_.LitPixels(window_, VideoIn(now)) > 1000;
            },
            kPatience);
        ASSERT_TRUE(shown) << "pictures are shown";
        // The place counts once it holds still.
        ASSERT_TRUE(WaitForSteadyGeometry(screen_, window_, grown_, kPatience));
        video_ = VideoIn(grown_.size());
    }

    // Clicks at a control's centre in the window as it is now.
    void Click(int controlId) {
        ASSERT_TRUE(ClickAt(window_, ControlIn(screen_.Size(window_), controlId).center()));
    }

    // Full screen changes the window's flags, which makes Qt give it a new X window.
    xcb_window_t Current() {
        const std::vector<xcb_window_t> windows = x_.WindowsOf(player_->Pid());
        if (!windows.empty()) window_ = windows.front();
        return window_;
    }

    // The close box: the window goes once every pane has stopped; the process then ends, with
    // its settings on disk and nothing told beyond the `prompts` dialogs answered. The ms from
    // the close to the window gone, -1 when it stayed.
    qint64 CloseAndExpectSettings(int prompts) {
        QElapsedTimer closing;
        closing.start();
        x_.Close(Current());
        const bool gone =
            WaitUntil([&] { return x_.WindowsOf(player_->Pid()).empty(); }, kPatience);
        const qint64 took = closing.elapsed();
        EXPECT_TRUE(gone) << "the window goes";
        EXPECT_TRUE(player_->WaitForExit(kPatience));
        EXPECT_FALSE(player_->Crashed());
        EXPECT_TRUE(QFileInfo(folder_.File("Vevavuviz.dat")).size() > 0);
        EXPECT_EQ(LogLines(log_).size(), prompts) << "no message box came up";
        return gone ? took : -1;
    }

    PlayerFolder folder_;
    RecordingEntry recording_;
    QString script_, log_;
    XServer x_;
    Screen screen_;
    std::optional<PlayerProcess> player_;
    xcb_window_t window_ = 0;
    QRect normal_, grown_, video_;
};

}  // namespace player_test
