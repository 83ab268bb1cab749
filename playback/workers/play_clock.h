// The monotonic clock the play workers pace by, and their waits: on the pane's wake (woken by
// what may end the wait, and at the deadline), or in slices for what signals nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "playback/context/pane_wake.h"

// Microseconds of the monotonic clock.
inline std::int64_t PlayClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The longest a worker sleeps before it looks at its stop flag and its pane's commands again.
constexpr std::int64_t kWaitSliceUs = 10000;

// Waits until the clock reaches `deadlineUs`, in slices, ending early as soon as `interrupted`
// returns true. True when the deadline was reached, false when interrupted.
template <typename Interrupted>
bool WaitUntilUs(std::int64_t deadlineUs, Interrupted interrupted) {
    for (;;) {
        if (interrupted()) return false;
        const std::int64_t now = PlayClockUs();
        if (now >= deadlineUs) return true;
        const std::int64_t step = deadlineUs - now < kWaitSliceUs ? deadlineUs - now : kWaitSliceUs;
        std::this_thread::sleep_for(std::chrono::microseconds(step));
    }
}

// The same for a duration from now.
template <typename Interrupted>
bool WaitForUs(std::int64_t durationUs, Interrupted interrupted) {
    return WaitUntilUs(PlayClockUs() + durationUs, interrupted);
}

// The longest a wait on a pane's wake sleeps before it asks again, for a change that did not
// signal the wake. Every change a worker waits for signals it, and each wait asks for it under
// the wake's lock, so this is only a backstop: a paced worker wakes once per picture.
constexpr std::int64_t kWakeRecheckUs = 250000;

// Waits on the pane's wake until the clock reaches `deadlineUs`, ending early as soon as
// `interrupted` returns true. True when the deadline was reached, false when interrupted.
template <typename Interrupted>
bool WaitUntilUs(PaneWake& wake, std::int64_t deadlineUs, Interrupted interrupted) {
    return wake.WaitUntil(deadlineUs, kWakeRecheckUs, &PlayClockUs, interrupted);
}

template <typename Interrupted>
bool WaitForUs(PaneWake& wake, std::int64_t durationUs, Interrupted interrupted) {
    return WaitUntilUs(wake, PlayClockUs() + durationUs, interrupted);
}
