#include "playback/panel/cut_link.h"

#include <atomic>

namespace {

// Written by the search page on the UI thread; read on the UI thread.
std::atomic<CutJobRunner> g_cutRunner{nullptr};

}  // namespace

void SetCutJobRunner(CutJobRunner runner) {
    g_cutRunner = runner;
}

bool RunCutJob(QWidget* owner, const CutRequest& request) {
    const CutJobRunner runner = g_cutRunner;
    if (!runner) return false;
    runner(owner, request);
    return true;
}
