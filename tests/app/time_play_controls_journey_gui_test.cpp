// The player's controls over play by time in the real korvane-player, as a user meets them, on
// a disk of four channels with one three-minute recording each, whose pictures carry their
// number on the disk's time line and a caption under it: the slider spans the recordings, so
// that a click at a quarter of it moves every pane a quarter into them; only the selected pane
// shows its caption; a snapshot writes the selected pane's picture; Open file plays the file
// alone, and Pause then holds it; a range inside one recording plays that recording.
#include <xcb/xcb.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/recording_builder.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kChannels = 4;
constexpr int kSeconds = 180;
constexpr int kWidth = 176, kHeight = 144;
// The first number of the file opened by hand: far from the numbers play by time shows then.
constexpr int kFileCounter = 100;

std::vector<int> PaneCaptions(const QImage& video) {
    std::vector<int> counts;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            counts.push_back(
                CaptionPixels(video.copy(column * video.width() / 2, row * video.height() / 2,
                                         video.width() / 2, video.height() / 2)));
    return counts;
}

std::string Text(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) text += std::to_string(n) + " ";
    return text;
}

// The numbers all within `slack` of `around`.
bool AllNear(const std::vector<int>& numbers, int around, int slack) {
    return std::all_of(numbers.begin(), numbers.end(),
                       [&](int n) { return n >= 0 && std::abs(n - around) <= slack; });
}

class TimePlayControlsJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        t0_ = RecorderNow() - kSeconds - 10;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kChannels;
        for (int c = 1; c <= kChannels; ++c) {
            fixtures::DiskRecording r = CounterRecording(c - 1, static_cast<std::uint8_t>(c), t0_,
                                                         kSeconds, 0, kWidth, kHeight);
            AddCaption(&r.spec, c);
            spec.recordings.push_back(r);
        }
        fixtures::WriteRecorderDisk(disk_.path(), spec);
        // A file of its own, opened through the open button.
        fixtures::RecordingSpec file =
            CounterRecording(0, 1, t0_, 30, kFileCounter, kWidth, kHeight).spec;
        file_ = out_.File("J1_opened.qbv");
        ASSERT_TRUE(fixtures::WriteRecording(file_, file));
    }

    std::uint32_t t0_ = 0;
    PlayerFolder folder_;
    fixtures::TempFolder disk_, out_;
    std::string file_;
};

