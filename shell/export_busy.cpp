/*
 * Defines the export job's flag and event, both starting unset.
 */
#include "shell/export_busy.h"

std::atomic<bool> g_exportThread{false};
platform::SyncEvent g_exportDoneEvent{false, false};
