// Where the video grid puts its panes, in the grid's client coordinates.
#pragma once

#include <QRect>
#include <QSize>

constexpr int kGridPaneGap = 4;

// Columns of an equal grid of `paneCount` panes (1, 4 or 9); 0 for any other count.
int GridColumns(int paneCount);

// Pane `index` of an equal grid of `columns` x `columns` panes: a 4-pixel gap before every pane
// and after the last, the pane size rounded to the nearest pixel. Sizes are computed signed and
// never below 0, so a window smaller than the gaps gets empty panes.
QRect EqualGridPaneRect(QSize client, int columns, int index);

// One pane over the whole grid after a double-click: 2 pixels in on every side.
QRect FullViewPaneRect(QSize client);
// One pane over the whole grid for a recording played by file: left and top 1 pixel in,
// right and bottom 3 pixels in.
QRect SinglePaneRect(QSize client);
