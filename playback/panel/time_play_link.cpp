#include "playback/panel/time_play_link.h"

namespace {

// Points to the installer's table without copying it, so the table must stay alive while
// installed.
const TimePlayLink* g_link = nullptr;  // written and read by the UI thread only
bool g_stopping = false;

}  // namespace

void SetTimePlayLink(const TimePlayLink* link) {
    g_link = link;
}

bool TimePlayRunning() {
    return g_link && g_link->running && g_link->running();
}

void StopTimePlay() {
    if (g_stopping || !g_link) return;
    // Called before the running test, so a pending start is left even when nothing runs yet.
    if (g_link->leaveStart) g_link->leaveStart();
    if (!TimePlayRunning() || !g_link->stop) return;
    g_stopping = true;
    g_link->stop();
    g_stopping = false;
}

const TimePlayLink* RunningTimePlay() {
    return TimePlayRunning() ? g_link : nullptr;
}
