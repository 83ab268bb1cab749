// ctest: realtime
// The end of a file and the pace of play after a seek near it, in the real korvane-player, on
// recordings whose pictures carry their number and a caption: a file played at x 16 to its end
// leaves its last picture without texts, the speed label at x 1 and the slider at its start,
// and Play then plays it again from its start at x 1; paused near the end of a 180-s file, a
// seek by the slider lands there, and Play goes on from it at x 1 to the file's end.
#include <QElapsedTimer>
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

}  // namespace
