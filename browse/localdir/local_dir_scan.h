// A folder of copied recordings without widgets: the one scan of its files that the search
// page's ScanLocalDir and the local-folder page share, the rows of the local-folder list, the
// range and bus-number filter, the debug list file and the test for a folder on a recorder
// disk.
#pragma once

#include <string>
#include <vector>

#include "browse/browse_link.h"
#include "browse/search/search_results.h"
#include "media/disk/recording_entry.h"

// True for a recording file name: ".qbv" anywhere in it, in any case (the "*.qbv*" match).
bool IsRecordingFileName(const std::string& name);

// The regular files of `folder` (the file system's bytes) whose names match, in name order,
// that open as recordings: one entry each with row number 0, the channel byte, start, end
// (start + duration in whole seconds) and size in its index_result, sequence 1, 2, ... in that
// order and the bus number (the name up to its first '_'). A recording whose end does not fit
// 32 bits is left out.
std::vector<RecordingEntry> ScanRecordingFolder(const std::string& folder);

// Empties every vector of `channels`, then appends each entry to `all` and to the vector of
// its channel byte when `channels` has that key.
void FileScannedEntries(const std::vector<RecordingEntry>& entries, ChannelRecordingMap& channels,
                        std::vector<RecordingEntry>& all);

// The local-folder list's row of an entry: number `rowNumber`, bus number, 1-based channel,
// start, end, size in KB and the duration with hours not wrapped at 24.
RecordDisplayItem LocalDirRow(const RecordingEntry& entry, int rowNumber);

struct LocalDirFilter {
    ChannelRecordingMap channels;      // per channel, the entries kept, in scan order
    std::vector<RecordingEntry> list;  // newest first, numbered 1, 2, ...
    std::vector<RecordDisplayItem> rows;
};

// The entries of `scanned` that overlap [from, to] (ends touching count) and, with a bus
// number given, carry it.
LocalDirFilter FilterLocalDir(const ChannelRecordingMap& scanned, DWORD from, DWORD to,
                              const std::wstring* busNumber);

// Writes one line per entry of `channels` (keys ascending) to a fresh file at `path`, mode
// 0600. An older file of ours of that name is replaced; a link or anything else holding the
// name is left alone and nothing is written. False when nothing was written.
bool WriteLocalListFile(const std::string& path, const ChannelRecordingMap& channels);

// True when the folder, made canonical, is one of the recorder roots or lies under one (whole
// path components).
bool IsOnRecorderRoot(const std::string& folder, const std::vector<std::string>& recorderRoots);
