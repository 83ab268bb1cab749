// Window messages between the program's windows and workers, carried by Qt events.
// Each window has one message handler, its message map. Post queues a message; Send runs
// the handler at once on the UI thread, and from any other thread waits until the UI thread
// has run it. Messages are numbered and carry two words, as window messages do.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/win_types.h"

namespace platform {

using MessageHandler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// Gives the window its message map, replacing an earlier one. Call on the UI thread (the thread
// of the application object). The map goes with the window; a window whose handler uses its own
// members calls RemoveMessageHandler first thing in its destructor, before those members go.
void SetMessageHandler(HWND window, MessageHandler handler);
void RemoveMessageHandler(HWND window);
bool HasMessageHandler(HWND window);

// Queues the message for the window's handler; messages posted from one thread arrive in the
// order posted. disposeIfUndelivered runs when the handler never gets the message: the post
// fails (no map, shutting down; then the result is FALSE) or the message is dropped because the
// window or the application went first. It frees what the message carries.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                 std::function<void()> disposeIfUndelivered = {});

// The window's message map as it stands now; 0 when it has none. A worker that may outlive its
// window takes this when it starts and posts with PostMessageToMap: its message then never
// reaches a later window that was given the same address after this one went.
std::uint64_t MessageMapOf(HWND window);
BOOL PostMessageToMap(HWND window, std::uint64_t map, UINT message, WPARAM wParam, LPARAM lParam,
                      std::function<void()> disposeIfUndelivered = {});

// Runs the handler and gives its result. On the UI thread the handler runs at once. From any
// other thread the call waits until the UI thread has run it; it gives 0 without running it when
// the window has no map, the window goes, messages shut down, or giveUpWhenSet becomes true
// before the UI thread has started the handler. Once started, the handler is always waited for,
// so what wParam and lParam point at stays in use until the call returns.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                    const std::atomic<bool>* giveUpWhenSet = nullptr);

// From here on no message is delivered: pending ones are dropped, posts fail and waiting sends
// from other threads end with 0. Runs by itself when the application's main loop ends or the
// application object is destroyed.
void ShutDownMessages();

}  // namespace platform
