// Set while a back-up or export job runs (set by its starter, cleared only by its worker as
// it ends); a new play is refused meanwhile instead of waiting on the UI thread for the end.
#pragma once

#include <atomic>

#include "platform/sync_event.h"

extern std::atomic<bool> g_exportThread;
extern platform::SyncEvent g_exportDoneEvent;  // auto reset; set as a job's worker ends
