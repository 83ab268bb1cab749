#include "shell/export_busy.h"

std::atomic<bool> g_exportRunning{false};
