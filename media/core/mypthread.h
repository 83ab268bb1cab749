// Runs one routine on a worker thread and lets the UI thread stop it with a bounded wait
// that keeps the UI thread's events flowing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class mypthread {
  public:
    typedef void* (*ThreadRoutine)(void* arg);

    mypthread();
    virtual ~mypthread();
    mypthread(const mypthread&) = delete;
    mypthread& operator=(const mypthread&) = delete;

    // True when the thread was created.
    bool threadstart(ThreadRoutine routine, void* arg);
    bool threadisrunning();
    // Called by a routine on each of its return paths: signals the wrapper that started the
    // calling routine. Touches no wrapper object, so it is safe after a timed-out stop
    // deleted the wrapper; does nothing off a routine's thread.
    static void threadexit();
    // Waits up to 5000 ms for the routine to end. True when it has ended, false when it was
    // still running when the time ran out (the thread is then left to finish on its own).
    bool threadstop();
    // The same wait, ending at `deadline` instead: one stop of several workers shares one
    // bounded wait, so workers stuck in reads of a vanished disk never add up. It also ends as
    // soon as `leave` (asked between the wait's slices) says the routine is not worth waiting
    // for, as one held by a disk that does not answer.
    bool threadstop(std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& leave = nullptr);
    static std::chrono::steady_clock::time_point StopDeadline();

    // State shared by the wrapper and its running routine; lives until both let go of it.
    struct RunBlock;

  private:
    void ForgetThread();

    std::thread m_thread;
    bool m_running = false;
    // Recursive so that a UI event dispatched during a stop may query this wrapper.
    std::recursive_mutex m_mutex;
    std::shared_ptr<RunBlock> m_block;
};
