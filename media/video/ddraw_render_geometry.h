// Where a picture goes in its window: aspect fitting and clipping to the primary screen.
#pragma once

#include "platform/surface/surface.h"

using platform::SurfaceRect;

// Picture sizes from a stream are trusted only when even and 16 to 4096 on each side.
bool AcceptablePictureSize(int width, int height);

// The part of `client` a picture fills: mode 1 fits 4:3, mode 2 fits 16:9 (centred, bars on
// the long sides), any other mode fills the whole client area.
SurfaceRect FitToAspect(const SurfaceRect& client, int aspectMode);

// Cuts a destination (screen coordinates) that lies partly off the primary screen
// (0, 0, width, height) to the screen, cutting the source in the same proportion.
void ClipToScreen(SurfaceRect& source, SurfaceRect& destination, int screenWidth, int screenHeight);
