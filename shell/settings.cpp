#include "shell/settings.h"

#include <algorithm>

#include "media/stream/gps_offset.h"
#include "media/stream/protected_frame_keys.h"
#include "platform/profile_ini.h"
#include "platform/program_dir.h"

QString g_settingsPath = QString::fromStdString(platform::ProgramDirUtf8()) + "/Vevavuviz.dat";

// Start values before LoadSettings runs.
std::atomic<int> g_language{0};
QString g_backupPath;
QString g_picturePath;
std::atomic<int> g_backupFormat{0};
std::atomic<int> g_searchStartTime{0};
std::atomic<int> g_localDirStartTime{0};
std::atomic<int> g_gpsOverlay{1};
std::atomic<int> g_convertGps{1};
std::atomic<int> g_videoMode{0};
std::atomic<int> g_playMode{0};
std::atomic<int> g_maxChannels{4};
std::atomic<int> g_eventPreTime{30};
std::atomic<int> g_eventPostTime{30};
std::atomic<int> g_gsensorEnabled{1};
std::atomic<int> g_seiAlarm{1};
QString g_mapTileUrl;

namespace {

const QString kSection = QStringLiteral("XML");
constexpr int kPathBufferChars = 520;
constexpr int kLanguageCount = 5;
constexpr int kMostChannels = 8;

struct IntSetting {
    const char* key;
    std::atomic<int>* global;
    int defaultValue;
};

// The int keys after the two paths, in the order they are read and written.
const IntSetting kIntSettings[] = {
    {"Format", &g_backupFormat, 0},
    {"StartTime", &g_searchStartTime, 0},
    {"StartDirTime", &g_localDirStartTime, 0},
    {"gpsoverlay", &g_gpsOverlay, 1},
    {"ConvertGPS", &g_convertGps, 2},
    {"VideoMode", &g_videoMode, 0},
    {"PlayMode", &g_playMode, 0},
    {"MaxChnNum", &g_maxChannels, 4},
    {"PreTime", &g_eventPreTime, 30},
    {"PostTime", &g_eventPostTime, 30},
    {"Gsensor", &g_gsensorEnabled, 1},
    {"SeiAlarm", &g_seiAlarm, 1},
};

const char kHeaderKeyName[] = "ProtectHeaderKey";
const char kBodyKeyName[] = "ProtectBodyKey";

int ReadInt(const platform::ProfileFile& file, const char* key, int defaultValue) {
    std::optional<QString> value = file.Value(kSection, QString::fromLatin1(key));
    return value ? platform::ProfileTextToInt(*value, defaultValue) : defaultValue;
}

void ReadPath(const platform::ProfileFile& file, const char* key, QString& global) {
    std::optional<QString> value = file.Value(kSection, QString::fromLatin1(key));
    if (value && !value->isEmpty()) global = value->left(kPathBufferChars - 1);
}

// A frame key is one byte; anything else in the file gives the default.
std::uint8_t ReadFrameKey(const platform::ProfileFile& file, const char* key,
                          std::uint8_t defaultValue) {
    int value = ReadInt(file, key, defaultValue);
    return (value >= 0 && value <= 0xFF) ? static_cast<std::uint8_t>(value) : defaultValue;
}

// The profile reader drops blanks around a value and one pair of enclosing quotes: a folder
// that begins or ends with a blank or a quote is stored inside quotes so that it comes back
// as it was.
QString StoredPath(const QString& path) {
    if (path.isEmpty()) return path;
    auto keeps = [](QChar c) { return c.unicode() > u' ' && c != u'"' && c != u'\''; };
    if (keeps(path.front()) && keeps(path.back())) return path;
    return u'"' + path + u'"';
}

void WriteInt(platform::ProfileFile& file, const char* key, int value) {
    file.SetValue(kSection, QString::fromLatin1(key), QString::number(value));
}

}  // namespace

void LoadSettings() {
    platform::ProfileFile file = platform::ProfileFile::Load(g_settingsPath);
    g_language = ReadInt(file, "Language", 0);
    ReadPath(file, "BrowsePath", g_backupPath);
    ReadPath(file, "BrowsePicPath", g_picturePath);
    for (const IntSetting& setting : kIntSettings) {
        *setting.global = ReadInt(file, setting.key, setting.defaultValue);
    }
    g_mapTileUrl = file.Value(kSection, QStringLiteral("MapTileUrl")).value_or(QString());
    if (g_convertGps == 2) g_convertGps = 1;
    SetGpsOffsetCorrection(g_convertGps != 0);
    SetProtectedFrameKeys(ReadFrameKey(file, kHeaderKeyName, kDefaultProtectedHeaderKey),
                          ReadFrameKey(file, kBodyKeyName, kDefaultProtectedBodyKey));
}

bool SaveSettings() {
    bool unreadable = false;
    platform::ProfileFile file = platform::ProfileFile::Load(g_settingsPath, &unreadable);
    if (unreadable) return false;  // replacing it would lose what it holds
    WriteInt(file, "Language", g_language);
    // A folder name with a line feed cannot be stored; the other keys are saved all the same.
    bool pathsStored =
        file.SetValue(kSection, QStringLiteral("BrowsePath"), StoredPath(g_backupPath));
    pathsStored &=
        file.SetValue(kSection, QStringLiteral("BrowsePicPath"), StoredPath(g_picturePath));
    for (const IntSetting& setting : kIntSettings) WriteInt(file, setting.key, *setting.global);
    pathsStored &= file.SetValue(kSection, QStringLiteral("MapTileUrl"), StoredPath(g_mapTileUrl));
    WriteInt(file, kHeaderKeyName, GetProtectedHeaderKey());
    WriteInt(file, kBodyKeyName, GetProtectedBodyKey());
    return file.Save(g_settingsPath) && pathsStored;
}

int LanguageIndex() {
    int language = g_language;
    return (language >= 0 && language < kLanguageCount) ? language : 0;
}

int MaxChannelCount() {
    return std::clamp(g_maxChannels.load(), 1, kMostChannels);
}

int EventPreTimeSeconds() {
    return std::max(g_eventPreTime.load(), 0);
}

int EventPostTimeSeconds() {
    return std::max(g_eventPostTime.load(), 0);
}
