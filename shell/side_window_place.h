// Where a side window of the main window (the map at its right, the G-sensor panel at its
// left) goes: beside the main window when it fits on the screen there, else where it covers
// none of the main window but its video area.
#pragma once

#include <QRect>

enum class SideOfMain { Right, Left };

struct SideWindowRequest {
    QSize size;       // the window's own size
    bool mayShorten;  // its height may shrink to the room it is given
    SideOfMain side;
    QRect mainFrame;  // the main window on the screen
    QRect videoArea;  // the player's video area on the screen; empty when not shown
    QRect room;       // the screen's usable part
};

// The rectangle for the side window (its frame on the screen).
QRect PlaceSideWindow(const SideWindowRequest& request);

// The usable part of the screen the main window is on, as the layout reads the screen.
QRect ScreenRoom();
