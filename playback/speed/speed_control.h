// The speed commands of the player: the fast, slow and normal buttons, hot keys and wheel queue
// a command; one background thread takes the last queued command, asks the UI thread to apply
// it, and holds for two seconds before it takes another. A command queued during the hold is
// dropped. The thread only asks: the change of exponents, label, tooltips and seeks is the
// applier's, run on the UI thread.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

enum SpeedCommand : int { kSpeedFaster = 0, kSpeedSlower = 1, kSpeedNormal = 2, kSpeedNone = 3 };

// 1 while a new command may be queued; cleared by a queued command, set again at the end of the
// thread's pass.
extern std::atomic<bool> g_speedReady;
// Set by the main dialog's close to end the thread.
extern std::atomic<bool> g_speedThreadQuit;

// Runs on the UI thread for every command the thread takes; `wheel` marks a wheel command.
using SpeedApplier = std::function<void(int command, bool wheel)>;
// The applier and the object whose thread runs it; a null target removes the applier (the
// panel's end). Commands taken while none is set change nothing.
void SetSpeedApplier(QObject* target, SpeedApplier applier);

// Queues the command unless a hold runs, and starts the thread when there is none. True when
// the command was queued.
bool QueueSpeedCommand(int command, bool wheel);

// The hold after an applied command (2000 ms); tests shorten it.
void SetSpeedHoldMs(int ms);
int SpeedHoldMs();

// True while a queued command waits for the thread to take it. The ready mark alone does not
// say a command was applied: a command queued during the thread's idle sleep is still waiting
// when that pass ends and sets the mark.
bool SpeedCommandQueued();
// True while the speed thread exists.
bool SpeedThreadRunning();

// The close: sets g_speedThreadQuit and waits for the thread, at most `timeoutMs`, keeping the
// UI thread's events flowing. The hold is cut into short slices, so the end comes within one
// slice. Afterwards commands may start a new thread (the flags are set back). True when the
// thread has ended.
bool EndSpeedThread(int timeoutMs = 5000);
