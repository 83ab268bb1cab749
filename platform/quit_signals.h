// Brings SIGINT, SIGTERM and SIGHUP to the UI thread, so that a Ctrl+C, a logout or a kill
// closes a program as its close box does.
#pragma once

#include <functional>

namespace platform {

// Installs the handlers of the three signals. The first signal to arrive calls onQuit on the
// UI thread, from the event loop (a self-pipe watched by a socket notifier); a second one
// while the program is still closing ends the process at once with 128 + the signal's number.
// Needs the application object; call it once, on the UI thread.
void InstallQuitSignals(std::function<void()> onQuit);

// Handlers back to the system's defaults: for a program that is about to end by itself.
void RemoveQuitSignals();

}  // namespace platform
