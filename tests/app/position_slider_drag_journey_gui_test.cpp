// The player panel's position slider in the real korvane-player, as a user meets it, on
// recordings whose pictures carry their number and a caption: the thumb, pressed and held over
// the slider, stays under the pointer while play goes on underneath, and play goes on from
// where it is let go; paused on any picture, the last one too, a seek by the slider, the Left
// key or the slider beside the cut strip lands paused at its place.
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/position_slider_journey.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;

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
