// The position slider journeys' fixture: the real korvane-player on a disk of one 180-s
// recording, and the 180-s and 60-s files to open, whose pictures carry their number and a
// caption.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/recording_builder.h"

namespace player_test {

class PositionSliderJourney : public ::testing::Test {
  protected:
    static constexpr int kWidth = 176, kHeight = 144;
    static constexpr int kLongSeconds = 180;  // dragged over: the thumb moves 4 pixels a second
    static constexpr int kShortSeconds = 60;  // played to its end at x 16

    // Where the thumb stands on the slider: the middle of the columns its bright face covers in
    // a row above the groove (the strips show the panel's background there); -1 when not found.
    static double ThumbCentre(const QImage& bar) {
        int first = -1, last = -1;
        for (int x = 0; x < bar.width(); ++x) {
            if (qGray(bar.pixel(x, 2)) <= 120) continue;
            if (first < 0) first = x;
            last = x;
        }
        return first < 0 ? -1.0 : (first + last + 1) / 2.0;
    }

    static std::string Text(const std::vector<double>& places) {
        std::string text;
        for (double p : places) text += std::to_string(static_cast<int>(p)) + " ";
        return text;
    }

    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(1));
        const std::uint32_t t0 = RecorderNow() - kLongSeconds - 10;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = 1;
        fixtures::DiskRecording r = CounterRecording(0, 1, t0, kLongSeconds, 0, kWidth, kHeight);
        AddCaption(&r.spec, 1);
        spec.recordings.push_back(r);
        fixtures::WriteRecorderDisk(disk_.path(), spec);
        for (auto [file, seconds] : {std::pair{&long_, kLongSeconds}, {&short_, kShortSeconds}}) {
            fixtures::RecordingSpec one =
                CounterRecording(0, 1, t0, seconds, 0, kWidth, kHeight).spec;
            AddCaption(&one, 1);
            *file = out_.File("J1_" + std::to_string(seconds) + ".qbv");
            ASSERT_TRUE(fixtures::WriteRecording(*file, one));
        }
    }

    // The player started on the disk, its window shown with the search page's list.
    void Start(const char* name) {
        player_.emplace(folder_, InstanceName(name), 1080,
                        PromptEnvironment(Script(), folder_.File("prompts.log"))
                            << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path())
                            << "SDL_AUDIODRIVER=dummy");
        const std::optional<xcb_window_t> found = player_->WaitForWindow(x_);
        ASSERT_TRUE(found.has_value());
        window_ = *found;
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        ASSERT_TRUE(
            WaitUntil([&] { return screen_.LitPixels(window_, list) > 1000; }, kLoadedPatienceMs));
    }
    void Close() {
        ASSERT_GE(CloseAndTime(x_, *player_, window_, kLoadedPatienceMs), 0) << "the window goes";
        ASSERT_TRUE(player_->WaitForExit(kLoadedPatienceMs));
        EXPECT_FALSE(player_->Crashed());
    }

    QString Script() const { return folder_.File("answers.txt"); }
    QRect Control(int id) { return ControlIn(screen_.Geometry(window_).size(), id); }
    bool ClickControl(int id) { return ClickAndRest(window_, Control(id).center()); }
    QImage Shown(int id) { return screen_.Grab(window_, Control(id)); }
    QImage Video() { return screen_.Grab(window_, Control(kIdVideoArea).adjusted(4, 4, -4, -4)); }
    double Thumb() { return ThumbCentre(Shown(kIdProgressSlider)); }

    // From the search page: the file played through the player page's open button, showing
    // its pictures alone.
    bool OpenFile(const std::string& path) {
        return ShowPage(screen_, window_, kPagePlayer, kLoadedPatienceMs) && RestPointer(window_) &&
               AppendAnswer(Script(), "path " + QString::fromStdString(path)) &&
               ClickControl(kIdOpen);
    }
    // The file opened, then paused once its pictures show in a window of steady size, until
    // its picture stands; `pauseLook` is the play button's face while it plays.
    bool OpenPaused(const std::string& path, QImage* pauseLook) {
        QRect placed;
        if (!OpenFile(path) ||
            !WaitUntil([&] { return ReadCounter(Video()) >= 0; }, kLoadedPatienceMs) ||
            !WaitForSteadyGeometry(screen_, window_, placed, kLoadedPatienceMs, 100))
            return false;
        *pauseLook = Shown(kIdPlay);
        return ClickControl(kIdPause) &&
               WaitUntil([&] { return DifferentPixels(Shown(kIdPlay), *pauseLook) > 0; },
                         kLoadedPatienceMs) &&
               WaitForStill(screen_, window_, VideoIn(screen_.Size(window_)), kLoadedPatienceMs);
    }
    // Play by time over the search's default range.
    bool PlayByTime() {
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        const QImage emptyList = screen_.Grab(window_, list);
        return ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)) &&
               WaitUntil(
                   [&] { return DifferentPixels(screen_.Grab(window_, list), emptyList) > 1000; },
                   kLoadedPatienceMs) &&
               ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime));
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_, out_;
    std::string long_, short_;
    XServer x_;
    Screen screen_;
    std::optional<PlayerProcess> player_;
    xcb_window_t window_ = 0;
};

}  // namespace player_test
