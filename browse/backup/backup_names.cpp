/*
 * Builds output names for recordings and maps between formats, suffixes and the setting.
 * BackupTargets asks BackupOutputName for each entry's base name, numbers the repeats, then adds
 * the suffix and the folder. The repeat count lives in one call, so entries that must not share a
 * name have to be passed together.
 */
#include "browse/backup/backup_names.h"

#include <strings.h>

#include <cstdio>
#include <map>

#include "media/core/str_convert.h"
#include "media/export/output_files.h"
#include "platform/disk_files.h"
#include "shell/time_helpers.h"

namespace {

// The length test comes first, so a text shorter than the suffix never makes the pointer start
// before the text.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
    std::size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The entry's own stamp wins; otherwise the start second is written as 14 digits, so 5 March 2024
// 07:08:09 gives 20240305070809.
std::string StampOf(const RecordingEntry& entry) {
    if (!entry.startStamp.empty()) return CleanFileNameText(entry.startStamp);
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(entry.result.start), &t);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return stamp;
}

}  // namespace

BackupFormat BackupFormatOfPath(const std::string& path) {
    if (EndsWithNoCase(path, ".qbv")) return BackupFormat::Recording;
    if (EndsWithNoCase(path, ".avi")) return BackupFormat::Avi;
    return BackupFormat::None;
}

BackupFormat BackupFormatOfSetting(int setting) {
    return setting == 1 ? BackupFormat::Avi : BackupFormat::Recording;
}

const char* BackupSuffix(BackupFormat format) {
    switch (format) {
        case BackupFormat::Recording:
            return ".qbv";
        case BackupFormat::Avi:
            return ".avi";
        case BackupFormat::None:
            break;
    }
    return "";
}

std::string BackupOutputName(const RecordingEntry& entry) {
    CStrConvert bus;
    bus.SetNarrow(index_bus_number(entry.result).c_str());
    std::string name = bus.GetWide() ? CleanFileNameText(WideToUtf8(bus.GetWide())) : "";
    if (!name.empty()) name += "_";
    // The 0 is fixed text, not padding: channel 3 gives CH03 and channel 12 gives CH012.
    name += "CH0" + std::to_string(entry.result.channel) + StampOf(entry);
    return CleanFileNameText(name);
}

std::vector<std::string> BackupTargets(const std::string& folder,
                                       const std::vector<RecordingEntry>& entries,
                                       BackupFormat format) {
    std::vector<std::string> targets;
    std::map<std::string, int> seen;
    for (const RecordingEntry& entry : entries) {
        std::string name = BackupOutputName(entry);
        // The count is read before it is raised, so three entries named N become N, N_1 and N_2.
        int n = seen[name]++;
        if (n > 0) name += "_" + std::to_string(n);
        targets.push_back(platform::JoinDiskPath(folder, name + BackupSuffix(format)));
    }
    return targets;
}
