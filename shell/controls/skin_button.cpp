/*
 * Draws a push button from state images that are prepared in advance. SetSkin cuts and stretches
 * the strip once, and a repaint then only picks one of the results, lays it over the face colour
 * and writes the caption on top. Hover, selection, focus and the enabled state are read at paint
 * time, so the setters just store a value and ask for a repaint. The button needs its final size
 * before SetSkin is called, since the images are built for the size it has at that moment.
 */
#include "shell/controls/skin_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPalette>

#include "shell/assets/resource_registry.h"

namespace {

constexpr int kCaptionShiftWhenHeld = 5;
const QColor kGrayText(109, 109, 109);  // the system's colour for disabled text

struct Margins {
    int top;
    int bottom;
    int left;
    int right;
};

// Cuts cell `cell` of the strip and stretches it to `size` by nine parts, with key-coloured
// pixels made transparent. A null image when the margins do not fit the cell or the size.
QImage BuildStateImage(const QImage& strip, int cellCount, int cell, QSize size, Margins m) {
    // Whole division: a strip 103 pixels wide with 4 cells gives cells of 25, and the last 3
    // columns are not used. The count cannot be 0 here, as SetSkin refuses fewer than four cells
    // before it calls.
    const int a = strip.width() / cellCount;
    const int h = strip.height();
    const int w = size.width();
    const int hh = size.height();
    if (a <= 0 || h <= 0 || w <= 0 || hh <= 0) return QImage();
    if (m.top < 0 || m.bottom < 0 || m.left < 0 || m.right < 0) return QImage();
    // The margins must fit both the cell and the target. An exact fit is allowed and leaves a
    // middle of no width: margins of 8 and 17 need at least 25 pixels.
    if (m.left + m.right > a || m.left + m.right > w) return QImage();
    if (m.top + m.bottom > h || m.top + m.bottom > hh) return QImage();

    const int x0 = cell * a;
    const int midW = w - m.right - m.left;
    const int midH = hh - m.bottom - m.top;
    const int cellMidW = a - m.right - m.left;
    const int cellMidH = h - m.bottom - m.top;

    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    auto copy = [&](const QRect& target, const QRect& source) {
        // A margin of 0, or margins that use up the whole cell or target, give empty pieces, which
        // are skipped.
        if (target.isEmpty() || source.isEmpty()) return;
        // Smooth scaling must stay off: it would blend the key colour with its neighbours, and the
        // exact comparison below would miss those pixels.
        painter.drawImage(target, strip, source);  // nearest pixel when stretched
    };
    // Corners as they are.
    copy(QRect(0, 0, m.left, m.top), QRect(x0, 0, m.left, m.top));
    copy(QRect(0, hh - m.bottom, m.left, m.bottom), QRect(x0, h - m.bottom, m.left, m.bottom));
    copy(QRect(w - m.right, 0, m.right, m.top), QRect(x0 + a - m.right, 0, m.right, m.top));
    copy(QRect(w - m.right, hh - m.bottom, m.right, m.bottom),
         QRect(x0 + a - m.right, h - m.bottom, m.right, m.bottom));
    // Centre and edges stretched.
    copy(QRect(m.left, m.top, midW, midH), QRect(x0 + m.left, m.top, cellMidW, cellMidH));
    copy(QRect(m.left, 0, midW, m.top), QRect(x0 + m.left, 0, cellMidW, m.top));
    copy(QRect(m.left, hh - m.bottom, midW, m.bottom),
         QRect(x0 + m.left, h - m.bottom, cellMidW, m.bottom));
    copy(QRect(0, m.top, m.left, midH), QRect(x0, m.top, m.left, cellMidH));
    copy(QRect(w - m.right, m.top, m.right, midH),
         QRect(x0 + a - m.right, m.top, m.right, cellMidH));
    // The painter has to finish before the pixels are edited directly.
    painter.end();

    // Only red, green and blue are compared, because the drawn pixels carry an alpha of their own.
    // A match is set to 0, which is fully transparent.
    const QRgb key = CSkinButton::kKeyColour & 0xFFFFFF;
    for (int y = 0; y < hh; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    return image;
}

}  // namespace

// m_font is filled here and only ever replaced, so the other methods use it without a null check.
CSkinButton::CSkinButton(QWidget* parent)
    : QPushButton(parent), m_font(std::make_unique<CSkinFont>(QStringLiteral("MS Sans Serif"))) {
    // An owner-drawn button is never a dialog's default button: Enter does not click it.
    setAutoDefault(false);
    setDefault(false);
}

CSkinButton::~CSkinButton() = default;

// The old images are dropped before anything is checked, so a failed call leaves the button
// without a skin and not with the previous one.
bool CSkinButton::SetSkin(int bitmapId, int cellCount, int top, int bottom, int left, int right) {
    m_bitmapId = bitmapId;
    m_cellCount = cellCount;
    m_marginTop = top;
    m_marginBottom = bottom;
    m_marginLeft = left;
    m_marginRight = right;
    m_skinLoaded = false;
    for (QImage& image : m_images) image = QImage();

    if (cellCount < kStateCount) return false;  // also refuses 0 and negative counts
    // RGB32 drops any alpha in the resource, so the key colour alone decides what is transparent.
    // A null image stays null through the conversion.
    const QImage strip = shell::LoadResourceImage(bitmapId).convertToFormat(QImage::Format_RGB32);
    if (strip.isNull()) return false;
    // Cells 0 and 1: normal and hover; cell 2 disabled; cell 3 pressed.
    static constexpr StateImage kImageOfCell[kStateCount] = {kNormal, kHover, kDisabled, kPressed};
    // Built apart from m_images, so a failure at a later cell leaves no half-filled set.
    std::array<QImage, kStateCount> built;
    for (int cell = 0; cell < kStateCount; ++cell) {
        QImage image =
            BuildStateImage(strip, cellCount, cell, size(), Margins{top, bottom, left, right});
        if (image.isNull()) return false;
        // The enum order is not the cell order: cell 2 lands at kDisabled and cell 3 at kPressed.
        built[kImageOfCell[cell]] = std::move(image);
    }
    m_images = std::move(built);
    m_skinLoaded = true;
    update();
    return true;
}

// The previous font object is destroyed, so a reference taken earlier from SkinFont() must not be
// used after this.
void CSkinButton::SetSkinFont(const QFont& font) {
    m_font = std::make_unique<CSkinFont>(font);
    update();
}

void CSkinButton::SetTextColor(const QColor& colour) {
    m_font->SetTextColor(colour);
    update();
}

void CSkinButton::SetPressedTextColor(bool on, const QColor& colour) {
    m_pressedTextColorOn = on;
    m_pressedTextColor = colour;
    update();
}

void CSkinButton::SetPressed(bool on) {
    m_pressed = on;
    update();
}

// The order of the tests is the precedence: the selected look beats hover, and disabled beats both
// unless the button has the focus. m_pressed is the look set through SetPressed, not the mouse
// holding the button down.
CSkinButton::StateImage CSkinButton::ChosenImage() const {
    if (hasFocus() && m_pressed) return kPressed;
    if (!isEnabled()) return kDisabled;
    if (m_pressed) return kPressed;
    if (m_hovering) return kHover;
    return kNormal;
}

// Grey wins over the pressed colour, which in turn wins over the font's own colour.
QColor CSkinButton::CaptionColour() const {
    if (!isEnabled()) return kGrayText;
    if (m_pressed && m_pressedTextColorOn) return m_pressedTextColor;
    return m_font->GetTextColor();
}

void CSkinButton::SetWordWrap(bool on) {
    m_wordWrap = on;
    update();
}

int CSkinButton::CaptionFlags() const {
    return (m_rightAligned ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter |
           (m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::TextShowMnemonic;
}

void CSkinButton::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    // Drawn off screen and shown in one copy, so the button never flickers.
    QImage canvas(size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the fill must come first; it also shows through the
    // transparent parts of the state image.
    canvas.fill(palette().color(QPalette::Button));
    QPainter painter(&canvas);
    if (m_skinLoaded) painter.drawImage(0, 0, m_images[ChosenImage()]);

    QRect captionRect = rect();
    // Only the left edge moves, so a centred caption shifts by half the amount: on a button 80
    // wide the rectangle becomes 75 wide and its centre goes from 40 to 42.5.
    if (hasFocus() && m_pressed && isDown()) captionRect.setLeft(kCaptionShiftWhenHeld);
    painter.setFont(*m_font);
    painter.setPen(CaptionColour());
    painter.drawText(captionRect, CaptionFlags(), text());
    painter.end();

    QPainter(this).drawImage(0, 0, canvas);
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    m_hovering = true;
    update();
}

void CSkinButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    m_hovering = false;
    update();
}
