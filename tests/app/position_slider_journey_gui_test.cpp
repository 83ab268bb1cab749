// ctest: realtime
// The player panel's position slider and the end of a file in the real korvane-player, as a
// user meets them, on recordings whose pictures carry their number and a caption: the thumb,
// pressed and held over the slider, stays under the pointer while play goes on underneath,
// and play goes on from where it is let go; a file played at x 16 to its end leaves its last
// picture without texts, the speed label at x 1 and the slider at its start, and Play then
// plays it again from its start at x 1; paused on any picture, the last one too, a seek by the
// slider, the Left key or the slider beside the cut strip lands paused at its place; near the
// end of a 180-s file it lands there too, and Play goes on from it at x 1 to the file's end.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/recording_builder.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kWidth = 176, kHeight = 144;
constexpr int kLongSeconds = 180;  // dragged over: the thumb moves 4 pixels a second
constexpr int kShortSeconds = 60;  // played to its end at x 16

// Where the thumb stands on the slider: the middle of the columns its bright face covers in
// a row above the groove (the strips show the panel's background there); -1 when not found.
double ThumbCentre(const QImage& bar) {
    int first = -1, last = -1;
    for (int x = 0; x < bar.width(); ++x) {
        if (qGray(bar.pixel(x, 2)) <= 120) continue;
        if (first < 0) first = x;
        last = x;
    }
    return first < 0 ? -1.0 : (first + last + 1) / 2.0;
}

std::string Text(const std::vector<double>& places) {
    std::string text;
    for (double p : places) text += std::to_string(static_cast<int>(p)) + " ";
    return text;
}

class PositionSliderJourney : public ::testing::Test {
  protected:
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
        ASSERT_TRUE(WaitUntil([&] { return screen_.LitPixels(window_, list) > 1000; }, kPatience));
    }
    void Close() {
        ASSERT_GE(CloseAndTime(x_, *player_, window_, kPatience), 0) << "the window goes";
        ASSERT_TRUE(player_->WaitForExit(kPatience));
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
        return ShowPage(screen_, window_, kPagePlayer, kPatience) && RestPointer(window_) &&
               AppendAnswer(Script(), "path " + QString::fromStdString(path)) &&
               ClickControl(kIdOpen);
    }
    // The file opened, then paused once its pictures show in a window of steady size, until
    // its picture stands; `pauseLook` is the play button's face while it plays.
    bool OpenPaused(const std::string& path, QImage* pauseLook) {
        QRect placed;
        if (!OpenFile(path) || !WaitUntil([&] { return ReadCounter(Video()) >= 0; }, kPatience) ||
            !WaitForSteadyGeometry(screen_, window_, placed, kPatience, 100))
            return false;
        *pauseLook = Shown(kIdPlay);
        return ClickControl(kIdPause) &&
               WaitUntil([&] { return DifferentPixels(Shown(kIdPlay), *pauseLook) > 0; },
                         kPatience) &&
               WaitForStill(screen_, window_, VideoIn(screen_.Size(window_)), kPatience);
    }
    // Play by time over the search's default range.
    bool PlayByTime() {
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        const QImage emptyList = screen_.Grab(window_, list);
        return ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)) &&
               WaitUntil(
                   [&] { return DifferentPixels(screen_.Grab(window_, list), emptyList) > 1000; },
                   kPatience) &&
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

struct DragCase {
    const char* name;
    bool byTime;
    double dropAt;  // where the pointer lets go, as a part of the slider's width
    int grabDx;     // where it takes the thumb, from the thumb's middle
};
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class SliderDrag : public PositionSliderJourney, public testing::WithParamInterface<DragCase> {};

