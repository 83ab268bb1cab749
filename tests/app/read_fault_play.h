// The play-by-file journeys of a recording with an unreadable stretch (the fault disk):
// the real korvane-player plays the one recording of a disk by file from the search page,
// and its pane is watched until nothing changes on it after the stretch or the end.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <string>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/app/read_fault_disk.h"

namespace player_test {

// How long a step of a read-fault play may take on a loaded machine.
constexpr int kReadFaultPatienceMs = 20000;
constexpr int kStretchLastFrame = kStretchRecordingSeconds * kJourneyFps - 1;

struct PlayOutcome {
    int lastBefore = -1;  // the last picture seen before the stretch
    int firstAfter = -1;  // the first one seen after it
    qint64 skipMs = -1;   // from the last picture before the stretch to the first after
    int last = -1;        // the last picture seen
    QStringList prompts;  // everything told
};

// Plays the recording of a one-row disk at `root` by file and watches its pane until
// nothing has changed on it for 3 s after the stretch (or the end). `playing` is run once the
// first picture is there, with the window.
inline PlayOutcome PlayByFile(const std::string& root, const char* name,
                              const std::function<void(xcb_window_t)>& playing = {}) {
    PlayOutcome outcome;
    PlayerFolder folder;
    EXPECT_TRUE(folder.Ready());
    folder.AddButtonImages();
    const QString log = folder.File("prompts.log");
    XServer x;
    Screen screen;
    PlayerProcess player(folder, InstanceName(name), 1080,
                         PromptEnvironment(folder.File("answers.txt"), log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(root)
                             << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    EXPECT_TRUE(found.has_value());
    if (!found) return outcome;
    const xcb_window_t window = *found;
    auto control = [&](int id) { return PageControlIn<CSearchDlg>(screen.Size(window), id); };
    auto list = [&] { return control(CSearchDlg::kIdList); };
    auto lines = [&] { return TextLines(screen.Grab(window), list().adjusted(2, 2, -2, -2)); };
    auto counter = [&] { return ReadCounter(screen.Grab(window, VideoIn(screen.Size(window)))); };
    EXPECT_TRUE(
        WaitUntil([&] { return screen.LitPixels(window, list()) > 1000; }, kReadFaultPatienceMs));
    const int emptyLines = lines();
    EXPECT_TRUE(ClickAndRest(window, control(CSearchDlg::kIdSearch).center()));
    EXPECT_TRUE(WaitUntil([&] { return lines() == emptyLines + 1; }, kReadFaultPatienceMs));
    EXPECT_TRUE(ClickAndRest(window, list().topLeft() + QPoint(200, 32)));
    EXPECT_TRUE(ClickAndRest(window, control(CSearchDlg::kIdPlayByFile).center()));
    EXPECT_TRUE(WaitUntil([&] { return counter() >= 0; }, kReadFaultPatienceMs))
        << "the recording plays";
    if (playing) playing(window);
    QElapsedTimer sinceBefore, still, total;
    still.start();
    total.start();
    while (total.elapsed() < 4 * kReadFaultPatienceMs) {
        const int now = counter();
        if (now >= 0 && now < kBadFrom && now > outcome.lastBefore) {
            outcome.lastBefore = now;
            sinceBefore.start();
        }
        if (now >= kBadFrom && outcome.firstAfter < 0) {
            outcome.firstAfter = now;
            outcome.skipMs = sinceBefore.isValid() ? sinceBefore.elapsed() : -1;
            screen.Save(window, QString::fromLatin1(name) + "-after-stretch");
        }
        if (now > outcome.last) {
            outcome.last = now;
            still.restart();
        }
        if (outcome.last >= kBadFrom - 2 && still.elapsed() > 3000) break;
        if (outcome.last == kStretchLastFrame) break;
        QTest::qWait(20);
    }
    // The word of the play, and anything told after it, is in the log by now.
    WaitUntil([&] { return !LogLines(log).isEmpty(); }, 5000);
    QTest::qWait(1500);
    screen.Save(window, QString::fromLatin1(name) + "-told");
    outcome.prompts = LogLines(log);
    std::printf("%s: last before %d, first after %d (%lld ms), last %d; told:\n%s\n", name,
                outcome.lastBefore, outcome.firstAfter, static_cast<long long>(outcome.skipMs),
                outcome.last, outcome.prompts.join('\n').toUtf8().constData());
    return outcome;
}

class ReadFaultPlayJourney : public testing::Test {
  protected:
    void SetUp() override {
        fixtures::RecorderDiskSpec spec;
        spec.recordings.push_back(
            CounterRecording(0, 1, RecorderNow() - 3600, kStretchRecordingSeconds, 0, 176, 144));
        fixtures::WriteRecorderDisk(disk_.Source(), spec);
        if (!disk_.Mount()) GTEST_SKIP() << disk_.Why();
    }
    ReadFaultDisk disk_;
};

}  // namespace player_test
