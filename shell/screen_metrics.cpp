/*
 * Works out the screen sizes afresh on each call: an override is returned whole, else Qt's primary
 * screen is read and a height from the environment laid over it. The mutex guards only the
 * override.
 */
#include "shell/screen_metrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
std::optional<ScreenMetrics> g_override;

std::optional<int> HeightFromEnvironment() {
    const char* text = std::getenv("KORVANE_SCREEN_HEIGHT");
    if (!text || !*text) return std::nullopt;
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [last, error] = std::from_chars(text, end, value);
    // The whole text must be a positive int: "900px", "+900" or a number too large for int leaves
    // the screen's height in force.
    if (error != std::errc() || last != end || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

ScreenMetrics GetScreenMetrics() {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_override) return *g_override;
    }
    ScreenMetrics metrics;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        metrics.width = screen->geometry().width();
        metrics.height = screen->geometry().height();
        metrics.usableWidth = screen->availableGeometry().width();
        metrics.usableHeight = screen->availableGeometry().height();
    }
    if (std::optional<int> height = HeightFromEnvironment()) {
        metrics.height = *height;
        // Only ever lowers the usable height: with 768 asked for, 1040 becomes 768 but 700 stays
        // 700.
        metrics.usableHeight = std::min(metrics.usableHeight, *height);
    }
    return metrics;
}

int ScreenHeight() {
    return GetScreenMetrics().height;
}

void SetScreenMetricsOverride(std::optional<ScreenMetrics> metrics) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_override = metrics;
}
