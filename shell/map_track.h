// What the video workers hand to the map: the name of the track being played and its
// points. The points are posted to the player page as WM_MAP_TRACK_POINT, each carrying its
// own position, so that a point reaches the map as it was when the frame carried it, whatever
// other panes publish meanwhile.
#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "platform/win_types.h"

// Set while a map page is loaded and shown: the workers post track messages only then.
extern std::atomic<bool> g_mapTracking;

// The map track's name: the bus number of the recording played last ("car" at start).
// Written by the video workers, read by the map on the UI thread.
void SetLastFileName(const QString& name);
QString GetLastFileName();

// One accepted GPS point in signed decimal degrees (south and west negative), and the pane
// that played it: only the selected pane's points reach the map.
struct MapTrackPointRecord {
    double longitude;
    double latitude;
    int pane;
};

// Posts WM_MAP_TRACK_POINT (wParam 0, lParam the record) to the window; the record is freed
// by the receiver, or here when the message cannot reach it.
BOOL PostMapTrackPoint(HWND window, int pane, double longitude, double latitude);
// The receiver's side: owns the posted record from the first line of its handler on.
std::unique_ptr<MapTrackPointRecord> TakeMapTrackPoint(LPARAM lParam);
