// ctest: realtime
// What the player sends to the sound output, caught by SDL's disk driver, and how often it
// asks for a device that refuses to open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/audio/netdvr_audio_player.h"
#include "platform/dshow/dshow_audio_renderer.h"
#include "platform/program_dir.h"
#include "tests/fixtures/recording_builder.h"

namespace {

constexpr int kRate = 8000;
constexpr double kAmplitude = 16000;

CAudioRenderer* RendererOf(const CNetDvrAudioPlayer& player) {
    ComRef<IEnumFilters> filters;
    player.Graph()->EnumFilters(filters.put());
    for (;;) {
        ComRef<IBaseFilter> filter;
        if (filters->Next(1, filter.put(), nullptr) != S_OK) return nullptr;
        if (CAudioRenderer* renderer = CAudioRenderer::FromFilter(filter.get())) return renderer;
    }
}

// Half a second of a 400 Hz sine in 40 ms blocks, then waits until the device has played it
// into `output`, the disk driver's file.
void PushSineAndWait(CNetDvrAudioPlayer& player, const std::string& output) {
    std::vector<std::int16_t> block(kRate / 25);
    for (int n = 0; n < 12; ++n) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::int16_t>(
                std::lround(kAmplitude * std::sin(2 * M_PI * 400.0 * i / kRate)));
        player.PushPcm(reinterpret_cast<const BYTE*>(block.data()),
                       static_cast<LONG>(block.size() * 2));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RendererOf(player)->QueuedBytes() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The last blocks are then in the device's buffer, which the driver writes to its file as
    // it plays it: two more buffers written (of 256 frames at 8 kHz) and it has been written.
    auto written = [&] {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(output, error);
        return error ? std::uintmax_t{0} : size;
    };
    const std::uintmax_t queuedOut = written();
    while (written() < queuedOut + 2 * 256 * 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(NetDvrAudioDisk, LevelFiftyPlaysAtItsGainAndMuteIsSilent) {
    const std::string path =
        platform::TempFilePathUtf8("netdvr_audio_disk_test_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    {
        CNetDvrAudioPlayer player;
        player.Create();
        ASSERT_EQ(player.Stop(), S_OK);
        ASSERT_EQ(player.SetFormat(16, kRate), S_OK);
        ASSERT_EQ(player.Run(), S_OK);
        ASSERT_TRUE(RendererOf(player)->HasSoundOutput());
        ASSERT_EQ(player.SetMute(FALSE), S_OK);
        ASSERT_EQ(player.SetVolume(50), S_OK);  // -5000 hundredths of a decibel
        PushSineAndWait(player, path);
        ASSERT_EQ(player.SetMute(TRUE), S_OK);
        PushSineAndWait(player, path);
        ASSERT_EQ(player.Stop(), S_OK);
    }
    const std::vector<std::int16_t> samples = fixtures::ReadPcm16File(path);
    std::remove(path.c_str());
    ASSERT_GT(samples.size(), static_cast<size_t>(kRate));

    const double gain = std::pow(10.0, -5000 / 2000.0);
    int peak = 0;
    int audible = 0;
    for (std::int16_t s : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        if (std::abs(static_cast<int>(s)) >= 10) ++audible;
    }
    EXPECT_NEAR(peak, kAmplitude * gain, 1.0);
    // Only the unmuted half second is heard: about 87 % of its samples lie above 10.
    const int perBlock = kRate / 2;
    EXPECT_GT(audible, perBlock * 3 / 4);
    EXPECT_LE(audible, perBlock);
}

// Where there is no sound device (here SDL's disk driver with a file that cannot be made,
// as ALSA without a card), a play asks for it at its first block, then less and less often,
// and says so once; the next play asks again at once.
TEST(NetDvrAudioDisk, ARefusingDeviceIsAskedForRarelyAndToldOncePerPlay) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-korvane-folder/sound.raw", 1);
    CNetDvrAudioPlayer player;
    player.Create();
    const std::vector<std::int16_t> block(kRate / 25);
    auto play = [&](std::chrono::milliseconds length) {
        EXPECT_EQ(player.Stop(), S_OK);
        EXPECT_EQ(player.SetFormat(16, kRate), S_OK);
        EXPECT_EQ(player.Run(), S_OK);
        const auto end = std::chrono::steady_clock::now() + length;
        do {
            player.PushPcm(reinterpret_cast<const BYTE*>(block.data()),
                           static_cast<LONG>(block.size() * 2));
            // Blocks about as often as a recording gives them.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
    };
    testing::internal::CaptureStdout();
    play(std::chrono::milliseconds(3000));
    CAudioRenderer* renderer = RendererOf(player);
    ASSERT_NE(renderer, nullptr);
    EXPECT_GT(renderer->SamplesReceived(), 100);
    EXPECT_FALSE(renderer->SoundDeviceOpen());
    // Asked at 0, 0.25, 0.75 and 1.75 s of the three seconds: never per block.
    const LONG firstPlay = renderer->SoundDeviceRequests();
    EXPECT_GE(firstPlay, 2);
    EXPECT_LE(firstPlay, 4);
    play(std::chrono::milliseconds(100));
    EXPECT_EQ(RendererOf(player)->SoundDeviceRequests(), firstPlay + 1);
    player.Stop();
    const std::string told = testing::internal::GetCapturedStdout();
    int tellings = 0;
    for (size_t at = told.find("sound output unavailable"); at != std::string::npos;
         at = told.find("sound output unavailable", at + 1))
        ++tellings;
    EXPECT_EQ(tellings, 2) << told;
}

// Over a long play without a device: at most a few requests a minute.
TEST(NetDvrAudioDisk, RefusedDeviceRequestsThinOutToAFewAMinute) {
    using std::chrono::milliseconds;
    EXPECT_EQ(SoundDeviceRetryDelay(1), milliseconds(250));
    EXPECT_EQ(SoundDeviceRetryDelay(2), milliseconds(500));
    EXPECT_EQ(SoundDeviceRetryDelay(100), milliseconds(30000));
    // Requests made in each minute of five minutes of play.
    std::vector<int> perMinute(5, 0);
    milliseconds at(0);
    for (int refusals = 1; at < milliseconds(5 * 60000); ++refusals) {
        ++perMinute[static_cast<size_t>(at / milliseconds(60000))];
        at += SoundDeviceRetryDelay(refusals);
    }
    EXPECT_LE(perMinute[0], 8);
    for (size_t m = 1; m < perMinute.size(); ++m) EXPECT_LE(perMinute[m], 2) << m;
}

}  // namespace
