// ctest: realtime
// Stopping a pane wherever its workers are: Stop returns within a second with both threads
// ended, nothing is presented or pushed after it, no file stays open, and the pane plays
// again at once.
#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tests/playback/workers/password_host.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;

// Open descriptors of this process on the file.
int OpenDescriptorsOf(const std::string& path) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return 0;
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* fd = readdir(fds)) {
        char link[PATH_MAX] = {};
        const std::string name = std::string("/proc/self/fd/") + fd->d_name;
        const ssize_t n = readlink(name.c_str(), link, sizeof link - 1);
        if (n > 0 && std::string(link, n) == real) ++count;
    }
    closedir(fds);
    return count;
}

// Pauses every open SDL output: the output then takes no more sound.
void PauseSoundOutputs() {
    for (SDL_AudioDeviceID id = 1; id < 64; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) SDL_PauseAudioDevice(id, 1);
}

const RecordingEntry& Plain() {
    static const RecordingEntry entry = [] {
        RecordingShape shape;
        shape.seconds = 20;
        return MakeRecording("play_stop_plain.qbv", shape);
    }();
    return entry;
}

const RecordingEntry& Protected() {
    static const RecordingEntry entry = [] {
        RecordingShape shape;
        shape.seconds = 5;
        shape.password = "4711";
        return MakeRecording("play_stop_protected.qbv", shape);
    }();
    return entry;
}

// Two hours at 25 pictures a second, small pictures: 180000 index entries to load.
const RecordingEntry& TwoHours() {
    static const RecordingEntry entry = [] {
        RecordingShape shape;
        shape.width = 64;
        shape.height = 48;
        shape.seconds = 7200;
        shape.voice = false;
        shape.gps = false;
        shape.qp = 45;
        return MakeRecording("play_stop_two_hours.qbv", shape);
    }();
    return entry;
}

bool Playing(PlayStage& stage) {
    return stage.WaitForPictures(kPane, 10) &&
           PumpUntil([&] { return stage.Sounds(kPane).size() >= 5; });
}

struct StopCase {
    const char* name;
    const RecordingEntry& (*recording)();
    // Brings the pane where the stop is to meet it; false when it could not get there.
    std::function<bool(PlayStage&)> arrange;
};

TEST(PlayStop, StopEndsBothWorkersAtOnceWhereverTheyAre) {
    TestMainHost host;
    const StopCase cases[] = {
        {"normal speed", &Plain, Playing},
        {"1/32", &Plain,
         [](PlayStage& stage) {
             if (!Playing(stage)) return false;
             PaneOf(kPane).speedExponent = kMinSpeedExponent;
             PumpFor(400ms);  // inside a 1.28 s wait
             return true;
         }},
        {"paused", &Plain,
         [](PlayStage& stage) {
             if (!Playing(stage)) return false;
             PaneOf(kPane).playState = kPlayPaused;
             PumpFor(300ms);
             return true;
         }},
        {"password prompt open", &Protected,
         [&host](PlayStage&) { return PumpUntil([&] { return host.prompt.isVisible(); }); }},
        {"key frames of a two-hour recording loading", &TwoHours,
         [](PlayStage&) {
             // Opened, its key frames not yet all read (the duration comes after them).
             return PumpUntil(
                 [] {
                     std::lock_guard<std::recursive_mutex> hold(PaneOf(kPane).videoLock);
                     return PaneOf(kPane).CurrentRun()->videoHandle != nullptr;
                 },
                 5s);
         }},
        {"sound output blocked", &Plain,
         [](PlayStage& stage) {
             if (!Playing(stage)) return false;
             PauseSoundOutputs();
             PumpFor(1500ms);  // the output fills up and takes no more
             return true;
         }},
        {"a worker's send pending", &Plain,
         [](PlayStage&) {
             // The UI thread serves nothing: the video worker waits in its G-sensor clear.
             std::this_thread::sleep_for(300ms);
             return true;
         }},
        {"audio set-up", &Plain, [](PlayStage&) { return true; }},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearVideoPasswordState();
        PlayStage stage;
        const RecordingEntry& entry = c.recording();
        ASSERT_TRUE(Play(kPane, entry));
        ASSERT_TRUE(c.arrange(stage));
        const auto run = PaneOf(kPane).CurrentRun();

        const std::int64_t asked = PlayClockUs();
        EXPECT_TRUE(StopPanePlay(kPane));
        const std::int64_t stopped = PlayClockUs();
        EXPECT_LT((stopped - asked) / 1000.0, 1000.0);
        EXPECT_TRUE(run->Ended());
        EXPECT_EQ(run->videoHandle, nullptr);
        EXPECT_EQ(run->audioHandle, nullptr);
        EXPECT_EQ(OpenDescriptorsOf(entry.path), 0);

        PumpFor(300ms);
        for (const PresentedPicture& p : stage.Pictures(kPane, true)) EXPECT_LT(p.shownUs, stopped);
        for (const PushedSound& s : stage.Sounds(kPane)) EXPECT_LT(s.pushedUs, stopped);

        host.prompt.hide();
        ClearVideoPasswordState();
        stage.ClearSeen();
        ASSERT_TRUE(Play(kPane, Plain()));
        EXPECT_TRUE(Playing(stage));
    }
}

TEST(PlayStop, StopRightAfterStartEndsEveryTime) {
    PlayStage stage;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Play(kPane, Plain()));
        const auto run = PaneOf(kPane).CurrentRun();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));  // stops at 0-4 ms
        const std::int64_t asked = PlayClockUs();
        EXPECT_TRUE(StopPanePlay(kPane));
        EXPECT_LT((PlayClockUs() - asked) / 1000.0, 1000.0);
        EXPECT_TRUE(run->Ended());
    }
    EXPECT_EQ(OpenDescriptorsOf(Plain().path), 0);
}

}  // namespace
