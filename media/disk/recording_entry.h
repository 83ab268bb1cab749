// One recording to play, back up or export, as the search, event and folder pages find it,
// and the predicate with which the pages find or collect entries in a list of them.
#pragma once

#include <string>
#include <vector>

#include "media/disk/recorder_index.h"
#include "platform/win_types.h"

struct RecordingEntry {
    int rowNumber = 0;       // 1-based list row of a search result
    std::string path;        // recording file: disk root + "/zeb%05d.qbv", or a scanned file
    index_result result{};   // copy of the search result
    std::string startStamp;  // "%04d%02d%02d%02d%02d%02d" of the start (empty for a scan)
    int sequence = 0;        // 1-based running count of the producer
    int channel = -1;        // 0-based
    std::wstring busNumber;
};

// The path of recording file `fileNo` (zeb%05d.qbv) in a disk root, found whatever the case
// of its name; root + "/zeb%05d.qbv" when it is not there.
std::string RecorderFilePath(const std::string& root, unsigned fileNo);

// Find mode (0): true for the entry with the wanted row number (while no target vector is
// held) and for any entry starting after `limit`. Collect mode (1): copies every entry whose
// start or end lies in [from, to] into the target vector and answers true for it.
class RecordCoversTime {
  public:
    static constexpr BYTE kFind = 0;
    static constexpr BYTE kCollect = 1;

    RecordCoversTime(DWORD from, DWORD to, std::vector<RecordingEntry>* target, int rowNumber,
                     DWORD limit, BYTE mode)
        : from_(from),
          to_(to),
          target_(target),
          rowNumber_(rowNumber),
          limit_(limit),
          mode_(mode) {}

    bool operator()(const RecordingEntry& entry) const;

  private:
    DWORD from_;
    DWORD to_;
    std::vector<RecordingEntry>* target_;
    int rowNumber_;
    DWORD limit_;
    BYTE mode_;
};
