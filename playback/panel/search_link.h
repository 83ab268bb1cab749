// What the player panel asks of the search page without reaching up to it: whether a row of
// its result list is selected (Play with nothing loaded then asks it to play that row), and
// the back-up of a marked range, which runs as one of the search page's jobs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/disk/recording_entry.h"

class QWidget;

using SearchRowSelectedQuery = bool (*)();

// The search page installs its query; null removes it.
void SetSearchRowSelectedQuery(SearchRowSelectedQuery query);
// False while no search page has installed a query.
bool SearchHasSelectedRow();

// A back-up of the marked range [fromMs, toMs] (recorder ms, fromMs < toMs), taken on the UI
// thread when the user asks for it: the recordings it may touch and where it goes.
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
