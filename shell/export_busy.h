// Set while an export of recordings runs; a new play is refused meanwhile instead of waiting
// for the export's end on the UI thread.
#pragma once

#include <atomic>

extern std::atomic<bool> g_exportRunning;
