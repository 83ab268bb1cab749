// What a pane's workers sleep on: one condition per pane, signalled whenever something that
// may end a worker's wait changes (stop, seek, speed, play state, audibility, the pane's time
// line, the group's clock). A wait sleeps until its deadline unless signalled, so a paced
// worker wakes about once per picture instead of in short slices.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class PaneWake {
  public:
    // Any thread, after the change was made.
    void Notify() {
        { std::lock_guard<std::mutex> hold(mutex_); }
        changed_.notify_all();
    }

    // Waits until the monotonic clock (µs, as PlayClockUs) reaches `deadlineUs`, ending
    // early as soon as `interrupted` returns true; it is asked again after every signal and at
    // least every `recheckUs`, for a change that signals nothing. True at the deadline.
    template <typename Clock, typename Interrupted>
    bool WaitUntil(std::int64_t deadlineUs, std::int64_t recheckUs, Clock now,
                   Interrupted interrupted) {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            if (interrupted()) return false;
            const std::int64_t at = now();
            if (at >= deadlineUs) return true;
            const std::int64_t until = deadlineUs - at < recheckUs ? deadlineUs : at + recheckUs;
            changed_.wait_until(
                hold, std::chrono::steady_clock::time_point(std::chrono::microseconds(until)));
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// An atomic whose every change signals a pane's wake, so that no writer can forget it. A write
// of the value it already holds changes nothing a waiter asks for and wakes no one: a driver
// that restates every pane's state each tick costs no wake-ups. Reads are those of
// std::atomic; a pointer to it is a plain const std::atomic<T>* for readers.
template <typename T>
class WakingAtomic : public std::atomic<T> {
  public:
    explicit WakingAtomic(T value) : std::atomic<T>(value) {}

    void Bind(PaneWake* wake) { wake_ = wake; }

    T operator=(T value) {
        store(value);
        return value;
    }
    void store(T value) { exchange(value); }
    T exchange(T value) {
        const T before = std::atomic<T>::exchange(value);
        if (before != value) Signal();
        return before;
    }
    bool compare_exchange_strong(T& expected, T value) {
        const bool swapped = std::atomic<T>::compare_exchange_strong(expected, value);
        if (swapped) Signal();
        return swapped;
    }
    T operator++() {
        const T after = std::atomic<T>::operator++();
        Signal();
        return after;
    }
    T operator--() {
        const T after = std::atomic<T>::operator--();
        Signal();
        return after;
    }

  private:
    void Signal() {
        if (PaneWake* wake = wake_.load()) wake->Notify();
    }

    std::atomic<PaneWake*> wake_{nullptr};
};
