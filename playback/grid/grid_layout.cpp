/*
 * Works out pane rectangles from the grid's client size alone and keeps no state; GridColumns
 * turns a pane count into the column count that EqualGridPaneRect expects.
 */
#include "playback/grid/grid_layout.h"

#include <algorithm>

namespace {

// A rectangle from its edges, never with a negative size.
QRect FromEdges(int left, int top, int right, int bottom) {
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

int EqualPaneSize(int clientSize, int columns) {
    // Adding columns / 2 before dividing rounds to the nearest pixel: 641 wide with 2 columns
    // gives (641 + 1 - 8 - 4) / 2 = 315, where plain division gives 314.
    return std::max(0,
                    (clientSize + columns / 2 - kGridPaneGap * columns - kGridPaneGap) / columns);
}

}  // namespace

int GridColumns(int paneCount) {
    switch (paneCount) {
        case 1:
            return 1;
        case 4:
            return 2;
        case 9:
            return 3;
        default:
            return 0;
    }
}

QRect EqualGridPaneRect(QSize client, int columns, int index) {
    if (columns <= 0) return QRect();
    const int w = EqualPaneSize(client.width(), columns);
    const int h = EqualPaneSize(client.height(), columns);
    const int column = index % columns;
    const int row = index / columns;
    return QRect(kGridPaneGap + column * (w + kGridPaneGap),
                 kGridPaneGap + row * (h + kGridPaneGap), w, h);
}

QRect FullViewPaneRect(QSize client) {
    return FromEdges(2, 2, client.width() - 2, client.height() - 2);
}

// On a 640 x 480 grid this is 636 x 476 at (1, 1): the same size as the full view, one pixel
// further up and left.
QRect SinglePaneRect(QSize client) {
    return FromEdges(1, 1, client.width() - 3, client.height() - 3);
}
