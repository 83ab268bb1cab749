// The renderer's overlay callback that writes a pane's on-screen texts over each picture.
#pragma once

#include <QFont>

#include "platform/surface/surface_dc.h"

class PlayChannel;

// Made once by each video worker run (its fonts belong to that worker's thread) and given to
// the pane's renderer with DrawOsdText; it must outlive the renderer's use of the callback
// (the worker releases the renderer before the overlay goes).
class OsdOverlay {
  public:
    explicit OsdOverlay(PlayChannel& pane);

    PlayChannel& Pane() const { return pane_; }
    const QFont& SharedEdgeFont() const { return sharedEdgeFont_; }
    const QFont& OwnEdgeFont() const { return ownEdgeFont_; }

  private:
    PlayChannel& pane_;
    QFont sharedEdgeFont_;  // slots 0 to 26: one common left edge
    QFont ownEdgeFont_;     // slots 27 to 32: each at its own x
};

// The overlay font of the given pixel height: a sans-serif for Latin text with a CJK font
// for the Chinese labels.
QFont MakeOsdFont(int pixelHeight);

// Draws a text at (x, y) on a band of grey (80, 80, 80), white, without clipping.
void DrawOsdBandText(HDC dc, const QFont& font, int x, int y, const QString& text);

// The callback: `user` is the worker's OsdOverlay. Every shown slot is drawn; slots 0 to 26
// share the largest x among the shown slots, slots 27 to 32 each use their own.
void DrawOsdText(HDC dc, void* user);
