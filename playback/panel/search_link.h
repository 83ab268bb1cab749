// What the player panel asks of the search page without reaching up to it: whether a row of
// its result list is selected (Play with nothing loaded then asks it to play that row).
#pragma once

using SearchRowSelectedQuery = bool (*)();

// The search page installs its query; null removes it.
void SetSearchRowSelectedQuery(SearchRowSelectedQuery query);
// False while no search page has installed a query.
bool SearchHasSelectedRow();
