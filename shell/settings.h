// The player's settings: one global per key of section "XML" of Vevavuviz.dat, loaded at start
// and saved at the save points. The int settings are read by the play workers while the UI
// thread may change them, hence atomic; the two paths change only while no job runs.
#pragma once

#include <QString>
#include <atomic>

// Path of Vevavuviz.dat; beside the program until start-up sets it.
extern QString g_settingsPath;

extern std::atomic<int> g_language;           // "Language": 0..4, see LanguageIndex()
extern QString g_backupPath;                  // "BrowsePath": folder of back-ups and exports
extern QString g_picturePath;                 // "BrowsePicPath": folder of exported pictures
extern std::atomic<int> g_backupFormat;       // "Format": 0 recording file, 1 AVI file
extern std::atomic<int> g_searchStartTime;    // "StartTime": seconds since 1970
extern std::atomic<int> g_localDirStartTime;  // "StartDirTime": seconds since 1970
extern std::atomic<int> g_gpsOverlay;         // "gpsoverlay": 1 draws the GPS texts
extern std::atomic<int> g_convertGps;         // "ConvertGPS": 1 corrects GPS positions
extern std::atomic<int> g_videoMode;          // "VideoMode": image mode
extern std::atomic<int> g_playMode;           // "PlayMode": 0 four windows, 1 eight windows
extern std::atomic<int> g_maxChannels;        // "MaxChnNum": channels searched and played
extern std::atomic<int> g_eventPreTime;       // "PreTime": seconds played before an event
extern std::atomic<int> g_eventPostTime;      // "PostTime": seconds played after an event
extern std::atomic<int> g_gsensorEnabled;     // "Gsensor": 1 shows the G-sensor values
extern std::atomic<int> g_seiAlarm;           // "SeiAlarm": 1 shows the alarm data
// "MapTileUrl": the map's tile address ("https://host/{z}/{x}/{y}.png"); empty draws the track
// on a plain background. Read and written on the UI thread only.
extern QString g_mapTileUrl;

// Reads every key into its global; a missing file, section or key gives the key's default,
// and empty paths leave the path globals as they are. Also sets the protected-frame keys.
void LoadSettings();
// Writes every global (and the protected-frame keys) into the file in one step, keeping the
// file's other lines. False when the file could not be written or a path holds a line feed
// (that path keeps its stored value; the rest is saved).
bool SaveSettings();

// The settings used as indexes and counts, kept in their ranges.
int LanguageIndex();         // 0..4; any other value gives 0
int MaxChannelCount();       // 1..8
int EventPreTimeSeconds();   // not negative
int EventPostTimeSeconds();  // not negative
