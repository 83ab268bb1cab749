// The equalizer of a fresh install (no Equalizer.dat) is neutral: a recording's sound, caught
// by SDL's disk driver, has the same level before and after the equalizer is switched on
// while it plays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/audio/equalizer.h"
#include "platform/program_dir.h"
#include "shell/audio_settings.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;
constexpr int kRate = 8000;

// Level in dB (full scale 32768) of the samples from `fromS` to `toS` seconds.
double LevelDb(const std::vector<std::int16_t>& samples, std::size_t first, double fromS,
               double toS) {
    const std::size_t from = first + static_cast<std::size_t>(fromS * kRate);
    const std::size_t to = std::min(samples.size(), first + static_cast<std::size_t>(toS * kRate));
    if (from >= to) return -200.0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return 10 * std::log10(sum / double(to - from) / (32768.0 * 32768.0));
}

TEST(PlayEqualizer, SwitchedOnAtTheFreshDefaultsTheLevelStays) {
    const std::string soundFile =
        platform::TempFilePathUtf8("play_equalizer_sound_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);
    // A program folder without Equalizer.dat.
    LoadEqualizerSettings(QString::fromStdString(
        platform::TempFilePathUtf8("no_equalizer_" + std::to_string(getpid()) + ".dat")));
    ASSERT_EQ(g_eqEnabled, 0);
    ASSERT_EQ(g_eqBands[0].load(), kEqDefaultPreampDb);

    RecordingShape shape;
    shape.width = 176;
    shape.height = 144;
    shape.seconds = 8;
    shape.gps = false;
    const RecordingEntry entry = MakeRecording("play_equalizer_8s.qbv", shape);

    PlayStage stage(1, QSize(720, 592));
    ASSERT_TRUE(Play(kPane, entry));
    // Switched on as the user ticks "On" in the middle of the recording.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::vector<PushedSound> sounds = stage.Sounds(kPane);
            return !sounds.empty() && sounds.back().stamp >= 4000;
        },
        20s));
    g_eqEnabled = 1;
    ASSERT_TRUE(PumpUntil([&] { return stage.Messages(WM_PLAY_ENDED) == 1; }, 30s));
    ASSERT_TRUE(PlayStage::WaitForEnd(kPane));
    g_eqEnabled = 0;

    const std::vector<std::int16_t> samples = fixtures::ReadPcm16File(soundFile);
    std::remove(soundFile.c_str());
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0) ++first;
    ASSERT_GT(samples.size(), first + 7 * kRate);
    // A second clear of the switch on each side.
    const double off = LevelDb(samples, first, 1.0, 3.0);
    const double on = LevelDb(samples, first, 5.0, 7.0);
    std::printf("level with the equalizer off %.2f dBFS, on %.2f dBFS\n", off, on);
    EXPECT_GT(off, -30.0);  // the recording's tones are heard
    EXPECT_NEAR(on, off, 0.5);
}

}  // namespace
