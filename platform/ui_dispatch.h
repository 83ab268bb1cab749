// Lets plain code that waits on the UI thread keep the UI thread's events flowing.
#pragma once

namespace platform {

// True on the thread that runs the application's event loop (false when there is none).
bool IsUiThread();

// Processes the UI thread's pending events, user input excepted. A no-op when there is no
// application or when called off the UI thread.
void DispatchPendingUiEvents();

}  // namespace platform
