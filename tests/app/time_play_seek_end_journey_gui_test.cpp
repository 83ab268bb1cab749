// A slider click near the end of an hour's recordings in play by time, in the real
// korvane-player, read from the pictures, whose frames carry their moment on the disk's time
// line: play ends with every pane at the recordings' end, from wherever the click came.
#include "tests/app/time_play_session.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;

// Two channels of one long recording each, 400 s at ten pictures a second (frame n shows
// n), key frames 10 s apart, so that a pane takes a while to decode its way to a moment.
class TimePlayLongJourney : public ::testing::Test {
  protected:
    static constexpr int kSeconds = 400;
    static constexpr int kFps = 10;

    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(2));
        const std::uint32_t t0 = RecorderNow() - kSeconds - 10;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = 2;
        for (std::uint8_t c = 1; c <= 2; ++c) {
            fixtures::DiskRecording r = CounterRecording(c - 1, c, t0, 1, 0, 176, 144);
            r.spec.fps = kFps;
            r.spec.keyInterval = 10 * kFps;
            r.spec.videoFrames = kSeconds * kFps;
            fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726,
                                        kSeconds * kJourneyFps);
            spec.recordings.push_back(r);
        }
        fixtures::WriteRecorderDisk(disk_.path(), spec);
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_;
};

TEST_F(TimePlayLongJourney, AClickNearTheEndEndsWithEveryPaneAtTheEnd) {
    TimePlaySession journey(folder_, disk_.path(), "time-seek-long");
    ASSERT_TRUE(journey.PlayByTime());
    std::vector<int> seen;
    auto both = [&](int from, int to) {
        return [from, to](const std::vector<int>& p) {
            return p[0] >= from && p[0] <= to && p[1] >= from && p[1] <= to;
        };
    };
    ASSERT_TRUE(journey.PanesUntil(both(0, 5 * kFps), kPatience, &seen)) << NumbersText(seen);
    for (double fraction : {0.5, 0.75, 0.9}) {
        SCOPED_TRACE(fraction);
        const int at = static_cast<int>(kSeconds * kFps * fraction);
        ASSERT_TRUE(journey.ClickSlider(fraction));
        // The slider's groove is a little narrower than the control: a click lands within 2 %.
        ASSERT_TRUE(journey.PanesUntil(both(at - kSeconds * kFps / 50, at + kSeconds * kFps / 50),
                                       kPatience, &seen))
            << NumbersText(seen);
        std::printf("a click at %.1f %%: %s\n", fraction * 100, NumbersText(seen).c_str());
        ASSERT_TRUE(journey.ClickSlider(0.999));
        // Play ends at the recordings' end: both panes end on their last pictures and hold them.
        const auto last = both(kSeconds * kFps - 2, kSeconds * kFps - 1);
        const bool atEnd = journey.PanesUntil(last, kPatience, &seen) &&
                           WaitUntilSteady([&] { return journey.Panes(); }, seen, 1000, kPatience);
        std::printf("then at 99.9 %%: %s\n", NumbersText(seen).c_str());
        journey.Save(QString("time-seek-long-%1").arg(fraction));
        EXPECT_TRUE(atEnd && last(seen)) << NumbersText(seen);
        if (fraction < 0.9) {
            ASSERT_TRUE(journey.PlayAgain());
            ASSERT_TRUE(journey.PanesUntil(both(0, 5 * kFps), kPatience, &seen))
                << NumbersText(seen);
        }
    }
    journey.Close();
}

}  // namespace
