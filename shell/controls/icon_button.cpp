/*
 * Paints a push button in layers: background, frame, icon and caption, each chosen by the hover,
 * pressed and disabled states. Mouse moves set the hover flag; leaving, losing focus, window
 * deactivation and disabling clear it through CancelHover. The setters only store pictures and
 * options for the next paint. The background cut from the strip is cached on first use and dropped
 * only by SetTransparent, so a new strip or rectangle needs a SetTransparent call after it.
 */
#include "shell/controls/icon_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "shell/assets/resource_registry.h"

namespace {

// Applies f to the colour of every pixel that is not black; the alpha (the icon's mask) stays.
template <typename F>
QImage MapNonBlack(const QImage& icon, F f) {
    // ARGB32 makes each pixel one QRgb that can be edited in place. scanLine() detaches the data,
    // so the caller's image is not changed.
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            if ((c & 0xFFFFFF) == 0) continue;
            row[x] = (c & 0xFF000000) | (f(qRed(c), qGreen(c), qBlue(c)) & 0xFFFFFF);
        }
    }
    return out;
}

int Luma(int r, int g, int b) {
    // The weights add up to 1, so the result stays in 0..255; the fraction is cut off, so pure red
    // gives 76.
    return int(0.299 * r + 0.587 * g + 0.114 * b);
}

QImage GreyCopy(const QImage& icon) {
    return MapNonBlack(icon, [](int r, int g, int b) {
        const int grey = Luma(r, g, b);
        return qRgb(grey, grey, grey);
    });
}

QImage DarkerCopy(const QImage& icon) {
    // Takes away a quarter of each channel: 200 becomes 150, 255 becomes 191.
    auto darker = [](int c) { return int(c - 0.25 * c); };
    return MapNonBlack(icon,
                       [&](int r, int g, int b) { return qRgb(darker(r), darker(g), darker(b)); });
}

// The disabled look: every pixel grey, washed halfway toward white.
QImage GreyedCopy(const QImage& icon) {
    QImage out = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            const int grey = Luma(qRed(c), qGreen(c), qBlue(c));
            // Grey 100 becomes 177 and black becomes 127. Unlike in the normal-state copies, black
            // pixels are changed too.
            const int level = grey + (255 - grey) / 2;
            row[x] = qRgba(level, level, level, qAlpha(c));
        }
    }
    return out;
}

// rect moved (and cut to size) so that it lies inside a picture of the given size.
QRect KeepInside(const QRect& rect, const QSize& bounds) {
    // The size is cut first so that the upper bound of each clamp cannot be negative. In a strip
    // 300 wide, a rectangle at x 290 and 24 wide moves to x 276.
    const int w = std::min(rect.width(), bounds.width());
    const int h = std::min(rect.height(), bounds.height());
    if (w <= 0 || h <= 0) return QRect();
    const int x = std::clamp(rect.x(), 0, bounds.width() - w);
    const int y = std::clamp(rect.y(), 0, bounds.height() - h);
    return QRect(x, y, w, h);
}

// The top and left lines stop one pixel short, so the top-right and bottom-left corners take the
// bottomRight colour.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft,
                const QColor& bottomRight) {
    painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    painter.fillRect(r.left() + r.width() - 1, r.top(), 1, r.height(), bottomRight);
    painter.fillRect(r.left(), r.top() + r.height() - 1, r.width(), 1, bottomRight);
}

}  // namespace

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {
    setMouseTracking(true);  // hover is followed even while the window is not active
}

void CIconButton::SetIcon(int hoverId, int normalId) {
    const QImage hover = shell::LoadResourceImage(hoverId).convertToFormat(QImage::Format_ARGB32);
    QImage normal;
    // With kNoIcon the normal icon stays null, which PaintIcon takes as a sign to show the hover
    // icon in every state.
    if (normalId == kDarkerCopy)
        normal = DarkerCopy(hover);
    else if (normalId == kGreyCopy)
        normal = GreyCopy(hover);
    else if (normalId != kNoIcon)
        normal = shell::LoadResourceImage(normalId);
    SetIconHandles(hover, normal);
}

void CIconButton::SetIconHandles(const QImage& hover, const QImage& normal) {
    m_hoverIcon = hover;
    m_normalIcon = normal;
    update();
}

void CIconButton::EnsureTooltip() {
    if (m_tooltipMade) return;
    m_tooltipMade = true;
    setToolTip(QString());  // made deactivated
}

void CIconButton::SetTooltipText(const QString& text, bool activate) {
    // Null and empty differ here: an empty but non-null text goes on and clears the tooltip.
    if (text.isNull()) return;
    EnsureTooltip();
    if (m_tooltipTools == 0) m_tooltipTools = 1;
    // The text is not kept when activate is false, so a later call has to pass it again.
    setToolTip(activate ? text : QString());
}

void CIconButton::SetTransparent(bool repaint) {
    m_transparent = true;
    m_background = QImage();
    if (repaint) update();
}

void CIconButton::SetBackgroundBitmap(int bitmapId, const QRect& rect, bool use) {
    m_backgroundBitmap = shell::LoadResourceImage(bitmapId);
    m_backgroundRect = rect;
    m_useBackgroundBitmap = use;
}

