// Names of back-up and export outputs: the bus number, "CH0" and the 1-based channel, and
// the start stamp, with every text that comes from the disk cleaned so that the output
// always lands in the chosen folder.
#pragma once

#include <string>
#include <vector>

#include "media/disk/recording_entry.h"
#include "media/export/output_files.h"

// What a back-up or export writes, decided once from the target's suffix (any case).
enum class BackupFormat { Recording, Avi, None };

// ".qbv" gives Recording, ".avi" gives Avi, anything else None.
BackupFormat BackupFormatOfPath(const std::string& path);
// The back-up format setting (0 recording file, 1 AVI) and its suffix.
BackupFormat BackupFormatOfSetting(int setting);
const char* BackupSuffix(BackupFormat format);

// "<bus>_CH0<channel><stamp>" of an entry, or "CH0<channel><stamp>" without a bus number;
// the bus number is read within its 11-byte field as code page 936 text, and the stamp is
// made from the start time when the entry carries none.
std::string BackupOutputName(const RecordingEntry& entry);

// The targets of one job in `folder`: name + suffix, with "_1", "_2", ... added to the second
// and later outputs of the same name within the job.
std::vector<std::string> BackupTargets(const std::string& folder,
                                       const std::vector<RecordingEntry>& entries,
                                       BackupFormat format);
