// What the pane workers read of the player panel and where they report: the window their
// messages go to, the panel's aspect mode, its time window and the clock of the last picture.
// The player panel fills it when it is built and as the user changes it; tests register their
// own receiver window. Every field may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win_types.h"

// Aspect modes of the panel: 0 fills the pane, 1 fits 4:3, 2 fits 16:9.
enum PanelAspectMode : int { kAspectFill = 0, kAspectFit43 = 1, kAspectFit169 = 2 };

struct PlayerPanelLink {
    // The player panel's window: WM_PLAY_POSITION, WM_PLAY_ENDED, the map and G-sensor
    // messages go here. Null: nothing is reported.
    std::atomic<HWND> window{nullptr};
    std::atomic<int> aspectMode{kAspectFill};
    // The panel's time window in seconds since 1970, copied from the search page with a play
    // request. A recording outside it is not played unless it was chosen as a local file.
    // Until the panel sets one, every recording lies inside.
    std::atomic<std::uint32_t> windowStart{0};
    std::atomic<std::uint32_t> windowEnd{0xFFFFFFFFu};
    // The wall-clock second (start time + stamp / 1000) of the last picture a panel worker
    // decoded; play by time reads it as its clock.
    std::atomic<std::uint32_t> frameSecond{0};

    void SetTimeWindow(std::uint32_t start, std::uint32_t end) {
        windowStart = start;
        windowEnd = end;
    }
    // True unless both ends of the time window lie before `start` or both after `end`.
    bool TimeWindowOverlaps(std::uint32_t start, std::uint32_t end) const {
        const std::uint32_t from = windowStart, to = windowEnd;
        return !((from < start && to < start) || (from > end && to > end));
    }
};

extern PlayerPanelLink g_playerPanelLink;

// The aspect mode the video workers draw with.
inline int GetAspectMode() {
    return g_playerPanelLink.aspectMode;
}
