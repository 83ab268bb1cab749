// The flat icon button of the player panel's control bar: an icon that changes while the mouse
// is over the button or the button is pressed, over a background taken from the toolbar strip
// behind it, with a tooltip. Disabled, it draws its icon greyed and passes the focus on.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QString>

class CIconButton : public QPushButton {
    Q_OBJECT
  public:
    // Normal icon ids with a meaning of their own: no normal icon (the hover icon is shown
    // always), a grey copy and a darker copy of the hover icon.
    static constexpr int kNoIcon = 0;
    static constexpr int kGreyCopy = -2;
    static constexpr int kDarkerCopy = -3;

    explicit CIconButton(QWidget* parent = nullptr);

    void SetIcon(int hoverId, int normalId);
    // Takes the two pictures as they are; a null hover icon draws no icon.
    void SetIconHandles(const QImage& hover, const QImage& normal);
    // A null text changes nothing. The tooltip is made on the first call; later calls change
    // only its text. Deactivated, it shows nothing.
    void SetTooltipText(const QString& text, bool activate);
    // Draws the background from the strip given to SetBackgroundBitmap; the background is taken
    // again on the next paint.
    void SetTransparent(bool repaint);
    // The strip behind the button and the button's own rectangle within it. That rectangle of
    // the strip, moved inside the strip where it sticks out, is the button's background.
    void SetBackgroundBitmap(int bitmapId, const QRect& rect, bool use);
    // A one-pixel raised (hover) or sunken (pressed) border.
    void SetFlatBorder(bool drawBorder, bool repaint);

    int TooltipToolCount() const { return m_tooltipTools; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void EnsureTooltip();
    void CancelHover();
    void PassFocusOn();
    void PaintParentBackground(QPainter& painter);
    void PaintFace(QPainter& painter, const QRect& item);
    void PaintFrame(QPainter& painter, const QRect& item, bool pressed);
    void PaintIcon(QPainter& painter, bool hasCaption, const QRect& item, QRect* caption,
                   bool pressed, bool disabled);
    void PaintCaption(QPainter& painter, const QString& caption, QRect rect, bool pressed,
                      bool disabled);
    QRect PlaceImage(bool hasCaption, const QRect& item, QRect* caption, bool pressed, int w,
                     int h) const;

    QPoint m_imageOrigin{3, 3};  // margin of the icon from the edge, beside a caption
    QPoint m_pressedOffset{1, 1};
    bool m_hovering = false;
    bool m_transparent = false;
    bool m_drawBorder = true;
    bool m_tooltipMade = false;
    int m_tooltipTools = 0;
    QImage m_background;  // taken on the first paint in transparent mode
    QImage m_backgroundBitmap;
    bool m_useBackgroundBitmap = false;
    QRect m_backgroundRect;
    QImage m_hoverIcon;
    QImage m_normalIcon;
};
