#include "media/core/mypthread.h"

#include <atomic>
#include <chrono>
#include <system_error>

#include "platform/sync_event.h"
#include "platform/ui_dispatch.h"

struct mypthread::RunBlock {
    platform::SyncEvent exitEvent{false, false};  // auto reset
    std::atomic<bool> ended{false};               // the routine has returned
};

namespace {

constexpr int kStopWaitMs = 5000;
constexpr unsigned kSliceMs = 10;

thread_local mypthread::RunBlock* t_ownBlock = nullptr;

}  // namespace

mypthread::mypthread() = default;

mypthread::~mypthread() {
    threadstop();
}

void mypthread::ForgetThread() {
    if (!m_thread.joinable()) return;
    if (m_block && m_block->ended)
        m_thread.join();
    else
        m_thread.detach();
}

bool mypthread::threadstart(ThreadRoutine routine, void* arg) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_running = false;
    ForgetThread();
    // A fresh block per run: a routine of an earlier run can never signal this one.
    auto block = std::make_shared<RunBlock>();
    try {
        m_thread = std::thread([block, routine, arg] {
            t_ownBlock = block.get();
            routine(arg);
            t_ownBlock = nullptr;
            block->ended = true;
            block->exitEvent.Set();  // also covers a return path that forgot threadexit
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_block = std::move(block);
    m_running = true;
    return true;
}

bool mypthread::threadisrunning() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_running;
}

void mypthread::threadexit() {
    if (t_ownBlock) t_ownBlock->exitEvent.Set();
}

std::chrono::steady_clock::time_point mypthread::StopDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
}

bool mypthread::threadstop() {
    return threadstop(StopDeadline());
}

bool mypthread::threadstop(std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& leave) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_running) {
        if (m_block) m_block->exitEvent.Reset();
        return true;
    }
    const std::shared_ptr<RunBlock> block = m_block;
    bool signalled = false;
    for (;;) {
        // Past the deadline the ended routine is still taken: only a look, no wait.
        if (block->exitEvent.Wait(std::chrono::steady_clock::now() < deadline ? kSliceMs : 0)) {
            signalled = true;
            // threadexit comes just before the return; wait on for the thread to end.
            if (block->ended) break;
        } else {
            platform::DispatchPendingUiEvents();
            // A stop run by a dispatched event has already finished this run.
            if (!m_running || m_block != block) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline || (leave && leave())) break;
    }
    const bool ended = signalled || block->ended;
    ForgetThread();
    m_running = false;
    block->exitEvent.Reset();
    return ended;
}
