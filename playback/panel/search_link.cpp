#include "playback/panel/search_link.h"

#include <atomic>

bool g_playRequestFromPlayer = false;

namespace {

std::atomic<SearchRowSelectedQuery> g_query{nullptr};

}  // namespace

void SetSearchRowSelectedQuery(SearchRowSelectedQuery query) {
    g_query = query;
}

bool SearchHasSelectedRow() {
    const SearchRowSelectedQuery query = g_query;
    return query && query();
}
