// ctest: realtime
// Play by file, in the real korvane-player, of a recording whose file has a stretch the disk
// answers with EIO (the fault disk): the pane goes on from the first key frame after the
// stretch within a few seconds of reaching it and plays to the end; the user is told once,
// with the recording and the system's reason. A stretch that lasts to the file's end ends the
// play there, and that is told once too. Fast play of a recording cut short reaches its last
// whole picture, as normal play does.
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/app/read_fault_disk.h"

using namespace player_test;

namespace {

constexpr int kPatience = 20000;
constexpr int kSeconds = kStretchRecordingSeconds;
constexpr int kLastFrame = kSeconds * kJourneyFps - 1;
constexpr qint64 kSkipWithinMs = 5000;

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
PlayOutcome PlayByFile(const std::string& root, const char* name,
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
    EXPECT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list()) > 1000; }, kPatience));
    const int emptyLines = lines();
    EXPECT_TRUE(ClickAndRest(window, control(CSearchDlg::kIdSearch).center()));
    EXPECT_TRUE(WaitUntil([&] { return lines() == emptyLines + 1; }, kPatience));
    EXPECT_TRUE(ClickAndRest(window, list().topLeft() + QPoint(200, 32)));
    EXPECT_TRUE(ClickAndRest(window, control(CSearchDlg::kIdPlayByFile).center()));
    EXPECT_TRUE(WaitUntil([&] { return counter() >= 0; }, kPatience)) << "the recording plays";
    if (playing) playing(window);
    QElapsedTimer sinceBefore, still, total;
    still.start();
    total.start();
    while (total.elapsed() < 4 * kPatience) {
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
        if (outcome.last == kLastFrame) break;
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
            CounterRecording(0, 1, RecorderNow() - 3600, kSeconds, 0, 176, 144));
        fixtures::WriteRecorderDisk(disk_.Source(), spec);
        if (!disk_.Mount()) GTEST_SKIP() << disk_.Why();
    }
    ReadFaultDisk disk_;
};

TEST_F(ReadFaultPlayJourney, AnUnreadableStretchIsSkippedAndToldOnce) {
    ASSERT_TRUE(disk_.BadVideoFrames("zeb00000.qbv", kBadFrom, kGoesOnAt));
    const PlayOutcome outcome = PlayByFile(disk_.Root(), "read-fault-skip");
    EXPECT_GE(outcome.lastBefore, kBadFrom - 10);
    EXPECT_GE(outcome.firstAfter, kGoesOnAt) << "nothing from inside the stretch is shown";
    EXPECT_LT(outcome.firstAfter, kGoesOnAt + 2 * kJourneyFps) << "from the key frame after it";
    EXPECT_GE(outcome.skipMs, 0);
    EXPECT_LT(outcome.skipMs, kSkipWithinMs);
    EXPECT_GE(outcome.last, kLastFrame - 5) << "played on to the end";
    ASSERT_EQ(outcome.prompts.size(), 1) << outcome.prompts.join('\n').toStdString();
    EXPECT_TRUE(outcome.prompts[0].contains(QString::fromStdString(disk_.OnDisk("zeb00000.qbv"))));
    EXPECT_TRUE(outcome.prompts[0].contains("Input/output error"));
}

TEST_F(ReadFaultPlayJourney, NothingReadableAfterTheStretchEndsThePlayAndIsToldOnce) {
    ASSERT_TRUE(disk_.BadVideoFrames("zeb00000.qbv", kBadFrom, kLastFrame + 1));
    const PlayOutcome outcome = PlayByFile(disk_.Root(), "read-fault-end");
    EXPECT_GE(outcome.lastBefore, kBadFrom - 10);
    EXPECT_LT(outcome.last, kBadFrom) << "nothing after the stretch";
    ASSERT_EQ(outcome.prompts.size(), 1) << outcome.prompts.join('\n').toStdString();
    EXPECT_TRUE(outcome.prompts[0].contains(QString::fromStdString(disk_.OnDisk("zeb00000.qbv"))));
    EXPECT_TRUE(outcome.prompts[0].contains("Input/output error"));
}

TEST(CutShortFastPlayJourney, FastPlayReachesTheLastWholePicture) {
    fixtures::TempFolder disk;
    fixtures::RecorderDiskSpec spec;
    spec.recordings.push_back(CounterRecording(0, 1, RecorderNow() - 3600, kSeconds, 0, 176, 144));
    fixtures::WriteRecorderDisk(disk.path(), spec);
    std::string file;
    for (const auto& e : std::filesystem::recursive_directory_iterator(disk.path()))
        if (e.path().filename() == "zeb00000.qbv") file = e.path().string();
    ASSERT_FALSE(file.empty());
    const std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(file);
    const fixtures::StoredRecording stored = fixtures::ReadStoredRecording(bytes);
    // Cut inside video frame 270: key frames 275 and later lie past the cut; a skip from key
    // frame 250 towards them would end the play short of frame 269.
    std::size_t n = 0;
    for (int video = -1; n < stored.frames.size(); ++n)
        if (!stored.frames[n].audio && ++video == 270) break;
    ASSERT_LT(n, stored.frames.size());
    const std::int64_t cut = stored.Inside(n);
    ASSERT_TRUE(fixtures::WriteCutCopy(file, bytes, cut));
    const int lastWhole = static_cast<int>(stored.WholeBefore(cut).video) - 1;
    ASSERT_GE(lastWhole, 265);
    const PlayOutcome outcome = PlayByFile(disk.path(), "cut-short-fast", [](xcb_window_t window) {
        Screen screen;
        const QRect label = ControlIn(screen.Size(window), kIdSpeedLabel);
        const QImage x1 = screen.Grab(window, label);
        Keys({"Right"});  // x 16
        EXPECT_TRUE(WaitUntil([&] { return DifferentPixels(screen.Grab(window, label), x1) > 0; },
                              kPatience));
        screen.Save(window, "cut-short-fast-x16");
    });
    EXPECT_EQ(outcome.last, lastWhole) << "the last whole picture";
    EXPECT_TRUE(outcome.prompts.isEmpty()) << outcome.prompts.join('\n').toStdString();
}

}  // namespace