TEST_P(SliderDrag, TheHeldThumbStaysUnderThePointerAndPlayGoesOnFromTheDrop) {
    const DragCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(c.name));
    // By time the one channel plays in the first of four panes, by file alone.
    auto counter = [&] {
        const QImage video = Video();
        return c.byTime ? ReadPaneCounters(video, 2)[0] : ReadCounter(video);
    };
    const int lastFrame = kLongSeconds * kJourneyFps;
    ASSERT_TRUE(c.byTime ? PlayByTime() : OpenFile(long_));
    int shown = -1;
    ASSERT_TRUE(WaitUntil(
        [&] { return (shown = counter()) > 2 * kJourneyFps && shown < lastFrame / 3; }, kPatience))
        << shown;
    QRect placed;
    ASSERT_TRUE(WaitForSteadyGeometry(screen_, window_, placed, kPatience));

    // Take the thumb just after it moved with play, while it stands there.
    const QRect slider = Control(kIdProgressSlider);
    double from = Thumb();
    ASSERT_GE(from, 0);
    ASSERT_TRUE(WaitUntil([&] { return Thumb() != from; }, kPatience)) << "the thumb moves";
    from = Thumb();
    const int y = slider.top() + 6;
    int x = slider.left() + static_cast<int>(from) + c.grabDx;
    ASSERT_TRUE(MoveTo(window_, QPoint(x, y)));
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    // To the drop point in steps of 40 pixels, as a hand moves it.
    const int to = slider.left() + static_cast<int>(slider.width() * c.dropAt);
    while (x < to) {
        x = std::min(to, x + 40);
        ASSERT_TRUE(MoveTo(window_, QPoint(x, y)));
    }
    // Held there: the thumb comes under the pointer and stays, whatever play does meanwhile.
    const double under = to - slider.left() - c.grabDx;
    double at = -1;
    EXPECT_TRUE(WaitUntil([&] { return std::abs((at = Thumb()) - under) <= 8; }, 5000))
        << "the thumb at " << at << ", the pointer over " << under << " of " << slider.width();
    std::vector<double> held;
    for (int second = 1; second <= 3; ++second) {
        QTest::qWait(1000);  // the hold measured
        held.push_back(Thumb());
    }
    screen_.Save(window_, QString("slider-drag-held-") + c.name);
    std::printf("%s: the pointer over %.0f of %d, the thumb after 1, 2, 3 s: %s\n", c.name, under,
                slider.width(), Text(held).c_str());
    for (double place : held)
        EXPECT_LE(std::abs(place - under), 8)
            << "the thumb after 1, 2, 3 s: " << Text(held) << "the pointer over " << under;
    EXPECT_LE(
        *std::max_element(held.begin(), held.end()) - *std::min_element(held.begin(), held.end()),
        1)
        << Text(held);

    // Let go: play goes on from the drop point.
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    ASSERT_TRUE(RestPointer(window_));
    const int dropped = static_cast<int>(lastFrame * (under / slider.width()));
    EXPECT_TRUE(WaitUntil(
        [&] {
            shown = counter();
            return std::abs(shown - dropped) <= lastFrame * 3 / 100;
        },
        kPatience))
        << shown << " for " << dropped;
    screen_.Save(window_, QString("slider-drag-dropped-") + c.name);
    const int landed = shown;
    std::printf("%s: after the release frame %d, the drop point frame %d\n", c.name, landed,
                dropped);
    EXPECT_TRUE(WaitUntil([&] { return (shown = counter()) > landed + kJourneyFps; }, kPatience))
        << "plays on from there: " << shown;
    EXPECT_LE(std::abs(Thumb() - under), 16) << "the thumb stays at the drop";
    Close();
}

