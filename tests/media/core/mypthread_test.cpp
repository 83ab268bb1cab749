// ctest: realtime
// Its stop times have upper limits (a thread that never started stops within 5 ms, one that
// ends by itself within 1 s): on a loaded machine they measure the neighbours, so it runs alone.
#include "media/core/mypthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(Mypthread, NeverStartedStopsAtOnce) {
    mypthread t;
    EXPECT_FALSE(t.threadisrunning());
    auto start = Clock::now();
    EXPECT_TRUE(t.threadstop());
    EXPECT_LT(MsSince(start), 5);
}

struct QuickExit {
    std::atomic<long long> exitAtNs{0};
};

void* SleepThenExit(void* arg) {
    auto* q = static_cast<QuickExit*>(arg);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));  // a short run, then the exit
    q->exitAtNs = Clock::now().time_since_epoch().count();
    mypthread::threadexit();
    return nullptr;
}

TEST(Mypthread, QuickExitIsSeenWithinASlice) {
    QuickExit q;
    mypthread t;
    ASSERT_TRUE(t.threadstart(SleepThenExit, &q));
    EXPECT_TRUE(t.threadisrunning());
    EXPECT_TRUE(t.threadstop());
    auto seenAt = Clock::now().time_since_epoch().count();
    ASSERT_NE(q.exitAtNs.load(), 0);
    EXPECT_LT((seenAt - q.exitAtNs.load()) / 1000000, 30);  // slack for a loaded machine
    EXPECT_FALSE(t.threadisrunning());
}

void* ReturnWithoutExit(void* arg) {
    static_cast<std::atomic<bool>*>(arg)->store(true);
    return nullptr;
}

TEST(Mypthread, RoutineThatReturnedCountsAsEndedAndCanRunAgain) {
    mypthread t;
    for (int run = 0; run < 3; ++run) {
        std::atomic<bool> ran{false};
        ASSERT_TRUE(t.threadstart(ReturnWithoutExit, &ran));
        const auto started = Clock::now();
        while (!ran && MsSince(started) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(ran);
        auto start = Clock::now();
        EXPECT_TRUE(t.threadstop());
        EXPECT_LT(MsSince(start), 1000);
    }
}

// Shared with a routine that outlives its wrapper; static so it outlives the test too.
struct Stubborn {
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
};

void* IgnoreStopThenExitLate(void* arg) {
    auto* s = static_cast<Stubborn*>(arg);
    while (!s->release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    mypthread::threadexit();  // its wrapper is gone by now
    s->done = true;
    return nullptr;
}

TEST(Mypthread, StopTimesOutOnAStubbornRoutineAndItsLateExitIsSafe) {
    static Stubborn s;
    s.release = false;  // fresh on each repetition of the test
    s.done = false;
    auto first = std::make_unique<mypthread>();
    ASSERT_TRUE(first->threadstart(IgnoreStopThenExitLate, &s));
    auto start = Clock::now();
    EXPECT_FALSE(first->threadstop());
    long waited = MsSince(start);
    EXPECT_GE(waited, 4990);
    EXPECT_LT(waited, 6500);
    first.reset();

    // The late exit must neither touch the deleted wrapper nor signal the next run's one.
    mypthread second;
    Stubborn quiet;
    ASSERT_TRUE(second.threadstart(IgnoreStopThenExitLate, &quiet));
    s.release = true;
    while (!s.done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A wrong signal from the late exit would have ended the second run within 30 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(second.threadisrunning());
    quiet.release = true;
    EXPECT_TRUE(second.threadstop());
    EXPECT_TRUE(quiet.done);
}

// Stuck workers stopped one after another within one deadline: the whole stop ends at it, and
// a worker that ended by itself meanwhile still counts as ended though its turn came late.
TEST(Mypthread, WorkersStoppedWithOneDeadlineEndTogetherAtIt) {
    static Stubborn stuck[2];
    for (Stubborn& s : stuck) s.release = false, s.done = false;
    std::atomic<bool> ran{false};
    mypthread first, second, quick;
    ASSERT_TRUE(first.threadstart(IgnoreStopThenExitLate, &stuck[0]));
    ASSERT_TRUE(second.threadstart(IgnoreStopThenExitLate, &stuck[1]));
    ASSERT_TRUE(quick.threadstart(ReturnWithoutExit, &ran));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(1000);
    EXPECT_FALSE(first.threadstop(deadline));
    EXPECT_FALSE(second.threadstop(deadline));
    EXPECT_TRUE(quick.threadstop(deadline));
    const long waited = MsSince(start);
    EXPECT_GE(waited, 990);
    EXPECT_LT(waited, 1500);
    for (Stubborn& s : stuck) s.release = true;
    for (Stubborn& s : stuck)
        while (!s.done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace
