#include "shell/side_window_place.h"

#include <algorithm>
#include <vector>

#include "shell/screen_metrics.h"

namespace {

// Lies on the screen and covers of the main window only rows of its video area: the tab row
// above and the sliders and buttons below stay uncovered (beside the video area on those rows
// lies only the window's empty margin).
bool LeavesThePlayerUsable(const QRect& place, const SideWindowRequest& r) {
    if (!r.room.contains(place)) return false;
    const QRect over = place & r.mainFrame;
    return over.isEmpty() || (!r.videoArea.isEmpty() && over.top() >= r.videoArea.top() &&
                              over.bottom() <= r.videoArea.bottom());
}

// x of a window of `width` at the request's side of `edge`, pushed onto the screen.
int SideX(const SideWindowRequest& r, const QRect& edge, int width) {
    const int x = r.side == SideOfMain::Right ? edge.right() + 1 - width : edge.left();
    return std::clamp(x, r.room.left(), std::max(r.room.left(), r.room.right() + 1 - width));
}

}  // namespace

QRect PlaceSideWindow(const SideWindowRequest& r) {
    const QRect& main = r.mainFrame;
    // Beside: the map's left edge at the main window's right edge, the panel's right edge at
    // its left edge, tops level.
    const int besideX =
        r.side == SideOfMain::Right ? main.right() + 1 : main.left() - r.size.width();
    const QRect beside(QPoint(besideX, main.top()), r.size);
    if (r.room.isEmpty() || r.room.contains(beside)) return beside;

    std::vector<QRect> places;
    // Below the main window, at its side's edge.
    QSize below = r.size;
    if (r.mayShorten) below.setHeight(std::min(below.height(), r.room.bottom() - main.bottom()));
    if (below.height() > 0)
        places.emplace_back(QPoint(SideX(r, main, below.width()), main.bottom() + 1), below);
    // Over the video area at its side, reaching out past the main window where the screen has
    // room: its top at the area's top, no lower than the area.
    if (!r.videoArea.isEmpty()) {
        QSize over = r.size;
        if (r.mayShorten) over.setHeight(std::min(over.height(), r.videoArea.height()));
        const QRect reach = r.side == SideOfMain::Right
                                ? QRect(QPoint(r.videoArea.left(), 0), QPoint(r.room.right(), 0))
                                : QRect(QPoint(r.room.left(), 0), QPoint(r.videoArea.right(), 0));
        places.emplace_back(QPoint(SideX(r, reach, over.width()), r.videoArea.top()), over);
    }
    // A place that would leave less than half the window's height is no place for it.
    for (const QRect& place : places)
        if (!place.isEmpty() && place.height() >= r.size.height() / 2 &&
            LeavesThePlayerUsable(place, r))
            return place;
    // Nowhere leaves the player whole: beside, pushed onto the screen.
    const int x = std::clamp(besideX, r.room.left(),
                             std::max(r.room.left(), r.room.right() + 1 - r.size.width()));
    return QRect(QPoint(x, std::max(main.top(), r.room.top())), r.size);
}

QRect ScreenRoom() {
    const ScreenMetrics screen = GetScreenMetrics();
    return QRect(0, 0, screen.usableWidth, screen.usableHeight);
}
