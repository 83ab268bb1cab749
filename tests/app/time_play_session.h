// The real player on one recorder disk, played by time from the search page, with the helpers
// the journeys of play by time read the panes and click the slider with.
#pragma once

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "browse/localdir/local_dir_dlg.h"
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
    // The prompt layer answers from the folder's "answers.txt".
    TimePlaySession(PlayerFolder& folder, const std::string& disk, const char* name)
        : log_(folder.File("prompts.log")),
          script_(folder.File("answers.txt")),
          player_(folder, InstanceName(name), 1080,
                  {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk),
                   "KORVANE_PROMPT_LOG=" + log_, "KORVANE_PROMPT_SCRIPT=" + script_,
                   "SDL_AUDIODRIVER=dummy"}) {}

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
    // After a search: the first row played by file, then nine panes, the last one selected,
    // and Play plays the row there. 0, or the step that failed.
    int PlayFirstRowByFileInLastPane() {
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        const QRect area = Control(kIdVideoArea).adjusted(4, 4, -4, -4);
        if (!ClickAndRest(window_, QPoint(list.left() + 200, list.top() + 32)) ||
            !ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByFile)))
            return 1;
        if (!WaitUntil([&] { return PanesOf(1)[0] >= 0; }, kLoadedPatienceMs)) return 2;
        if (!ClickAndRest(window_, Control(kIdWindowCount).center()) ||
            !KeysToPopup(x_, player_.Pid(), {"Down", "Down", "Return"}, kLoadedPatienceMs))
            return 3;
        const QRect video = Control(kIdVideoArea);
        if (!ClickAndRest(window_,
                          area.topLeft() + QPoint(area.width() * 5 / 6, area.height() * 5 / 6)) ||
            !WaitUntil([&] { return FramedPane(screen_.Grab(window_, video), 3) == 8; },
                       kLoadedPatienceMs))
            return 4;
        return ClickAndRest(window_, Control(kIdPlay).center()) ? 0 : 5;
    }
    // The frame numbers of a grid of side x side panes.
    std::vector<int> PanesOf(int side) {
        return ReadPaneCounters(screen_.Grab(window_, Control(kIdVideoArea).adjusted(4, 4, -4, -4)),
                                side);
    }
    // What pane n of a grid of side x side panes shows, inside its frame.
    QImage PaneImage(int pane, int side) {
        const QRect area = Control(kIdVideoArea).adjusted(4, 4, -4, -4);
        const QRect cell(area.left() + (pane % side) * area.width() / side + 3,
                         area.top() + (pane / side) * area.height() / side + 3,
                         area.width() / side - 6, area.height() / side - 6);
        return screen_.Grab(window_, cell);
    }
    void Save(const QString& name) { screen_.Save(window_, name); }
    xcb_window_t Window() const { return window_; }
    Screen& ScreenOf() { return screen_; }
    XServer& X() { return x_; }
    PlayerProcess& Player() { return player_; }
    QStringList Prompts() const { return LogLines(log_); }

    // The local-folder page: Browse to `folder` (the folder dialog answered), Search, and a
    // double click on the first row: play by time from its start.
    bool PlayFolderRow(const std::string& folder) {
        const QRect list = LocalDirControl(CLocalDirDlg::kIdList);
        const int prompts = static_cast<int>(LogLines(log_).size());
        if (!AppendAnswer(script_, "path " + QString::fromStdString(folder)) ||
            !ClickAndRest(window_, TabCentre(kPageLocalDir)) ||
            !ClickAndRest(window_, LocalDirControl(CLocalDirDlg::kIdBrowse).center()) ||
            !WaitUntil([&] { return LogLines(log_).size() > prompts; }, kLoadedPatienceMs))
            return false;
        const QImage empty = screen_.Grab(window_, list);
        return ClickAndRest(window_, LocalDirControl(CLocalDirDlg::kIdSearch).center()) &&
               WaitUntil([&] { return DifferentPixels(screen_.Grab(window_, list), empty) > 200; },
                         kLoadedPatienceMs) &&
               ClickAndRest(window_, QPoint(list.left() + 200, list.top() + 32), 2);
    }
    // Where the local-folder page lays its control out in the window as it is now.
    QRect LocalDirControl(int id) {
        const QRect area = PageArea(screen_.Size(window_));
        CLocalDirDlg page(nullptr, nullptr);
        page.setGeometry(QRect(QPoint(0, 0), area.size()));
        page.LayoutControls();
        auto* control = page.findChild<QWidget*>(QString::number(id));
        if (!control) return {};
        return QRect(control->mapTo(&page, QPoint(0, 0)), control->size())
            .translated(area.topLeft());
    }

    // `prompts`: the prompts the journey answered (a folder dialog).
    void Close(int prompts = 0) {
        const qint64 took = CloseAndTime(x_, player_, window_, kLoadedPatienceMs);
        ASSERT_GE(took, 0) << "the window goes";
        ASSERT_TRUE(player_.WaitForExit(kLoadedPatienceMs));
        EXPECT_FALSE(player_.Crashed());
        EXPECT_EQ(LogLines(log_).size(), prompts) << LogLines(log_).join('\n').toStdString();
    }

  private:
    QString log_, script_;
    XServer x_;
    Screen screen_;
    PlayerProcess player_;
    xcb_window_t window_ = 0;
};

}  // namespace player_test
