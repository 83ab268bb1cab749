// What the player panel, the speed commands and the main dialog ask of play by time without
// reaching up to the search page that drives it: whether it runs, and its commands on the
// group's clock. The search page installs the link; without one play by time never runs.
// UI thread only.
#pragma once

#include <cstdint>

struct TimePlayLink {
    bool (*running)() = nullptr;
    void (*stop)() = nullptr;  // ends play by time and stops its panes
    void (*pause)() = nullptr;
    bool (*paused)() = nullptr;  // the group's clock stands (Pause or Step)
    void (*play)() = nullptr;
    void (*step)() = nullptr;
    // Speed exponent of the group; the speed commands compute it from the current one.
    int (*exponent)() = nullptr;
    void (*setExponent)(int exponent) = nullptr;
    // The group's clock in seconds since 1970, and a seek of it.
    std::uint32_t (*clockSeconds)() = nullptr;
    // The same clock in ms of recorder time (what a cut mark takes).
    std::int64_t (*clockMs)() = nullptr;
    void (*seek)(std::uint32_t seconds) = nullptr;
    // The part of the range the slider shows (at most an hour, holding the clock).
    void (*window)(std::uint32_t* from, std::uint32_t* to) = nullptr;
    // Leaves a start of play by time that still reads the disks (nothing plays from it).
    void (*leaveStart)() = nullptr;
};

// Null removes the link.
void SetTimePlayLink(const TimePlayLink* link);
bool TimePlayRunning();
// Leaves a start still reading the disks; stops play by time when it runs; not re-entered from
// its own stop.
void StopTimePlay();
// The link while play by time runs, else null.
const TimePlayLink* RunningTimePlay();