TEST_F(TimePlayControlsJourney, SliderCaptionsSnapshotOpenFileAndARangeInsideOneRecording) {
    const QString script = folder_.File("answers.txt");
    const QString log = folder_.File("prompts.log");
    const QString snapshot = QString::fromStdString(out_.File("pane.bmp"));
    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    const QPoint searchButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch);
    const QPoint playByTimeButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime);
    XServer x;
    Screen screen;
    PlayerProcess player(folder_, InstanceName("time-controls"), 1080,
                         PromptEnvironment(script, log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path())
                             << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto control = [&](int id) { return ControlIn(screen.Geometry(window).size(), id); };
    auto clickControl = [&](int id) { return click(control(id).center()); };
    auto video = [&] { return control(kIdVideoArea).adjusted(4, 4, -4, -4); };
    std::vector<int> now;
    auto panes = [&] { return now = ReadPaneCounters(screen.Grab(window, video()), 2); };
    auto captions = [&] { return PaneCaptions(screen.Grab(window, video())); };
    auto messages = [&] {
        QStringList shown;
        for (const QString& line : LogLines(log))
            if (line.startsWith("message\t")) shown << line;
        return shown.join('\n').toStdString();
    };
    const int lastFrame = kSeconds * kJourneyFps;

    // Play by time over the search's default range: it starts at the recordings' start, and
    // the slider spans them.
    const QImage emptyList = screen.Grab(window, list);
    ASSERT_TRUE(click(searchButton));
    ASSERT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen.Grab(window, list), emptyList) > 1000; }, kPatience));
    ASSERT_TRUE(click(playByTimeButton));
    ASSERT_TRUE(
        WaitUntil([&] { return AllNear(panes(), 5 * kJourneyFps, 5 * kJourneyFps); }, kPatience))
        << Text(now);
    screen.Save(window, "time-controls-start");

    // Only the selected pane, pane 0, shows its caption; a click on pane 3 moves it there.
    std::vector<int> shown;
    auto onlyCaptionOn = [&](int pane) {
        return WaitUntil(
            [&] {
                shown = captions();
                for (int p = 0; p < kChannels; ++p)
                    if ((p == pane) != (shown[p] > 100) || (p != pane && shown[p] >= 10))
                        return false;
                return true;
            },
            kPatience);
    };
    EXPECT_TRUE(onlyCaptionOn(0)) << Text(shown);
    const QRect area = video();
    ASSERT_TRUE(click(area.topLeft() + QPoint(area.width() * 3 / 4, area.height() * 3 / 4)));
    EXPECT_TRUE(onlyCaptionOn(3)) << Text(shown);
    screen.Save(window, "time-controls-captions");

    // A click at a quarter and at three quarters of the slider: every pane shows that moment
    // of the recordings.
    const QRect slider = control(kIdProgressSlider);
    for (int quarter : {1, 3}) {
        SCOPED_TRACE(quarter);
        ASSERT_TRUE(
            click(QPoint(slider.left() + slider.width() * quarter / 4, slider.center().y())));
        const int at = lastFrame * quarter / 4;
        EXPECT_TRUE(WaitUntil([&] { return AllNear(panes(), at, 3 * kJourneyFps); }, kPatience))
            << Text(now) << " for " << at;
        const int shownAt = *std::min_element(now.begin(), now.end());
        // The slider's fill ends at its thumb, at the clock's place over the recordings.
        const QImage bar = screen.Grab(window, slider);
        int fillEnd = -1;
        for (int x = 0; x < bar.width(); ++x) {
            const QRgb p = bar.pixel(x, bar.height() / 2);
            if (qBlue(p) > qRed(p) + 40) fillEnd = x;
        }
        EXPECT_NEAR(double(fillEnd) / bar.width(), double(shownAt) / lastFrame, 0.03)
            << "the thumb at " << fillEnd << " of " << bar.width() << " for " << shownAt;
        EXPECT_TRUE(
            WaitUntil([&] { return AllNear(panes(), shownAt + kJourneyFps, 10); }, kPatience))
            << "plays on from there: " << Text(now);
    }
    screen.Save(window, "time-controls-slider");

    // A snapshot while it plays: the selected pane's picture, as a BMP, and play goes on.
    ASSERT_TRUE(AppendAnswer(script, "path " + snapshot));
    ASSERT_TRUE(clickControl(kIdSnap));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(snapshot).size() == 54 + 3 * kWidth * kHeight; },
                          kPatience))
        << messages();
    const int snapped = ReadCounter(QImage(snapshot));
    panes();
    EXPECT_GE(snapped, now[3] - 2 * kJourneyFps) << Text(now);
    EXPECT_LE(snapped, now[3]) << Text(now);
    const std::vector<int> after = panes();
    EXPECT_TRUE(WaitUntil([&] { return panes()[3] > after[3] + 5; }, kPatience))
        << "play goes on after the snapshot";

    // Open file: the file plays alone, and Pause holds it (not play by time underneath).
    ASSERT_TRUE(AppendAnswer(script, "path " + QString::fromStdString(file_)));
    ASSERT_TRUE(clickControl(kIdOpen));
    int fileAt = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            fileAt = ReadCounter(screen.Grab(window, video()));
            return fileAt > kFileCounter + 2 * kJourneyFps &&
                   fileAt < kFileCounter + 30 * kJourneyFps;
        },
        kPatience))
        << fileAt;
    screen.Save(window, "time-controls-file");
    ASSERT_TRUE(clickControl(kIdPause));
    int held = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            held = ReadCounter(screen.Grab(window, video()));
            QTest::qWait(1000);
            return held >= kFileCounter && held < kFileCounter + 30 * kJourneyFps &&
                   ReadCounter(screen.Grab(window, video())) == held;
        },
        kPatience))
        << "the file holds";
    ASSERT_TRUE(clickControl(kIdPlay));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const int n = ReadCounter(screen.Grab(window, video()));
            return n > held + 5 && n < kFileCounter + 30 * kJourneyFps;
        },
        kPatience))
        << "and plays on";

    // A range inside one recording: the pickers at 10 s and 20 s into it.
    ASSERT_TRUE(click(TabCentre(0)));
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    // Typed from the first section on, digits only: each section takes the next at its end.
    const auto pickerText = [&](int seconds) {
        return QDateTime::fromSecsSinceEpoch(t0_ + seconds, Qt::UTC)
            .toString(QStringLiteral("yyyyMMddHHmmss"));
    };
    for (const auto& [id, seconds] :
         {std::pair{CSearchDlg::kIdStartPicker, 10}, std::pair{CSearchDlg::kIdEndPicker, 20}}) {
        ASSERT_TRUE(click(PageControlAt<CSearchDlg>(id)));
        ASSERT_TRUE(Keys({"Home"}));
        ASSERT_TRUE(Type(pickerText(seconds)));
        ASSERT_TRUE(Keys({"Tab"}));
    }
    screen.Save(window, "time-controls-pickers");
    ASSERT_TRUE(click(playByTimeButton));
    EXPECT_TRUE(WaitUntil([&] { return AllNear(panes(), 12 * kJourneyFps, 2 * kJourneyFps + 10); },
                          kPatience))
        << Text(now) << messages();
    screen.Save(window, "time-controls-inside");
    EXPECT_EQ(messages(), "");

    const qint64 took = CloseAndTime(x, player, window, kPatience);
    ASSERT_GE(took, 0) << "the window goes";
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_FALSE(player.Crashed());
}

}  // namespace
