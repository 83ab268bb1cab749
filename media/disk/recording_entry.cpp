/*
 * Builds a recording file's path from its number, and tests entries against a time range, a row
 * number or a start limit.
 */
#include "media/disk/recording_entry.h"

#include <cstdio>

#include "platform/disk_files.h"

std::string RecorderFilePath(const std::string& root, unsigned fileNo) {
    char name[32];
    std::snprintf(name, sizeof(name), "zeb%05u.qbv", fileNo);
    return platform::DiskFilePath(root, name);
}

bool RecordCoversTime::operator()(const RecordingEntry& entry) const {
    const DWORD start = entry.result.start;
    const DWORD end = entry.result.end;
    if (mode_ == kCollect) {
        bool covered = (start >= from_ && start <= to_) || (end >= from_ && end <= to_);
        if (covered && target_) target_->push_back(entry);
        return covered;
    }
    // With a target held, the row number is ignored and only the limit decides.
    if (!target_ && entry.rowNumber == rowNumber_) return true;
    return start > limit_;
}
