// The screen sizes the main dialog lays itself out for, read in one place so that tests and
// process tests can choose them.
#pragma once

#include <optional>

struct ScreenMetrics {
    int width = 0;        // the whole primary screen
    int height = 0;       // the height that picks the layout
    int usableWidth = 0;  // the screen without task bars, for a window's client area
    int usableHeight = 0;
};

// The primary screen's metrics. KORVANE_SCREEN_HEIGHT (a positive number) replaces the height,
// and caps the usable height, for players started by process tests; an override set by
// SetScreenMetricsOverride replaces everything.
ScreenMetrics GetScreenMetrics();
int ScreenHeight();

// Tests: fixed metrics while set; std::nullopt goes back to the screen.
void SetScreenMetricsOverride(std::optional<ScreenMetrics> metrics);
