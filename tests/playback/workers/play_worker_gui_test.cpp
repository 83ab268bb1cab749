// ctest: realtime
// A pane's two workers on real recordings: a recording plays through to its end, with its
// pictures on their deadlines, its sound queued ahead of them, its private data as map points,
// and reports its start and end; a recording outside the panel's time window is not played.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sdl_audio.h"
#include "playback/workers/audio_play_thread.h"
#include "playback/workers/sound_queue.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

TEST(PlayWorker, RecordingPlaysToItsEndWithPicturesOnTimeAndSoundAhead) {
    PlayStage stage;
    RecordingShape shape;
    shape.seconds = 4;
    const RecordingEntry entry = MakeRecording("play_worker_4s.qbv", shape);
    g_mapTracking = true;
    const std::int64_t start = PlayClockUs();
    ASSERT_TRUE(Play(0, entry));
    ASSERT_TRUE(PumpUntil([&] { return stage.Messages(WM_PLAY_ENDED) == 1; }, 20s));
    const double took = SecondsSince(start);
    g_mapTracking = false;
    ASSERT_TRUE(PlayStage::WaitForEnd(0));

    // Every picture once, in stamp order, on one anchor: due 40 ms apart, and shown on time
    // once the first picture (which sets up the renderer and the fonts) is out. A picture is
    // late by the program only while its worker got the CPU it asked for: one whose worker
    // waited 10 ms or more for a CPU since the picture before is late by the machine's other
    // work, and is counted apart.
    const std::vector<PresentedPicture> pictures = stage.Pictures(0);
    const std::vector<std::int64_t> cpuWaits = stage.CpuWaitsBeforePictures(0);
    ASSERT_EQ(pictures.size(), 100u);
    ASSERT_EQ(cpuWaits.size(), pictures.size());
    int late = 0, lateByTheMachine = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].stamp, i * 40);
        EXPECT_TRUE(pictures[i].drawn);
        if (i < 10 || pictures[i].shownUs - pictures[i].dueUs <= 20000) continue;
        ++(cpuWaits[i] >= 10'000'000 ? lateByTheMachine : late);
    }
    EXPECT_LE(late, 3) << lateByTheMachine << " more late while the worker waited for a CPU";
    EXPECT_NEAR((pictures.back().dueUs - pictures.front().dueUs) / 1e6, 3.96, 0.001);
    EXPECT_NEAR(took, 4.0, 0.4);

    // The sound: every frame after the first fill of the output pushed once, in order, so
    // that the output holds 100 to 200 ms when a block is pushed.
    const std::vector<PushedSound> sounds = stage.Sounds(0);
    ASSERT_GE(sounds.size(), 20u);
    EXPECT_LT(sounds.front().stamp, 200u);
    EXPECT_GE(sounds.back().stamp + sounds.back().duration, 3960u);  // to the last frame
    int ahead = 0;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const PushedSound& s = sounds[i];
        if (i > 0) {
            EXPECT_EQ(s.stamp, sounds[i - 1].stamp + sounds[i - 1].duration);
        }
        const double held = (s.dueUs - s.pushedUs) / 1000.0 + s.duration;
        EXPECT_LE(held, 200.0);
        if (held >= 100.0) ++ahead;
    }
    EXPECT_GE(ahead, static_cast<int>(sounds.size()) - 3);

    // Start and end reported, a map point per frame with the frame's own position.
    EXPECT_EQ(stage.Messages(WM_PLAY_POSITION), 2);
    EXPECT_EQ(stage.Messages(WM_GSENSOR_CLEAR), 1);
    ASSERT_EQ(stage.TrackPoints().size(), 100u);
    EXPECT_NEAR(stage.TrackPoints().front().latitude, 31 + 58.4608 / 60, 1e-6);
    EXPECT_NEAR(stage.TrackPoints().front().longitude, 118 + 48.4608 / 60, 1e-6);
    EXPECT_GT(stage.TrackPoints().back().latitude, stage.TrackPoints().front().latitude);

    // The run ended by itself: its flags are down, its handles closed, its sound held.
    const auto run = g_playChannels[0]->CurrentRun();
    EXPECT_FALSE(run->videoStop);
    EXPECT_EQ(run->videoHandle, nullptr);
    EXPECT_EQ(run->audioHandle, nullptr);
    EXPECT_EQ(g_playChannels[0]->audioHold, 1);
    EXPECT_EQ(g_playChannels[0]->CopyTexts()[kOsdSpeedSlot].text, QString());
}

