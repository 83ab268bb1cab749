// What the local-folder and event pages reach of the search page: its per-channel lists, its
// result list, its folder scan and its play-by-time starts. The page table hands the pages the
// search page's link; each page registers itself so that the others' searches can empty its
// rows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "media/disk/recording_entry.h"

using ChannelRecordingMap = std::map<int, std::vector<RecordingEntry>>;

// A page's result list that another page's search empties.
class CResultRows {
  public:
    virtual ~CResultRows() = default;
    virtual void ClearRows() = 0;
};

// The local-folder page as the folder scan fills it.
class CLocalDirRows : public CResultRows {
  public:
    // The car-number combo back to "all" alone, and the rows emptied.
    virtual void ResetBusNumbers() = 0;
    virtual void AddBusNumber(const std::wstring& busNumber) = 0;
};

class CBrowseLink {
  public:
    virtual ~CBrowseLink() = default;

    // The search page's per-channel lists (keys 1 .. the channel count) and the copy the last
    // folder scan left.
    virtual ChannelRecordingMap& ChannelLists() = 0;
    virtual ChannelRecordingMap& LocalDirLists() = 0;
    // Empties the search page's result list.
    virtual void ClearSearchRows() = 0;
    // The search page's side of a folder scan (ScanRecordingFolder, run beside the window):
    // the lists, g_recordingList and the local-folder page's car numbers.
    virtual void FileLocalDirScan(const std::vector<RecordingEntry>& entries) = 0;

    virtual void SetLocalDirRows(CLocalDirRows* rows) = 0;
    virtual void SetEventRows(CResultRows* rows) = 0;
    virtual void ClearLocalDirRows() = 0;
    virtual void ClearEventRows() = 0;

    // Play by time: from a start to an end second over the current lists; over the lists of
    // the last folder scan; over the listed events (-1 all, else that one and the newer ones),
    // with seconds before and after each, on the recordings of the disk at `root` (empty: the
    // recorder disks). The event-play mark is cleared by the other pages' searches.
    virtual void PlayFromTime(DWORD from, DWORD to) = 0;
    virtual void PlayDirByTime(DWORD from, DWORD to) = 0;
    virtual void PlayEvent(int index, int preSeconds, int postSeconds, const std::string& root) = 0;
    virtual void ClearEventPlay() = 0;
};
