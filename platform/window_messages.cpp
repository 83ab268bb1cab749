#include "platform/window_messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// How often a waiting send looks whether it should give up.
constexpr std::chrono::milliseconds kGiveUpPoll{20};

// The hand-over between a sending worker and the UI thread.
struct SendState {
    enum class Phase { Queued, Running, Done, Dropped };
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Queued;
    LRESULT result = 0;

    void Finish(Phase last, LRESULT value) {
        std::lock_guard<std::mutex> lock(mutex);
        if (phase == Phase::Done || phase == Phase::Dropped) return;
        phase = last;
        result = value;
        changed.notify_all();
    }
    // Moves a message not yet started to Dropped; false when the UI thread has it already.
    bool DropIfQueued() {
        std::lock_guard<std::mutex> lock(mutex);
        if (phase != Phase::Queued) return false;
        phase = Phase::Dropped;
        return true;
    }
    bool Start() {
        std::lock_guard<std::mutex> lock(mutex);
        if (phase != Phase::Queued) return false;
        phase = Phase::Running;
        return true;
    }
};

class MessageEvent : public QEvent {
  public:
    MessageEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(Type()), window(window), message(message), wParam(wParam), lParam(lParam) {}
    ~MessageEvent() override {
        if (delivered) return;
        if (dispose) dispose();
        if (send) send->Finish(SendState::Phase::Dropped, 0);
    }
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    HWND window;
    std::uint64_t windowId = 0;  // set when queued
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::function<void()> dispose;
    std::shared_ptr<SendState> send;
    bool delivered = false;
};

class Dispatcher;

// Every window with a message map. Locked briefly; never held while a handler runs.
struct Registry {
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<MessageHandler> handler;
    };
    std::mutex mutex;
    std::unordered_map<HWND, Entry> windows;
    std::uint64_t nextId = 1;
    Dispatcher* dispatcher = nullptr;
    QThread* uiThread = nullptr;
    bool shutDown = false;

    std::shared_ptr<MessageHandler> HandlerOf(HWND window, std::uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = windows.find(window);
        if (shutDown || it == windows.end() || it->second.id != id) return nullptr;
        return it->second.handler;
    }
    bool StillTakes(HWND window, std::uint64_t id) { return HandlerOf(window, id) != nullptr; }
};

// Outlives every static destructor that might still post.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// Receives every queued message on the UI thread and hands it to its window's map. One queue
// for all windows keeps the order of posts.
class Dispatcher : public QObject {
  public:
    explicit Dispatcher(QObject* parent) : QObject(parent) {}
    ~Dispatcher() override {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.shutDown = true;
        registry.dispatcher = nullptr;
        // The queued messages are destroyed after this, each one disposing of what it carries.
    }

    bool event(QEvent* e) override {
        if (e->type() != MessageEvent::Type()) return QObject::event(e);
        auto* message = static_cast<MessageEvent*>(e);
        std::shared_ptr<MessageHandler> handler =
            TheRegistry().HandlerOf(message->window, message->windowId);
        if (!handler) return true;  // the event's destructor disposes of it
        if (message->send && !message->send->Start()) return true;
        message->delivered = true;
        LRESULT result = (*handler)(message->message, message->wParam, message->lParam);
        if (message->send) message->send->Finish(SendState::Phase::Done, result);
        return true;
    }
};

// Called on the UI thread with the registry locked.
void EnsureDispatcher(Registry& registry) {
    if (registry.dispatcher || registry.shutDown) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    registry.uiThread = app->thread();
    registry.dispatcher = new Dispatcher(app);
    QObject::connect(app, &QCoreApplication::aboutToQuit, registry.dispatcher,
                     [] { ShutDownMessages(); });
}

// Queues a message and gives the id of its window, or 0 when nothing takes it; then the event
// stays with the caller, whose destruction of it (outside the lock) disposes of it.
// A map other than 0 must still be the window's.
std::uint64_t Enqueue(std::unique_ptr<MessageEvent>& event, std::uint64_t map = 0) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(event->window);
    if (registry.shutDown || !registry.dispatcher || it == registry.windows.end()) return 0;
    if (map != 0 && it->second.id != map) return 0;
    event->windowId = it->second.id;
    QCoreApplication::postEvent(registry.dispatcher, event.release());
    return it->second.id;
}

bool OnUiThread() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.uiThread && QThread::currentThread() == registry.uiThread;
}

std::shared_ptr<MessageHandler> CurrentHandler(HWND window) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(window);
    return it == registry.windows.end() ? nullptr : it->second.handler;
}

}  // namespace

void SetMessageHandler(HWND window, MessageHandler handler) {
    if (!window) return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    EnsureDispatcher(registry);
    auto shared = std::make_shared<MessageHandler>(std::move(handler));
    auto it = registry.windows.find(window);
    if (it != registry.windows.end()) {
        it->second.handler = std::move(shared);  // queued messages go to the new map
        return;
    }
    registry.windows.emplace(window, Registry::Entry{registry.nextId++, std::move(shared)});
    if (registry.dispatcher) {
        QObject::connect(
            window, &QObject::destroyed, registry.dispatcher,
            [window] { RemoveMessageHandler(window); }, Qt::DirectConnection);
    }
}

void RemoveMessageHandler(HWND window) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.windows.erase(window);
}

bool HasMessageHandler(HWND window) {
    return CurrentHandler(window) != nullptr;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                 std::function<void()> disposeIfUndelivered) {
    auto event = std::make_unique<MessageEvent>(window, message, wParam, lParam);
    event->dispose = std::move(disposeIfUndelivered);
    return Enqueue(event) != 0 ? TRUE : FALSE;
}

std::uint64_t MessageMapOf(HWND window) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(window);
    return it == registry.windows.end() ? 0 : it->second.id;
}

BOOL PostMessageToMap(HWND window, std::uint64_t map, UINT message, WPARAM wParam, LPARAM lParam,
                      std::function<void()> disposeIfUndelivered) {
    if (map == 0) {
        if (disposeIfUndelivered) disposeIfUndelivered();
        return FALSE;
    }
    auto event = std::make_unique<MessageEvent>(window, message, wParam, lParam);
    event->dispose = std::move(disposeIfUndelivered);
    return Enqueue(event, map) != 0 ? TRUE : FALSE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                    const std::atomic<bool>* giveUpWhenSet) {
    if (OnUiThread()) {
        std::shared_ptr<MessageHandler> handler = CurrentHandler(window);
        return handler ? (*handler)(message, wParam, lParam) : 0;
    }
    auto state = std::make_shared<SendState>();
    auto event = std::make_unique<MessageEvent>(window, message, wParam, lParam);
    event->send = state;
    std::uint64_t windowId = Enqueue(event);
    if (windowId == 0) return 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->changed.wait_for(lock, kGiveUpPoll, [&] {
                return state->phase == SendState::Phase::Done ||
                       state->phase == SendState::Phase::Dropped;
            });
            if (state->phase == SendState::Phase::Done) return state->result;
            if (state->phase == SendState::Phase::Dropped) return 0;
            if (state->phase == SendState::Phase::Running) {
                // Too late to give up: the flag's owner may already be gone, so only the
                // handler's end is awaited.
                state->changed.wait(lock,
                                    [&] { return state->phase != SendState::Phase::Running; });
                return state->phase == SendState::Phase::Done ? state->result : 0;
            }
        }
        bool giveUp =
            (giveUpWhenSet && giveUpWhenSet->load()) || !TheRegistry().StillTakes(window, windowId);
        if (giveUp && state->DropIfQueued()) return 0;
    }
}

void ShutDownMessages() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.shutDown = true;
}

}  // namespace platform
