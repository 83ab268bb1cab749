// What the player panel and the search page ask of each other without a relay through the
// main dialog: whether a row of the search page's list is selected and the play of that row
// (Play with nothing loaded), and the play of a recording by file in the panel's selected
// pane (the search page's Play by file). Each side installs its part; UI thread only.
#pragma once

struct RecordingEntry;

using SearchRowSelectedQuery = bool (*)();
using SearchPlaySelectedRow = void (*)();
using PanelPlayFile = void (*)(const RecordingEntry& entry);

// The search page installs its query and its play of the selected row; null removes them.
void SetSearchRowSelectedQuery(SearchRowSelectedQuery query);
void SetSearchPlaySelectedRow(SearchPlaySelectedRow play);
// False while no search page has installed a query.
bool SearchHasSelectedRow();
// Nothing while no search page has installed it.
void PlaySearchSelectedRow();

// The player panel installs its play by file; null removes it.
void SetPanelPlayFile(PanelPlayFile play);
// False (nothing played) while no panel has installed it.
bool PlayFileInPanel(const RecordingEntry& entry);

// Set by the panel's Play (UI thread) before it asks the search page to play its selected row
// by file; the search page (UI thread) clears it: with no row selected it then ends silently.
extern bool g_playRequestFromPlayer;
