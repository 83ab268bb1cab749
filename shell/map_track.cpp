/*
 * Carries the track name and points from the video workers to the map. The name is shared text
 * under a lock, copied in and out; each point is a heap record whose ownership travels with its
 * message.
 */
#include "shell/map_track.h"

#include <mutex>

#include "platform/window_messages.h"
#include "shell/private_messages.h"

std::atomic<bool> g_mapTracking{false};

namespace {

std::mutex& NameLock() {
    // Made on first use and never destroyed, so a worker still running at program exit finds it
    // valid.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

QString& Name() {
    static QString* const name = new QString(QStringLiteral("car"));
    return *name;
}

}  // namespace

void SetLastFileName(const QString& name) {
    std::lock_guard<std::mutex> hold(NameLock());
    Name() = name;
}

QString GetLastFileName() {
    std::lock_guard<std::mutex> hold(NameLock());
    return Name();
}

BOOL PostMapTrackPoint(HWND window, int pane, double longitude, double latitude) {
    // Longitude comes first here, while HistoryPathScript takes latitude first.
    auto* record = new MapTrackPointRecord{longitude, latitude, pane};
    return platform::PostMessage(window, WM_MAP_TRACK_POINT, 0, reinterpret_cast<LPARAM>(record),
                                 [record] { delete record; });
}

std::unique_ptr<MapTrackPointRecord> TakeMapTrackPoint(LPARAM lParam) {
    // Call once per message: a second call would free the record twice.
    return std::unique_ptr<MapTrackPointRecord>(reinterpret_cast<MapTrackPointRecord*>(lParam));
}
