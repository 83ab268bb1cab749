// The on-screen text slots of a pane: 33 per pane, each with a fixed use.
#pragma once

#include <QString>
#include <array>

constexpr int kOsdSlotCount = 33;

// Fixed use of the slots.
constexpr int kOsdSpeedSlot = 0;
constexpr int kOsdLatitudeSlot = 1;
constexpr int kOsdLongitudeSlot = 2;
constexpr int kOsdGSensorFirstSlot = 3;  // x, y, z
constexpr int kOsdCaretLeftSlot = 16;
constexpr int kOsdCaretRightSlot = 17;
constexpr int kOsdOverlayFirstSlot = 18;  // eight overlay lines
constexpr int kOsdPersonFirstSlot = 27;   // four identification lines
constexpr int kOsdNumberSlot = 31;
constexpr int kOsdLineNumberSlot = 32;
// Slots from here on are drawn each at its own x; the others share one left edge.
constexpr int kOsdOwnEdgeFirstSlot = 27;

struct OsdTextItem {
    bool visible = true;
    int x = 0;
    int y = 0;
    QString text;

    // Drawn (and counted for the shared left edge) only when visible and not empty.
    bool Shown() const { return visible && !text.isEmpty(); }
};

using OsdTextSlots = std::array<OsdTextItem, kOsdSlotCount>;