INSTANTIATE_TEST_SUITE_P(Plays, SliderDrag,
                         testing::Values(DragCase{"by-file", false, 0.70, 0},
                                         DragCase{"by-time", true, 0.60, 0},
                                         DragCase{"by-file-beside-the-thumb", false, 0.70, 5}),
                         [](const testing::TestParamInfo<DragCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(PositionSliderJourney, AFileEndingByItselfAtX16EndsAtX1WithoutTextsAndPlaysAgainAtX1) {
    ASSERT_NO_FATAL_FAILURE(Start("file-end"));
    const int lastFrame = kShortSeconds * kJourneyFps;
    ASSERT_TRUE(OpenFile(short_));
    int shown = -1;
    ASSERT_TRUE(WaitUntil([&] { return (shown = ReadCounter(Video())) > kJourneyFps; }, kPatience))
        << shown;
    ASSERT_TRUE(WaitUntil([&] { return CaptionPixels(Video()) > 100; }, kPatience))
        << "the caption while it plays";
    const QImage x1 = Shown(kIdSpeedLabel);
    const QImage pauseLook = Shown(kIdPlay);

    // Right: x 16, the label says so.
    ASSERT_TRUE(Keys({"Right"}));
    ASSERT_TRUE(WaitUntil([&] { return DifferentPixels(Shown(kIdSpeedLabel), x1) > 0; }, kPatience))
        << "the label leaves x 1";
    screen_.Save(window_, "file-end-x16");

    // The end: the play button comes back; then the label is x 1 again, the thumb at the
    // slider's start, and the last picture stands without its caption.
    ASSERT_TRUE(
        WaitUntil([&] { return DifferentPixels(Shown(kIdPlay), pauseLook) > 0; }, kPatience))
        << "the play button at the end";
    EXPECT_TRUE(WaitUntil([&] { return DifferentPixels(Shown(kIdSpeedLabel), x1) == 0; }, 5000))
        << "the label back at x 1";
    double thumb = -1;
    EXPECT_TRUE(WaitUntil([&] { return (thumb = Thumb()) >= 0 && thumb < 12; }, 5000))
        << "the thumb at " << thumb << " of " << Control(kIdProgressSlider).width();
    int caption = -1;
    EXPECT_TRUE(WaitUntil([&] { return (caption = CaptionPixels(Video())) == 0; }, 5000))
        << caption << " caption pixels on the last picture";
    QImage last;
    ASSERT_TRUE(WaitForStill(screen_, window_, Control(kIdVideoArea).adjusted(4, 4, -4, -4),
                             kPatience, &last));
    EXPECT_GT(ReadCounter(last), lastFrame * 9 / 10) << "the last picture stays";
    screen_.Save(window_, "file-end-ended");
    std::printf("ended: thumb %.1f of %d, caption pixels %d, last picture %d of %d\n", thumb,
                Control(kIdProgressSlider).width(), caption, ReadCounter(last), lastFrame);
    // The state holds: nothing puts the slider or the label back a moment later.
    QTest::qWait(1500);  // the hold measured
    EXPECT_LT(Thumb(), 12);
    EXPECT_EQ(DifferentPixels(Shown(kIdSpeedLabel), x1), 0);

    // Play: from the start at x 1, 25 pictures a second.
    ASSERT_TRUE(ClickControl(kIdPlay));
    ASSERT_TRUE(WaitUntil(
        [&] {
            shown = ReadCounter(Video());
            return shown >= 0 && shown < 3 * kJourneyFps;
        },
        kPatience))
        << shown;
    QElapsedTimer clock;
    clock.start();
    const int first = shown;
    ASSERT_TRUE(WaitUntil(
        [&] { return clock.elapsed() >= 2000 && (shown = ReadCounter(Video())) >= 0; }, kPatience));
    const double pace = (shown - first) * 1000.0 / clock.elapsed();
    EXPECT_NEAR(pace, kJourneyFps, kJourneyFps * 0.25) << first << " to " << shown;
    EXPECT_EQ(DifferentPixels(Shown(kIdSpeedLabel), x1), 0) << "x 1";
    screen_.Save(window_, "file-end-again");
    Close();
}

// Paused on a picture of a 3-s file (its last, second-last, or one in the middle), a seek
// lands paused at its target, as from any other picture: a click on the slider at 50 %, the
// Left key (a minute back: the start), a click at 50 % with the cut strip shown.
struct PausedSeekFrom {
    const char* name;
    int fromEnd;  // the picture paused on, counted back from the last (0: the last)
};
void PrintTo(const PausedSeekFrom& c, std::ostream* os) {
    *os << c.name;
}

class PausedSeek : public PositionSliderJourney,
                   public testing::WithParamInterface<PausedSeekFrom> {
  protected:
    static constexpr int kSeconds = 3;

    // Step by step up to picture `frame`; false when it does not come.
    bool StepTo(int frame) {
        int shown = ReadCounter(Video());
        while (shown < frame) {
            const int before = shown;
            if (!ClickControl(kIdStep) ||
                !WaitUntil([&] { return (shown = ReadCounter(Video())) > before; }, kPatience))
                return false;
        }
        return shown == frame;
    }
};

TEST_P(PausedSeek, LandsPausedAtItsTarget) {
    const PausedSeekFrom& from = GetParam();
    fixtures::RecordingSpec spec =
        CounterRecording(0, 1, RecorderNow() - 100, kSeconds, 0, kWidth, kHeight).spec;
    AddCaption(&spec, 1);
    const std::string file = out_.File("J1_steps.qbv");
    ASSERT_TRUE(fixtures::WriteRecording(file, spec));
    ASSERT_NO_FATAL_FAILURE(Start(from.name));
    const int lastFrame = kSeconds * kJourneyFps - 1;
    QImage pauseLook;
    ASSERT_TRUE(OpenPaused(file, &pauseLook));

    enum class By { Slider, LeftKey, SliderBesideCutStrip };
    const int at = lastFrame - from.fromEnd;
    for (By by : {By::Slider, By::LeftKey, By::SliderBesideCutStrip}) {
        SCOPED_TRACE(static_cast<int>(by));
        const bool strip = by == By::SliderBesideCutStrip;
        if (strip) {
            ASSERT_TRUE(ShowCutStrip(screen_, window_, screen_.Size(window_), kPatience));
        }
        // A step at a time to the picture to seek from.
        ASSERT_TRUE(StepTo(at)) << ReadCounter(Video());
        ASSERT_TRUE(
            WaitForStill(screen_, window_, VideoIn(screen_.Size(window_), strip), kPatience));
        const QRect slider = ControlIn(screen_.Size(window_), kIdProgressSlider, strip);
        // The slider's half is 1.48 s: the seek goes to the picture of its whole second or the
        // key frame before it, a second apart.
        const int target = by == By::LeftKey ? 0 : kJourneyFps;
        const int tolerance = by == By::LeftKey ? 5 : kJourneyFps;
        int shown = -1;
        ASSERT_TRUE(by == By::LeftKey
                        ? Keys({"Left"})
                        : ClickAndRest(window_, QPoint(slider.center().x(), slider.center().y())));
        QImage still;
        const bool landed =
            WaitUntil(
                [&] { return std::abs((shown = ReadCounter(Video())) - target) <= tolerance; },
                kPatience) &&
            WaitForStill(screen_, window_, VideoIn(screen_.Size(window_), strip), kPatience,
                         &still);
        screen_.Save(window_, QString("paused-seek-%1-%2").arg(from.name).arg(int(by)));
        std::printf("%s, by %d: from picture %d to %d (target %d)\n", from.name, int(by), at,
                    ReadCounter(still), target);
        EXPECT_TRUE(landed) << "from " << at << " shows " << shown << ", target " << target;
        EXPECT_LE(std::abs(ReadCounter(still) - target), tolerance) << "it stays there, paused";
        EXPECT_GT(CaptionPixels(Video()), 100) << "the texts stay";
        EXPECT_NE(DifferentPixels(Shown(kIdPlay), pauseLook), 0) << "the play button, paused";
        if (strip) {
            ASSERT_TRUE(ClickControl(kIdCut));  // the strip goes again
        }
    }
    // Play goes on from the last target.
    ASSERT_TRUE(ClickControl(kIdPlay));
    int shown = -1;
    EXPECT_TRUE(
        WaitUntil([&] { return (shown = ReadCounter(Video())) > 2 * kJourneyFps; }, kPatience))
        << shown;
    Close();
}

// The frame number a counter read shows, the counter being taken modulo 4096 (a 180-s file
// has 4500 pictures): the one nearest `near`; -1 for no read.
int FrameNear(int read, int near) {
    if (read < 0) return -1;
    constexpr int kWrap = 1 << fixtures::kCounterBits;
    const int turns = (near - read + kWrap / 2) / kWrap;
    return read + std::max(turns, 0) * kWrap;
}

// Paused on a 180-s file, a click on the slider near its end lands paused on its picture with
// its texts, and Play goes on from there at x 1 to the file's end, without a jump ahead or a
// restart from the start. The counter repeats past picture 4095, so the thumb, which a restart
// would take back to the slider's start, is read beside it.
class PausedSeekNearTheEnd : public PositionSliderJourney,
                             public testing::WithParamInterface<int> {};

TEST_P(PausedSeekNearTheEnd, LandsAndPlaysOnAtX1ToTheEnd) {
    const int percent = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(("near-the-end-" + std::to_string(percent)).c_str()));
    const int lastFrame = kLongSeconds * kJourneyFps - 1;
    QImage pauseLook;
    ASSERT_TRUE(OpenPaused(long_, &pauseLook));

    const QRect slider = Control(kIdProgressSlider);
    const int target = lastFrame * percent / 100;
    const int tolerance = 3 * kJourneyFps;  // the thumb's margins, the key frame before
    ASSERT_TRUE(ClickAndRest(
        window_, QPoint(slider.left() + slider.width() * percent / 100, slider.center().y())));
    int shown = -1;
    QImage still;
    const bool landed =
        WaitUntil(
            [&] {
                shown = FrameNear(ReadCounter(Video()), target);
                return std::abs(shown - target) <= tolerance;
            },
            kPatience) &&
        WaitForStill(screen_, window_, VideoIn(screen_.Size(window_)), kPatience, &still);
    screen_.Save(window_, QString("paused-seek-near-the-end-%1").arg(percent));
    const int from = FrameNear(ReadCounter(still), target);
    std::printf("%d %%: landed on picture %d (target %d)\n", percent, from, target);
    ASSERT_TRUE(landed) << "shows " << shown << ", target " << target;
    EXPECT_LE(std::abs(from - target), tolerance) << "it stays there, paused";
    EXPECT_GT(CaptionPixels(Video()), 100) << "the texts stay";
    EXPECT_NE(DifferentPixels(Shown(kIdPlay), pauseLook), 0) << "the play button, paused";
    const double thumbAt = Thumb();
    EXPECT_GE(thumbAt, slider.width() * (percent - 5) / 100.0) << "the thumb at the target";

    // Play: each picture read is at or after the one before, never ahead of x 1 by more than a
    // second, and the thumb stays near the end, up to the last picture.
    ASSERT_TRUE(ClickControl(kIdPlay));
    QElapsedTimer played;
    played.start();
    int last = from, ahead = 0, back = 0;
    double lowestThumb = thumbAt;
    qint64 lowestAtMs = 0;
    const bool ended = WaitUntil(
        [&] {
            const int now = FrameNear(ReadCounter(Video()), last);
            if (now < 0) return false;
            const int due = from + static_cast<int>(played.elapsed() * kJourneyFps / 1000);
            ahead = std::max(ahead, now - due);
            if (now < last) back = std::max(back, last - now);
            last = std::max(last, now);
            // The end takes the thumb to the start: read up to a second before it.
            if (now < lastFrame - kJourneyFps) {
                const double thumb = Thumb();
                if (thumb < lowestThumb) lowestThumb = thumb, lowestAtMs = played.elapsed();
            }
            return now >= lastFrame;
        },
        (lastFrame - from) * 1000 / kJourneyFps + kPatience);
    std::printf(
        "%d %%: from %d played to %d in %lld ms; at most %d pictures ahead of x 1, %d "
        "back; the thumb from %.0f at least at %.0f of %d (%lld ms in)\n",
        percent, from, last, static_cast<long long>(played.elapsed()), ahead, back, thumbAt,
        lowestThumb, slider.width(), static_cast<long long>(lowestAtMs));
    EXPECT_TRUE(ended) << "plays to the last picture, reached " << last;
    EXPECT_LE(ahead, kJourneyFps) << "no jump ahead";
    EXPECT_EQ(back, 0) << "no jump back";
    EXPECT_GE(lowestThumb, slider.width() * (percent - 5) / 100.0) << "no restart from the start";
    Close();
}

INSTANTIATE_TEST_SUITE_P(At, PausedSeekNearTheEnd, testing::Values(90, 97));

INSTANTIATE_TEST_SUITE_P(From, PausedSeek,
                         testing::Values(PausedSeekFrom{"last", 0},
                                         PausedSeekFrom{"second-last", 1},
                                         PausedSeekFrom{"middle", 37}),
                         [](const testing::TestParamInfo<PausedSeekFrom>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