TEST(PlayWorker, RecordingOutsideTheTimeWindowIsPlayedOnlyAsALocalFile) {
    PlayStage stage;
    RecordingShape shape;
    shape.seconds = 2;
    const RecordingEntry entry = MakeRecording("play_worker_window.qbv", shape);
    g_playerPanelLink.SetTimeWindow(entry.result.end + 10, entry.result.end + 100);
    ASSERT_TRUE(StartPanePlay(0, entry, false));
    ASSERT_TRUE(PlayStage::WaitForEnd(0));
    EXPECT_EQ(stage.PictureCount(0), 0u);
    EXPECT_EQ(stage.Messages(WM_PLAY_POSITION), 0);
    EXPECT_EQ(stage.Messages(WM_PLAY_ENDED), 0);

    ASSERT_TRUE(StartPanePlay(0, entry, true));
    EXPECT_TRUE(stage.WaitForPictures(0, 5));
}

TEST(PlayWorker, StartingAPaneHoldsTheSoundOfEveryOtherPane) {
    PlayStage stage;
    RecordingShape shape;
    shape.seconds = 3;
    const RecordingEntry entry = MakeRecording("play_worker_hold.qbv", shape);
    ASSERT_TRUE(Play(0, entry));
    ASSERT_TRUE(PumpUntil([&] { return stage.Sounds(0).size() >= 5; }));
    ASSERT_TRUE(Play(1, entry));
    ASSERT_TRUE(PumpUntil([&] { return stage.Sounds(1).size() >= 5; }));
    EXPECT_EQ(g_playChannels[0]->audioHold, 1);
    EXPECT_EQ(g_playChannels[1]->audioHold, 0);
    const std::size_t heard = stage.Sounds(0).size();
    const std::size_t shown = stage.PictureCount(0);
    PumpFor(500ms);
    EXPECT_EQ(stage.Sounds(0).size(), heard);
    EXPECT_GT(stage.Sounds(1).size(), 10u);
    EXPECT_GT(stage.PictureCount(0), shown + 5);  // its pictures go on
}

// Nine panes playing hold one sound device, the heard pane's; a click on another pane moves
// it there, and the pane no longer heard gives its own up. SDL's dummy driver, like a single
// hardware output, opens one device at a time: a pane that kept its own silenced the next.
TEST(PlayWorker, OnlyTheHeardPaneHoldsASoundDevice) {
    PlayStage stage(9);
    RecordingShape shape;
    shape.width = 176;
    shape.height = 144;
    shape.seconds = 10;
    const RecordingEntry entry = MakeRecording("play_worker_nine.qbv", shape);
    const int before = platform::SdlAudioOutput::OpenCount();
    // Sound is held for a pane only while its device is open.
    const auto heardAlone = [&](int heard) {
        if (platform::SdlAudioOutput::OpenCount() - before != 1) return false;
        for (int pane = 0; pane < kPaneCount; ++pane)
            if ((QueuedSoundBytes(g_playChannels[pane]->audioPlayer) > 0) != (pane == heard))
                return false;
        return true;
    };
    for (int pane = 0; pane < kPaneCount; ++pane) ASSERT_TRUE(Play(pane, entry));
    // The pane started last is heard.
    EXPECT_TRUE(PumpUntil([&] { return stage.Sounds(8).size() >= 3 && heardAlone(8); }));
    for (int pane = 0; pane < kPaneCount; ++pane) EXPECT_TRUE(stage.WaitForPictures(pane, 10));

    QWidget* grid = g_videoGrid.Window();
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                      QPoint(grid->width() / 2, grid->height() / 2));  // pane 4
    ASSERT_EQ(g_playChannels[4]->audioHold, 0);
    const std::size_t heardBefore = stage.Sounds(4).size();
    EXPECT_TRUE(
        PumpUntil([&] { return stage.Sounds(4).size() >= heardBefore + 3 && heardAlone(4); }));
    const std::size_t formerHeard = stage.Sounds(8).size();
    PumpFor(300ms);
    EXPECT_EQ(stage.Sounds(8).size(), formerHeard);
    EXPECT_TRUE(heardAlone(4));

    ASSERT_TRUE(StopAllPanePlay());
    EXPECT_EQ(platform::SdlAudioOutput::OpenCount() - before, 0);
}

TEST(PlayWorker, VolumeMapsToTheOutputLevel) {
    const struct {
        int volume, level;
    } cases[] = {{0, 45}, {64, 89}, {100, 100}, {-3, 45}, {250, 100}};
    for (const auto& c : cases) EXPECT_EQ(VolumeLevelOf(c.volume), c.level) << c.volume;
}

}  // namespace
