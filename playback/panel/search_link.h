// What the player panel asks of the search page without reaching up to it: whether a row of
// its result list is selected (Play with nothing loaded then asks it to play that row).
#pragma once

using SearchRowSelectedQuery = bool (*)();

// The search page installs its query; null removes it.
void SetSearchRowSelectedQuery(SearchRowSelectedQuery query);
// False while no search page has installed a query.
bool SearchHasSelectedRow();

// Set by the panel's Play (UI thread) before it asks the search page to play its selected row
// by file; the search page (UI thread) clears it: with no row selected it then ends silently.
extern bool g_playRequestFromPlayer;
