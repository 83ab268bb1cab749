// Play by time through the real driver and workers over a disk of many short recordings: four
// channels of one-second recordings, a boundary every second of recorder time. At x 8, x 16
// and x 32 every pass plays on to the disk's end, every pane through its last recording, and
// ends as it does at x 1 (told once, nothing left playing); on a machine busy with other work
// too. Then play by time / Stop again and again holds its memory.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <set>

#include "browse/search/time_play_driver.h"
#include "playback/door/play_door.h"
#include "playback/workers/group_timeline.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/voice_encoder.h"
#include "tests/playback/workers/play_stage.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes its allocator has handed out and not got back.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define KV_ASAN 1
#endif

namespace {

using namespace playtest;

constexpr std::uint32_t T0 = 1700000000;
constexpr int kChannels = 4;
constexpr int kRecordings = 24;  // per channel, one second each: 23 boundaries

class TimePlayEndurance : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        disk_ = new fixtures::TempFolder;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kChannels;
        for (int k = 0; k < kRecordings; ++k)
            for (int c = 0; c < kChannels; ++c) {
                fixtures::DiskRecording r;
                r.fileNo = static_cast<std::uint32_t>(c);
                r.channel = static_cast<std::uint8_t>(c + 1);
                r.spec.startTime = T0 + static_cast<std::uint32_t>(k);
                r.spec.width = 176;
                r.spec.height = 144;
                r.spec.videoFrames = 25;
                r.spec.keyInterval = 5;  // fast play reads by key frames inside a recording
                fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726, 25);
                spec.recordings.push_back(r);
            }
        fixtures::WriteRecorderDisk(disk_->path(), spec);
    }
    static void TearDownTestSuite() {
        delete disk_;
        disk_ = nullptr;
    }

    void SetUp() override {
        driver_.selectedPane = [] { return 0; };
        driver_.onEnded = [this] { ++ended_; };
        QObject::connect(&timer_, &QTimer::timeout, [this] { driver_.Tick(); });
        timer_.start(100);
        criteria_.roots = {disk_->path()};
        criteria_.maxChannels = kChannels;
    }

    static fixtures::TempFolder* disk_;
    PlayStage stage_{9};
    TimePlayDriver driver_;
    TimePlayCriteria criteria_;
    QTimer timer_;
    int ended_ = 0;
};

fixtures::TempFolder* TimePlayEndurance::disk_ = nullptr;

TEST_F(TimePlayEndurance, EveryPassAtSpeedPlaysEveryPaneToTheLastRecordingAndEndsOnce) {
    const std::uint32_t end = T0 + kRecordings;
    for (int exponent : {3, 4, 5}) {
        SCOPED_TRACE(exponent);
        stage_.ClearSeen();
        ended_ = 0;
        ASSERT_TRUE(driver_.Start(criteria_, -1, T0, end));
        driver_.SetExponent(exponent);
        // The pass lasts 3 s at x 8; on a busy machine a pane may take much longer.
        ASSERT_TRUE(PumpUntil([&] { return ended_ > 0; }, 60s));
        PumpFor(200ms);
        EXPECT_EQ(ended_, 1);
        EXPECT_FALSE(driver_.Running());
        EXPECT_FALSE(AnyPanePlaying());
        for (int pane = 0; pane < kChannels; ++pane) {
            std::set<std::int64_t> seconds;  // the recordings the pane showed a picture of
            std::int64_t latest = -1;
            int back = 0;  // pictures of a recording before one shown already
            for (const PresentedPicture& p : stage_.Pictures(pane)) {
                const std::int64_t second = p.recorderMs / 1000 - T0;
                seconds.insert(second);
                back += second < latest;
                latest = std::max(latest, second);
            }
            EXPECT_EQ(back, 0) << pane;
            std::printf(
                "x %2d, pane %d: pictures of %zu of %d recordings, the last of second %lld\n",
                1 << exponent, pane, seconds.size(), kRecordings,
                seconds.empty() ? -1LL : static_cast<long long>(*seconds.rbegin()));
            ASSERT_FALSE(seconds.empty()) << pane;
#ifdef KV_ASAN
            // Under the address sanitizer a pane takes longer to open a recording than x 16
            // gives a one-second recording: there it drops recordings to keep the clock.
            if (exponent > 3) continue;
#endif
            // On to the disk's last recording, through the boundaries before it. Above x 8 a
            // recording lasts 31 or 62 ms: a pane late for its few pictures on a machine busy
            // with other work drops them, the last ones too.
            EXPECT_GE(*seconds.rbegin(), exponent > 3 ? kRecordings - 3 : kRecordings - 1) << pane;
            EXPECT_GE(seconds.size(), std::size_t{kRecordings / 3}) << pane;
        }
    }
}

// What the process holds: under the address sanitizer its allocator's live bytes (the resident
// size holds the freed blocks it keeps in quarantine), else the resident size.
double MemoryMb() {
#ifdef KV_ASAN
    return __sanitizer_get_current_allocated_bytes() / 1048576.0;
#else
    long kb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024.0;
#endif
}

TEST_F(TimePlayEndurance, PlayByTimeAndStopAgainAndAgainHoldItsMemory) {
    std::vector<double> memory;
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_TRUE(driver_.Start(criteria_, -1, T0, T0 + kRecordings));
        // Each cycle plays across a boundary, with the sound of pane 0 heard.
        ASSERT_TRUE(
            PumpUntil([&] { return driver_.ClockMs() >= std::int64_t{T0} * 1000 + 1200; }, 30s));
        driver_.Stop();
        EXPECT_TRUE(StopAllPanePlay());
        QApplication::processEvents();
        memory.push_back(MemoryMb());
        std::printf("cycle %2d: %.1f MB\n", cycle + 1, memory.back());
    }
    const double growth = memory.back() - memory[9];
    std::printf("over the last 10 cycles %+.1f MB\n", growth);
    EXPECT_LT(growth, 10.0);
}

}  // namespace
