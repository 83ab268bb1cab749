// The real player on one recorder disk, played by time from the search page, with the helpers
// the journeys of play by time read the panes and click the slider with.
#pragma once

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

namespace player_test {

// Counter recordings of `seconds` on one time line, channel c (1-based) over the spans
// `spans(c)` gives in seconds from its start; frame numbers count 25 a second from there.
template <typename Spans>
void WriteSpanDisk(const std::string& root, int channels, int seconds, Spans spans) {
    const std::uint32_t t0 = RecorderNow() - static_cast<std::uint32_t>(seconds) - 10;
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = channels;
    for (int c = 1; c <= channels; ++c)
        for (const auto& [from, to] : spans(c))
            spec.recordings.push_back(CounterRecording(
                static_cast<std::uint32_t>(c - 1), static_cast<std::uint8_t>(c),
                t0 + static_cast<std::uint32_t>(from), to - from, from * kJourneyFps, 176, 144));
    fixtures::WriteRecorderDisk(root, spec);
}

// The player on one disk, the search page's Play by time pressed, with the helpers the
// journeys read the panes and click the slider with.
class TimePlaySession {
  public:
    TimePlaySession(PlayerFolder& folder, const std::string& disk, const char* name)
        : log_(folder.File("prompts.log")),
          player_(folder, InstanceName(name), 1080,
                  {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk),
                   "KORVANE_PROMPT_LOG=" + log_, "SDL_AUDIODRIVER=dummy"}) {}

    bool PlayByTime() {
        return Search() &&
               ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime));
    }
    // The search page's Search over its default range, once the player's window has come.
    bool Search() {
        const std::optional<xcb_window_t> found = player_.WaitForWindow(x_);
        if (!found) return false;
        window_ = *found;
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        if (!WaitUntil([&] { return screen_.LitPixels(window_, list) > 1000; }, kLoadedPatienceMs))
            return false;
        const QImage emptyList = screen_.Grab(window_, list);
        if (!ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch))) return false;
        if (!WaitUntil(
                [&] { return DifferentPixels(screen_.Grab(window_, list), emptyList) > 1000; },
                kLoadedPatienceMs))
            return false;
        return true;
    }
    // Play by time again over the search's results.
    bool PlayAgain() {
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        return ClickAndRest(window_, TabCentre(0)) &&
               WaitUntil([&] { return screen_.LitPixels(window_, list) > 1000; },
                         kLoadedPatienceMs) &&
               ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime));
    }

    QRect Control(int id) { return ControlIn(screen_.Geometry(window_).size(), id); }
    std::vector<int> Panes() {
        return ReadPaneCounters(screen_.Grab(window_, Control(kIdVideoArea).adjusted(4, 4, -4, -4)),
                                2);
    }
    // A click at `fraction` of the slider's width.
    bool ClickSlider(double fraction) {
        const QRect slider = Control(kIdProgressSlider);
        return ClickAndRest(window_,
                            QPoint(slider.left() + static_cast<int>(slider.width() * fraction),
                                   slider.center().y()));
    }
    // Waits until the panes read as `wanted` says; false (with the last reading in `seen`)
    // after `ms`.
    template <typename Wanted>
    bool PanesUntil(Wanted wanted, int ms, std::vector<int>* seen) {
        return WaitUntil(
            [&] {
                *seen = Panes();
                return wanted(*seen);
            },
            ms);
    }
    // A double click on the search list's first row (the newest recording): play by time
    // from its start.
    bool PlayFirstRow() {
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        return ClickAndRest(window_, TabCentre(0)) &&
               WaitUntil([&] { return screen_.LitPixels(window_, list) > 1000; },
                         kLoadedPatienceMs) &&
               ClickAndRest(window_, QPoint(list.left() + 200, list.top() + 32), 2);
    }
    void Save(const QString& name) { screen_.Save(window_, name); }

    void Close() {
        const qint64 took = CloseAndTime(x_, player_, window_, kLoadedPatienceMs);
        ASSERT_GE(took, 0) << "the window goes";
        ASSERT_TRUE(player_.WaitForExit(kLoadedPatienceMs));
        EXPECT_FALSE(player_.Crashed());
        EXPECT_TRUE(LogLines(log_).isEmpty()) << LogLines(log_).join('\n').toStdString();
    }

  private:
    QString log_;
    XServer x_;
    Screen screen_;
    PlayerProcess player_;
    xcb_window_t window_ = 0;
};

}  // namespace player_test
