/*
 * Keeps the waiting scripts in order, with each method here holding the one lock for its whole
 * work. Push makes room before it appends, so the size never passes the bound.
 */
#include "shell/map/map_script_queue.h"

#include <algorithm>

void MapScriptQueue::Push(const QString& script, MapScriptKind kind) {
    std::lock_guard<std::mutex> hold(lock_);
    if (kind == MapScriptKind::kClearTrack) {
        entries_.erase(
            std::remove_if(entries_.begin(), entries_.end(),
                           [](const Entry& e) { return e.kind == MapScriptKind::kPoint; }),
            entries_.end());
    }
    // With a bound of 3 and a clear, A and B queued, pushing point C drops A and keeps the clear.
    // With no point queued the oldest entry goes; the bound is at least 1, so there is one.
    if (entries_.size() >= bound_) {
        auto oldestPoint = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) {
            return e.kind == MapScriptKind::kPoint;
        });
        entries_.erase(oldestPoint != entries_.end() ? oldestPoint : entries_.begin());
    }
    entries_.push_back({script, kind});
}

std::vector<QString> MapScriptQueue::TakeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<QString> scripts;
    scripts.reserve(entries_.size());
    for (Entry& entry : entries_) scripts.push_back(std::move(entry.script));
    entries_.clear();
    return scripts;
}

void MapScriptQueue::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
}

std::size_t MapScriptQueue::Size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}
