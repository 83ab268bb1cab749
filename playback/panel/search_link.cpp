/*
 * Holds three function pointers that one side installs and the other calls, a null one meaning
 * nothing is installed.
 */
#include "playback/panel/search_link.h"

#include <atomic>

bool g_playRequestFromPlayer = false;

namespace {

std::atomic<SearchRowSelectedQuery> g_query{nullptr};
std::atomic<SearchPlaySelectedRow> g_playRow{nullptr};
std::atomic<PanelPlayFile> g_playFile{nullptr};

}  // namespace

void SetSearchRowSelectedQuery(SearchRowSelectedQuery query) {
    g_query = query;
}

void SetSearchPlaySelectedRow(SearchPlaySelectedRow play) {
    g_playRow = play;
}

bool SearchHasSelectedRow() {
    // Loaded once into a local, so the pointer tested is the one called.
    const SearchRowSelectedQuery query = g_query;
    return query && query();
}

void PlaySearchSelectedRow() {
    if (const SearchPlaySelectedRow play = g_playRow) play();
}

void SetPanelPlayFile(PanelPlayFile play) {
    g_playFile = play;
}

bool PlayFileInPanel(const RecordingEntry& entry) {
    const PanelPlayFile play = g_playFile;
    if (!play) return false;
    play(entry);
    // Says only that the play function was called; it reports no result.
    return true;
}