void CIconButton::SetFlatBorder(bool drawBorder, bool repaint) {
    m_drawBorder = drawBorder;
    if (repaint) update();
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown();
    const bool disabled = !isEnabled();
    const QRect item = rect();
    if (m_transparent)
        PaintParentBackground(painter);
    else
        PaintFace(painter, item);
    PaintFrame(painter, item, pressed);
    const QString caption = text();
    // Starts as the whole button; PaintIcon moves its left edge past the icon, so the icon must be
    // handled before the caption.
    QRect captionRect = item;
    if (!m_hoverIcon.isNull())
        PaintIcon(painter, !caption.isEmpty(), item, &captionRect, pressed, disabled);
    if (!caption.isEmpty()) PaintCaption(painter, caption, captionRect, pressed, disabled);
}

void CIconButton::PaintParentBackground(QPainter& painter) {
    // Without the strip the parent already shows through: widgets are composed over it.
    if (!m_useBackgroundBitmap || m_backgroundBitmap.isNull()) return;
    if (m_background.isNull() && m_backgroundRect.isValid()) {
        m_background = QImage(m_backgroundRect.size(), QImage::Format_ARGB32);
        m_background.fill(Qt::transparent);
        // The rectangle is moved rather than clipped, so a button sticking out of the strip still
        // gets a full background wherever the strip is large enough.
        const QRect source = KeepInside(m_backgroundRect, m_backgroundBitmap.size());
        QPainter fill(&m_background);
        fill.drawImage(QPoint(0, 0), m_backgroundBitmap, source);
    }
    if (!m_background.isNull())
        painter.drawImage(QPoint(0, 0), m_background, QRect(QPoint(0, 0), size()));
}

void CIconButton::PaintFace(QPainter& painter, const QRect& item) {
    painter.fillRect(item, palette().button());
}

void CIconButton::PaintFrame(QPainter& painter, const QRect& item, bool pressed) {
    if (!m_drawBorder) return;
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    // Pressed wins over hover; a button in neither state has no frame even with the border
    // switched on.
    if (pressed)
        Draw3dRect(painter, item, shadow, highlight);
    else if (m_hovering)
        Draw3dRect(painter, item, highlight, shadow);
}

void CIconButton::PaintIcon(QPainter& painter, bool hasCaption, const QRect& item, QRect* caption,
                            bool pressed, bool disabled) {
    const bool useHover = m_hovering || pressed || m_normalIcon.isNull();
    const QImage& icon = useHover ? m_hoverIcon : m_normalIcon;
    const QRect place = PlaceImage(hasCaption, item, caption, pressed, icon.width(), icon.height());
    painter.drawImage(place.topLeft(), disabled ? GreyedCopy(icon) : icon);
}

QRect CIconButton::PlaceImage(bool hasCaption, const QRect& item, QRect* caption, bool pressed,
                              int w, int h) const {
    int left;
    if (hasCaption) {
        left = item.left() + m_imageOrigin.x();
        // With the margin of 3 and an icon 24 wide, the icon covers 3..26 and the caption area
        // starts at 27. The right edge stays, so the area gets narrower.
        caption->setLeft(caption->left() + w + m_imageOrigin.x());
    } else {
        left = item.left() + (item.width() - w) / 2;
    }
    QRect place(left, item.top() + (item.height() - h) / 2, w, h);
    // Only the icon moves here; PaintCaption applies the same offset to its own rectangle, which
    // keeps the two together.
    if (pressed) place.translate(m_pressedOffset);
    return place;
}

void CIconButton::PaintCaption(QPainter& painter, const QString& caption, QRect rect, bool pressed,
                               bool disabled) {
    if (pressed) rect.translate(m_pressedOffset);
    if (rect.width() <= 0 || rect.height() <= 0) return;  // no room beside the icon
    const int flags = Qt::TextWordWrap | Qt::AlignHCenter;
    // The flags hold no vertical alignment, so the wrapped text is measured first and the block is
    // then centred by hand.
    QRect measured = painter.fontMetrics().boundingRect(rect, flags, caption);
    measured.moveTo(rect.left() + (rect.width() - measured.width()) / 2,
                    rect.top() + (rect.height() - measured.height()) / 2);
    painter.save();
    // Keeps a caption too large for its area from running over the icon.
    painter.setClipRect(rect);
    if (disabled) {
        painter.setPen(palette().color(QPalette::Light));
        // A light copy one pixel down and right, under the dark text, gives the engraved disabled
        // look.
        painter.drawText(measured.translated(1, 1), flags, caption);
        painter.setPen(palette().color(QPalette::Dark));
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
    }
    painter.drawText(measured, flags, caption);
    painter.restore();
}

void CIconButton::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    // A drag that enters with the left button held does not light the button up. If it is already
    // lit, the move is still followed, so dragging out clears the hover.
    if ((event->buttons() & Qt::LeftButton) && !m_hovering) return;
    if (rect().contains(event->position().toPoint())) {
        if (!m_hovering) {
            m_hovering = true;
            update();
        }
    } else {
        CancelHover();
    }
}

void CIconButton::CancelHover() {
    if (!m_hovering) return;
    m_hovering = false;
    update();
}

void CIconButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    CancelHover();
}

void CIconButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    CancelHover();
}

void CIconButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        CancelHover();
    } else if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // A disabled widget gets no more mouse moves, so the hover has to be cleared now.
        CancelHover();
        PassFocusOn();
    }
}

void CIconButton::PassFocusOn() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    // The focus chain is a ring, so the walk ends when it comes back to this button. Only an
    // enabled, visible widget inside the same parent that accepts Tab is taken; failing that, the
    // parent itself gets the focus.
    for (QWidget* next = nextInFocusChain(); next && next != this;
         next = next->nextInFocusChain()) {
        if (parent->isAncestorOf(next) && next->isEnabled() && next->isVisibleTo(parent) &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    parent->setFocus(Qt::OtherFocusReason);
}
