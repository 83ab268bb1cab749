// The pane's wake: a worker waiting for a far deadline ends as soon as one of the pane's
// waking flags is written, whichever way it is written; without a signal it sleeps to its
// deadline in one piece rather than in short slices; a write of the value a flag already holds
// wakes no one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <thread>

#include "playback/context/pane_wake.h"
#include "playback/context/play_channel.h"
#include "playback/workers/play_clock.h"

namespace {

long ThreadVoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

TEST(PaneWake, EveryWriteOfAWakingFlagEndsAWait) {
    struct Case {
        const char* how;
        std::function<void(PlayChannel&, PlayRun&)> write;
        std::function<bool(const PlayChannel&, const PlayRun&)> ends;
    } const cases[] = {
        {"stop by assignment", [](PlayChannel&, PlayRun& r) { r.videoStop = true; },
         [](const PlayChannel&, const PlayRun& r) { return r.videoStop.load(); }},
        {"seek by store", [](PlayChannel&, PlayRun& r) { r.audioSeekRequest.store(true); },
         [](const PlayChannel&, const PlayRun& r) { return r.audioSeekRequest.load(); }},
        {"hold by exchange", [](PlayChannel& p, PlayRun&) { p.audioHold.exchange(0); },
         [](const PlayChannel& p, const PlayRun&) { return p.audioHold == 0; }},
        {"state by compare-exchange",
         [](PlayChannel& p, PlayRun&) {
             int expected = kPlayStopped;
             p.playState.compare_exchange_strong(expected, kPlayPaused);
         },
         [](const PlayChannel& p, const PlayRun&) { return p.playState == kPlayPaused; }},
        {"speed by increment", [](PlayChannel& p, PlayRun&) { ++p.speedExponent; },
         [](const PlayChannel& p, const PlayRun&) { return p.speedExponent == 1; }},
    };
    for (const Case& c : cases) {
        PlayChannel pane(8);
        PlayRun run;
        run.BindWake(pane.wake);
        bool reachedDeadline = true;
        std::int64_t endedUs = 0;
        std::thread waiter([&] {
            // A deadline and a recheck far beyond the test's limit: only the signal ends it.
            reachedDeadline = pane.wake->WaitUntil(PlayClockUs() + 60000000, 60000000, &PlayClockUs,
                                                   [&] { return c.ends(pane, run); });
            endedUs = PlayClockUs();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it fall asleep
        const std::int64_t writtenUs = PlayClockUs();
        c.write(pane, run);
        waiter.join();
        EXPECT_FALSE(reachedDeadline) << c.how;
        EXPECT_LT(endedUs - writtenUs, 2000000) << c.how;
    }
}

TEST(PaneWake, WithoutASignalAWaitSleepsToItsDeadlineWakingOnlyToAskAgain) {
    PaneWake wake;
    const long before = ThreadVoluntarySwitches();
    const std::int64_t deadline = PlayClockUs() + 200000;
    EXPECT_TRUE(WaitUntilUs(wake, deadline, [] { return false; }));
    EXPECT_GE(PlayClockUs(), deadline);
    // It wakes only at its recheck, not in 10 ms slices.
    EXPECT_LE(ThreadVoluntarySwitches() - before, 200000 / kWakeRecheckUs + 3);
}

TEST(PaneWake, AWriteOfTheHeldValueWakesNoOne) {
    PlayChannel pane(8);
    PlayRun run;
    run.BindWake(pane.wake);
    std::atomic<int> asked{0};
    std::thread waiter([&] {
        pane.wake->WaitUntil(PlayClockUs() + 60000000, 60000000, &PlayClockUs, [&] {
            ++asked;
            return run.videoStop.load();
        });
    });
    // Asked once, under the wake's lock: from here on every signal wakes it.
    const std::int64_t limit = PlayClockUs() + 10000000;
    while (asked == 0 && PlayClockUs() < limit) std::this_thread::yield();
    ASSERT_EQ(asked, 1);
    for (int i = 0; i < 20; ++i) {
        pane.audioHold = 1;  // as it was
        pane.playState.store(kPlayStopped);
        pane.speedExponent.exchange(0);
        run.audioSeekRequest = false;
    }
    run.videoStop = true;
    waiter.join();
    // The stop's wake, and room for one spurious wake-up of the condition.
    EXPECT_LE(asked, 3);
}

}  // namespace
