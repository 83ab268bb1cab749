// The follower against a model of an output that takes 32-ms buffers at its own pace: blocks
// of 80 ms are pushed 120 ms before they are due, played shorter or longer as the follower
// says, and the offset of the sound heard stays small once it has learnt the output's pace.
#include "playback/workers/sound_clock_follower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

struct Queued {
    double outMs;        // left to play
    double stampMs;      // the recording's ms at its front
    double stampPerOut;  // recording ms per ms played
};

// Plays `seconds` on an output running at `pace` of the clock; gives the largest offset of
// the sound heard after `settleS`, and the offset at the end.
std::pair<double, double> Follow(double pace, double seconds, double settleS) {
    SoundClockFollower follower;
    std::deque<Queued> queue;
    double nextTakeS = 0, lastTakeS = 0, lastTakenMs = 0;
    double stamp = 0, largest = 0, last = 0;
    bool pushed = false;
    for (;;) {
        const double nowS = stamp / 1000 - 0.12;  // block due at stamp, pushed 120 ms before
        if (nowS > seconds) break;
        while (nextTakeS <= nowS) {  // the output takes a buffer of 32 ms of its own
            double want = 32, took = 0;
            while (want > 1e-9 && !queue.empty()) {
                Queued& q = queue.front();
                const double n = std::min(want, q.outMs);
                q.outMs -= n;
                q.stampMs += n * q.stampPerOut;
                want -= n;
                took += n;
                if (q.outMs <= 1e-9) queue.pop_front();
            }
            lastTakeS = nextTakeS;
            lastTakenMs = took;
            nextTakeS += 0.032 / pace;
        }
        double unheard = std::max(0.0, lastTakenMs - (nowS - lastTakeS) * 1000 * pace);
        for (const Queued& q : queue) unheard += q.outMs;
        double takeOut = 0;
        if (pushed) {
            const double behind = nowS * 1000 - (stamp - unheard);
            if (nowS > settleS) largest = std::max(largest, std::abs(behind));
            last = behind;
            takeOut = follower.Correction(behind, 80);
            EXPECT_LE(std::abs(takeOut), 8.0 + 1e-9);
        } else {
            queue.push_back({std::max(0.0, 120 - unheard), stamp, 0});  // lead-in silence
        }
        queue.push_back({80 - takeOut, stamp, 80 / (80 - takeOut)});
        pushed = true;
        stamp += 80;
    }
    return {largest, last};
}

TEST(SoundClockFollower, KeepsTheHeardSoundWithThePictureOnAnOutputSlowOrFast) {
    for (const double pace : {0.951, 0.97, 1.0, 1.03, 1.07}) {
        SCOPED_TRACE(pace);
        const auto [largest, last] = Follow(pace, 60, 4);
        EXPECT_LT(largest, 20.0);
        EXPECT_LT(std::abs(last), 10.0);
    }
}

TEST(SoundClockFollower, AnOutputTooFarOffIsFollowedAtATenthAndNoMore) {
    // 20 % slow: the follower gives its most, and the sound falls behind at the rest.
    SoundClockFollower follower;
    for (int i = 0; i < 100; ++i) EXPECT_DOUBLE_EQ(follower.Correction(500, 80), 8.0);
    EXPECT_DOUBLE_EQ(follower.Rate(), 8.0);
    EXPECT_DOUBLE_EQ(follower.Correction(-2000, 80), -8.0);
}

}  // namespace
