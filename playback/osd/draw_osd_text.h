// The renderer's overlay callback that writes a pane's on-screen texts over each picture.
#pragma once

#include <QImage>
#include <array>

#include "platform/surface/surface_dc.h"
#include "playback/context/osd_text_item.h"
#include "playback/osd/osd_font.h"

class PlayChannel;

// Made once by each video worker run (its fonts belong to that worker's thread) and given to
// the pane's renderer with DrawOsdText; it must outlive the renderer's use of the callback
// (the worker releases the renderer before the overlay goes).
// Each slot's band is laid out and drawn once into a small image, and again only when its
// text changes; a picture gets the images copied at the slots' positions.
class OsdOverlay {
  public:
    explicit OsdOverlay(PlayChannel& pane);

    PlayChannel& Pane() const { return pane_; }
    const OsdFont& SharedEdgeFont() const { return sharedEdgeFont_; }
    const OsdFont& OwnEdgeFont() const { return ownEdgeFont_; }

    // Draws slot n's text at (x, y) as DrawOsdBandText would, from its cached band.
    void DrawSlot(HDC dc, int n, int x, int y, const QString& text);
    // The common left edge of slots 0 to 26 on a picture of that width.
    int SharedEdge(const OsdTextSlots& shown, int pictureWidth);
    // Bands laid out since the overlay was made (a text that changed, or a first one).
    int BandsMade() const { return bandsMade_; }

  private:
    struct Band {
        bool made = false;
        QString text;
        QImage image;  // null for a band without area
    };

    const Band& BandFor(int n, const QString& text);

    PlayChannel& pane_;
    OsdFont sharedEdgeFont_;  // slots 0 to 26: one common left edge
    OsdFont ownEdgeFont_;     // slots 27 to 32: each at its own x
    std::array<Band, kOsdSlotCount> bands_;
    int bandsMade_ = 0;
};

// The band a text takes with its top-left corner at (0, 0): its advance wide and the font's
// cell high.
QRect OsdBandRect(const OsdFont& font, const QString& text);

// Draws a text at (x, y) on a band of grey (80, 80, 80), white, without clipping.
void DrawOsdBandText(QPainter& painter, const OsdFont& font, int x, int y, const QString& text);

// The callback: `user` is the worker's OsdOverlay (its cache changes, so one worker only). Every
// shown slot is drawn; slots 0 to 26 share the largest x among the shown slots (moved left where
// their widest text would leave the picture), slots 27 to 32 each use their own.
void DrawOsdText(HDC dc, void* user);
