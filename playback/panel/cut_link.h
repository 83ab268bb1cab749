// The back-up of a marked range that the player panel asks of the search page without
// reaching up to it: the request, taken on the UI thread, and the runner the search page
// installs (its job runs there). UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/disk/recording_entry.h"

class QWidget;

// A back-up of the marked range [fromMs, toMs] (recorder ms, fromMs < toMs): the recordings
// it may touch and where it goes.
struct CutRequest {
    std::vector<RecordingEntry> entries;
    std::uint64_t fromMs = 0;
    std::uint64_t toMs = 0;
    std::string folder;
    bool avi = false;
    bool byTime = false;     // channels played by time; else the one recording of `window`
    int window = 0;          // 0-based pane the recording plays in
    bool localFile = false;  // that recording was opened from a file
};

using CutJobRunner = void (*)(QWidget* owner, const CutRequest& request);

// The search page installs its runner; null removes it.
void SetCutJobRunner(CutJobRunner runner);
// False while no runner is installed.
bool RunCutJob(QWidget* owner, const CutRequest& request);
