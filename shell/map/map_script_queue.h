// The scripts waiting for the map page, in the order they were queued. Any thread may queue;
// the UI thread takes them once the page has loaded. The queue is bounded: when it is full the
// oldest track point goes, so a long wait keeps the newest part of the track. A queued clear
// of the track drops the points queued before it, which it would erase anyway.
#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

enum class MapScriptKind { kPoint, kClearTrack, kOther };

class MapScriptQueue {
  public:
    static constexpr std::size_t kDefaultBound = 1000;

    explicit MapScriptQueue(std::size_t bound = kDefaultBound) : bound_(bound ? bound : 1) {}

    void Push(const QString& script, MapScriptKind kind);
    // Every queued script, oldest first; the queue is empty afterwards.
    std::vector<QString> TakeAll();
    void Clear();
    std::size_t Size() const;
    std::size_t Bound() const { return bound_; }

  private:
    struct Entry {
        QString script;
        MapScriptKind kind;
    };
    const std::size_t bound_;
    mutable std::mutex lock_;
    std::deque<Entry> entries_;
};
