// The player panel's position slider: a slider with the logic of a trackbar (range, position,
// keyboard, dragging its thumb) and a skinned look. The channel before the thumb is drawn from
// a fill strip, the rest from a channel strip, and the thumb is a CSkinSliderThumb child that
// passes its mouse input on. A left-button release on the slider moves the position to the
// clicked point. The wheel never moves it.
//
// Notifications to the parent are signals named after the trackbar's messages:
//   HScroll(code, position)    WM_HSCROLL. TB_THUMBTRACK with the new position after a click
//                              (queued, as a posted message arrives) and while the thumb is
//                              dragged; TB_THUMBPOSITION when a drag ends; the line, page, top
//                              and bottom codes for keys and channel presses; TB_ENDTRACK on
//                              every left release and after a key.
//   ReleasedCapture()          NM_RELEASEDCAPTURE, on every left release, after a click has
//                              set the new position (the player panel seeks there).
//   SliderMouseMove(id)        WM_SLIDER_MOUSEMOVE, on every mouse move while the
//                              notification is on; id is the control id (the objectName).
#pragma once

#include <QSlider>
#include <QString>
#include <memory>

#include "shell/controls/image_strip.h"

class CSkinSliderThumb;

// Notification codes of HScroll, numbered as the trackbar's.
enum TrackbarCode {
    TB_LINEUP = 0,
    TB_LINEDOWN = 1,
    TB_PAGEUP = 2,
    TB_PAGEDOWN = 3,
    TB_THUMBPOSITION = 4,
    TB_THUMBTRACK = 5,
    TB_TOP = 6,
    TB_BOTTOM = 7,
    TB_ENDTRACK = 8,
};

class CSkinSlider : public QSlider {
    Q_OBJECT
  public:
    explicit CSkinSlider(QWidget* parent = nullptr);
    ~CSkinSlider() override;

    // Channel and fill strips (cells of the whole bitmap); with limit set, a strip wider than
    // size is drawn only size wide. The slider takes the fill strip's size.
    void SetImages(int channelId, int fillId, int size, bool limit, int secondCopy);
    // Creates the thumb from the strip's cells; only once, and not for id 0.
    void SetThumbImage(int bitmapId, int cellWidth, int cellHeight, int unused);
    void SetNotifyMouseMove(bool on);
    // The skinned thumb's rectangle: as wide as its cell, centred on the native thumb.
    void GetThumbRect(QRect* out) const;
    // The track of the native thumb's centre, from the minimum to the maximum position.
    void GetChannelRect(QRect* out) const;
    int IsThumbPressed() const;
    void SetThumbPressed(int pressed);
    // Tooltip of slider and thumb: the position, or the stored tip text while the mouse-move
    // notification is on.
    void UpdateTip();

    CSkinSliderThumb* Thumb() const { return m_thumb; }

  Q_SIGNALS:
    void HScroll(int code, int position);
    void ReleasedCapture();
    void SliderMouseMove(int controlId);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void sliderChange(SliderChange change) override;

  private:
    void OnAction(int action);
    void PlaceThumb();
    QRect NativeThumbRect() const;
    // The position whose native thumb starts at x, as the slider's own drag computes it.
    int PositionOfThumbAt(int x) const;

    QString m_tipText;  // nothing sets it: empty
    bool m_notifyMouseMove = false;
    CSkinSliderThumb* m_thumb = nullptr;  // a child, deleted with the slider
    std::unique_ptr<CImageStrip> m_fill;
    std::unique_ptr<CImageStrip> m_channel;
    bool m_limitWidth = false;
    int m_thumbOffset = 0;
    // A press on the skinned thumb drags the position; it may lie beside the native thumb.
    bool m_thumbDrag = false;
    int m_dragGrip = 0;  // the pointer's x from the native thumb's left edge
};
