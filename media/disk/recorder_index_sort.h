// The order in which the recorder software's newest-first bubble sort leaves a list of
// start times, computed without running its n^2 passes.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win_types.h"

// The positions of `starts` in the order that this procedure leaves them:
//   for p = n-1 down to 1: for i = 0 .. p-1: swap i and i+1 unless start[i] > start[i+1]
// (newest first; equal starts are swapped on every comparison).
std::vector<std::size_t> index_bubble_order(const std::vector<DWORD>& starts);
