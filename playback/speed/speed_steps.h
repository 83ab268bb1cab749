// Play speed as a power of two, 1/32 to 32, kept as an exponent -5..5: how the buttons and the
// wheel step it, and the label and tooltip keys that go with each exponent.
#pragma once

#include <QString>

// Buttons: one step away from x 1; any speed on the other side of x 1 goes straight to x 1;
// the last step wraps to x 1.
int SpeedFaster(int exponent);
int SpeedSlower(int exponent);
// Wheel: always one step, wrapping at the ends.
int SpeedFasterStep(int exponent);
int SpeedSlowerStep(int exponent);

// "x 32" .. "x 1" .. "x 1/32"; an exponent outside -5..5 counts as 0.
QString SpeedLabelText(int exponent);
// Language keys of the fast and slow buttons' tooltips at that exponent.
const char* FastTooltipKey(int exponent);
const char* SlowTooltipKey(int exponent);
