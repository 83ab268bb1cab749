#include "playback/speed/speed_control.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui_dispatch.h"

std::atomic<bool> g_speedReady{true};
std::atomic<bool> g_speedThreadQuit{false};

namespace {

constexpr int kIdleMs = 100;
constexpr int kSliceMs = 10;

struct QueuedCommand {
    int command;
    bool wheel;
};

std::mutex g_commandLock;
std::deque<QueuedCommand> g_speedCommands;  // under g_commandLock

std::mutex g_applierLock;
QPointer<QObject> g_applierTarget;  // under g_applierLock
SpeedApplier g_applier;             // under g_applierLock

std::atomic<int> g_holdMs{2000};

// The thread and its end mark; the thread itself touches only these statics.
std::mutex g_threadLock;
std::unique_ptr<std::thread> g_speedThread;  // under g_threadLock
std::atomic<bool> g_threadEnded{true};

// A thread still there when the program's statics go (no close ran) is ended, not abandoned.
struct SpeedThreadReaper {
    ~SpeedThreadReaper() {
        g_speedThreadQuit = true;
        if (g_speedThread && g_speedThread->joinable()) g_speedThread->join();
    }
} g_speedThreadReaper;

// Sleeps in short slices; false when the quit flag ended the sleep.
bool SleepWatchingQuit(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!g_speedThreadQuit) {
        const qint64 left = ms - timer.elapsed();
        if (left <= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(left, kSliceMs)));
    }
    return false;
}

void AskUiToApply(const QueuedCommand& command) {
    std::lock_guard<std::mutex> hold(g_applierLock);
    if (!g_applierTarget || !g_applier) return;
    SpeedApplier applier = g_applier;
    QMetaObject::invokeMethod(
        g_applierTarget.data(), [applier, command] { applier(command.command, command.wheel); },
        Qt::QueuedConnection);
}

// Takes the last queued command and asks the UI thread to apply it, both under the list's lock:
// once the list is seen empty, the taken command's application is already posted.
QueuedCommand TakeAndPostLastCommand() {
    std::lock_guard<std::mutex> hold(g_commandLock);
    QueuedCommand last{kSpeedNone, false};
    if (!g_speedCommands.empty()) last = g_speedCommands.back();
    g_speedCommands.clear();
    if (last.command != kSpeedNone) AskUiToApply(last);
    return last;
}

void SpeedThreadProc() {
    while (!g_speedThreadQuit) {
        const QueuedCommand command = TakeAndPostLastCommand();
        if (command.command == kSpeedNone) {
            SleepWatchingQuit(kIdleMs);
        } else {
            SleepWatchingQuit(g_holdMs);
        }
        g_speedReady = true;
    }
    g_threadEnded = true;
}

void StartSpeedThread() {
    std::lock_guard<std::mutex> hold(g_threadLock);
    if (g_speedThread) return;
    g_threadEnded = false;
    g_speedThread = std::make_unique<std::thread>(SpeedThreadProc);
}

}  // namespace

void SetSpeedApplier(QObject* target, SpeedApplier applier) {
    std::lock_guard<std::mutex> hold(g_applierLock);
    g_applierTarget = target;
    g_applier = target ? std::move(applier) : SpeedApplier();
}

bool QueueSpeedCommand(int command, bool wheel) {
    if (command < kSpeedFaster || command > kSpeedNormal) return false;
    bool ready = true;
    if (!g_speedReady.compare_exchange_strong(ready, false)) return false;
    {
        std::lock_guard<std::mutex> hold(g_commandLock);
        g_speedCommands.push_back({command, wheel});
    }
    StartSpeedThread();
    return true;
}

void SetSpeedHoldMs(int ms) {
    g_holdMs = ms < 0 ? 0 : ms;
}

int SpeedHoldMs() {
    return g_holdMs;
}

bool SpeedCommandQueued() {
    std::lock_guard<std::mutex> hold(g_commandLock);
    return !g_speedCommands.empty();
}

bool SpeedThreadRunning() {
    std::lock_guard<std::mutex> hold(g_threadLock);
    return g_speedThread != nullptr;
}

bool EndSpeedThread(int timeoutMs) {
    g_speedThreadQuit = true;
    QElapsedTimer timer;
    timer.start();
    while (!g_threadEnded && timer.elapsed() < timeoutMs) {
        platform::DispatchPendingUiEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard<std::mutex> hold(g_threadLock);
    if (!g_threadEnded) return false;  // stays asked to quit; its handle is kept
    if (g_speedThread) {
        g_speedThread->join();
        g_speedThread.reset();
    }
    {
        std::lock_guard<std::mutex> commands(g_commandLock);
        g_speedCommands.clear();
    }
    g_speedThreadQuit = false;
    g_speedReady = true;
    return true;
}
