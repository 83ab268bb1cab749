// ctest: realtime
// A pane plays while the UI thread is blocked for 400 ms: its video worker waits in a send
// to the UI (the G-sensor values of every picture) and so falls behind its clock. It must not
// move its anchor: the pictures of the stall are dropped and counted, the pictures are back on
// time soon after, and the sound, queued ahead on the same clock, plays on without a gap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/program_dir.h"
#include "shell/settings.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kRate = 8000;

TEST(PlayStall, ABlockedDisplayDropsPicturesAndNeverSilencesTheSound) {
    const std::string soundFile =
        platform::TempFilePathUtf8("play_stall_sound_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);
    g_gsensorEnabled = 1;

    RecordingShape shape;
    shape.seconds = 8;
    shape.gps = false;
    fixtures::RecordingSpec spec = SpecOf(shape);
    spec.videoFilter = [](int index, std::vector<std::uint8_t> frame) {
        const std::string values = "X:0.12;Y:-0.98;Z:1.05;T:" + std::to_string(index);
        return fixtures::WithSeiUnit(frame, fixtures::SeiUnit(fixtures::ItemListPayload(
                                                {{kSeiGSensor, fixtures::ToBytes(values)}})));
    };
    const std::string path = fixtures::TestFilePath("play_stall_8s.qbv");
    RemoveAtExit(path);
    fixtures::H264Settings settings;
    settings.keyInterval = shape.keyInterval;
    settings.qp = shape.qp;
    ASSERT_TRUE(fixtures::WriteRecordingFrames(
        path, spec, fixtures::EncodeTestSequence(settings, shape.distinct)));
    RecordingEntry entry;
    entry.path = path;
    entry.result.start = spec.startTime;
    entry.result.end = spec.startTime + shape.seconds;

    PlayStage stage(1, QSize(368, 304));
    const std::uint64_t droppedBefore = PaneOf(0).droppedPictures;
    ASSERT_TRUE(Play(0, entry));
    ASSERT_TRUE(stage.WaitForPictures(0, 75));  // 3 s in
    const std::int64_t blockedAt = PlayClockUs();
    std::this_thread::sleep_for(400ms);  // the UI thread does nothing else: a stalled display
    const std::int64_t freedAt = PlayClockUs();
    ASSERT_TRUE(PumpUntil([&] { return stage.Messages(WM_PLAY_ENDED) == 1; }, 30s));
    ASSERT_TRUE(PlayStage::WaitForEnd(0));
    g_gsensorEnabled = 0;

    // Pictures: one anchor (every picture due 40 ms per stamp after the first), the stalled
    // ones dropped and counted, on time again within 200 ms of the end of the stall.
    const std::vector<PresentedPicture> pictures = stage.Pictures(0);
    ASSERT_FALSE(pictures.empty());
    const PresentedPicture& first = pictures.front();
    std::int64_t backOnTimeUs = -1;
    for (const PresentedPicture& p : pictures) {
        EXPECT_EQ(p.dueUs - first.dueUs, std::int64_t{p.stamp - first.stamp} * 1000)
            << "anchor moved at " << p.stamp;
        if (backOnTimeUs < 0 && p.shownUs > freedAt && p.shownUs - p.dueUs < 20000)
            backOnTimeUs = p.shownUs - freedAt;
    }
    const std::uint64_t dropped = PaneOf(0).droppedPictures - droppedBefore;
    std::printf("stall of %.0f ms: %llu pictures dropped, back on time %.0f ms after\n",
                (freedAt - blockedAt) / 1000.0, static_cast<unsigned long long>(dropped),
                backOnTimeUs / 1000.0);
    EXPECT_GE(dropped, 5u);
    EXPECT_EQ(pictures.size() + dropped, 200u);
    ASSERT_GE(backOnTimeUs, 0);
    EXPECT_LE(backOnTimeUs, 200000);

    // Past the 200 ms after the stall, every picture is at most 40 ms behind its clock, unless
    // its worker waited 10 ms or more for a CPU since the picture before (the machine's other
    // work): those are counted apart.
    const std::vector<std::int64_t> cpuWaits = stage.CpuWaitsBeforePictures(0);
    ASSERT_EQ(cpuWaits.size(), pictures.size());
    std::int64_t worstUs = 0;
    int byTheMachine = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PresentedPicture& p = pictures[i];
        if (p.shownUs < freedAt + 200000) continue;
        if (cpuWaits[i] >= 10'000'000) {
            ++byTheMachine;
            continue;
        }
        worstUs = std::max(worstUs, p.shownUs - p.dueUs);
    }
    std::printf("after the recovery at most %.1f ms late (%d pictures left out)\n",
                worstUs / 1000.0, byTheMachine);
    EXPECT_LE(worstUs, 40000);

    // Sound: no silent run over 40 ms between its first and last sample.
    const std::vector<std::int16_t> samples = fixtures::ReadPcm16File(soundFile);
    std::remove(soundFile.c_str());
    std::size_t from = 0, to = samples.size();
    while (from < samples.size() && samples[from] == 0) ++from;
    while (to > from && samples[to - 1] == 0) --to;
    ASSERT_LT(from, to);
    std::size_t longest = 0, run = 0;
    for (std::size_t i = from; i < to; ++i) {
        run = samples[i] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::printf("longest silence %.1f ms\n", longest * 1000.0 / kRate);
    EXPECT_LE(longest * 1000.0 / kRate, 40.0);
}

}  // namespace
