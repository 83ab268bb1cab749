// ctest: realtime
// Damaged recordings played by a pane's workers: bytes of a recording with voice, private data
// and protected frames changed at random, the file cut short, played at several speeds and
// stopped. Nothing may read or write out of bounds (the sanitizers watch), and every stop ends
// both workers at once.
#include <gtest/gtest.h>

#include <random>

#include "tests/playback/workers/password_host.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;

TEST(PlayRobust, DamagedRecordingsNeverBreakTheWorkersOrTheirStop) {
    TestMainHost host;
    RecordingShape shape;
    shape.seconds = 4;
    const RecordingEntry plain = MakeRecording("play_robust_plain.qbv", shape);
    shape.password = "4711";
    const RecordingEntry locked = MakeRecording("play_robust_protected.qbv", shape);
    const std::vector<std::uint8_t> sources[] = {fixtures::ReadFileBytes(plain.path),
                                                 fixtures::ReadFileBytes(locked.path)};
    const std::string damagedPath = fixtures::TestFilePath("play_robust_damaged.qbv");
    RemoveAtExit(damagedPath);

    std::mt19937 random(20261215);
    const int exponents[] = {0, 0, -1, 2, 5};
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> bytes = sources[round % 2];
        if (round % 6 == 5) {
            bytes.resize(bytes.size() * (random() % 90 + 5) / 100);  // cut short
        } else {
            const int changes = 1 + static_cast<int>(random() % 400);
            for (int k = 0; k < changes; ++k)
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        }
        ASSERT_TRUE(fixtures::WriteFileBytes(damagedPath, bytes));
        RecordingEntry entry = plain;
        entry.path = damagedPath;

        PlayStage stage;
        g_videoPasswordAccepted = 1;  // protected frames are shown (and unscrambled)
        g_mapTracking = true;
        ASSERT_TRUE(Play(kPane, entry));
        g_playChannels[kPane]->speedExponent = exponents[round % 5];
        PumpUntil([] { return g_playChannels[kPane]->CurrentRun()->Ended(); }, 700ms);
        if (round % 4 == 3) RequestPaneSeek(kPane, entry.result.start + 2);
        PumpFor(100ms);
        const std::int64_t asked = PlayClockUs();
        EXPECT_TRUE(StopPanePlay(kPane));
        EXPECT_LT((PlayClockUs() - asked) / 1000.0, 1000.0);
        g_mapTracking = false;
    }
}

}  // namespace
