// The owner-drawn push button with a text caption of the pages, small dialogs and tabs. Its
// look comes from a strip bitmap of equal cells; the normal, hover, disabled and pressed
// images are cut from cells 0 to 3 once, stretched to the button's size by nine parts
// (corners kept, edges and centre stretched), and drawn with magenta transparent over the
// button-face colour. A button resized later keeps images of its old size.
#pragma once

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <array>
#include <memory>

#include "shell/controls/skin_font.h"

class CSkinButton : public QPushButton {
    Q_OBJECT

  public:
    explicit CSkinButton(QWidget* parent = nullptr);
    ~CSkinButton() override;

    // Builds the four state images for the button's present size from the strip of the
    // resource number with cellCount cells and the margins in pixels. False, and nothing but
    // the face colour and the caption drawn, when the strip does not load, the count is 0 or
    // less, the strip has fewer than four cells, or a margin is negative or the margins do
    // not fit inside a cell or the button.
    bool SetSkin(int bitmapId, int cellCount, int top, int bottom, int left, int right);
    // Takes a copy of the font; its text colour starts black, so set the colour after it.
    void SetSkinFont(const QFont& font);
    void SetTextColor(const QColor& colour);
    // The caption colour while the button has the pressed look.
    void SetPressedTextColor(bool on, const QColor& colour);
    // The selected look (the tab of the page shown).
    void SetPressed(bool on);
    // Captions longer than the button break into lines at word ends (off: one line).
    void SetWordWrap(bool on);
    // The flags the caption is drawn with.
    int CaptionFlags() const;

    bool IsSkinLoaded() const { return m_skinLoaded; }
    bool IsPressed() const { return m_pressed; }
    bool IsHovering() const { return m_hovering; }
    const CSkinFont& SkinFont() const { return *m_font; }

    static constexpr QRgb kKeyColour = 0xFFFF00FF;  // RGB(255, 0, 255)

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    enum StateImage { kNormal, kHover, kPressed, kDisabled, kStateCount };

    StateImage ChosenImage() const;
    QColor CaptionColour() const;

    bool m_skinLoaded = false;
    int m_bitmapId = 0;
    int m_cellCount = 0;
    std::array<QImage, kStateCount> m_images;
    int m_marginTop = 8;
    int m_marginBottom = 8;
    int m_marginLeft = 8;
    int m_marginRight = 17;
    bool m_pressedTextColorOn = false;
    QColor m_pressedTextColor{0, 0, 0};
    std::unique_ptr<CSkinFont> m_font;
    bool m_hovering = false;
    bool m_rightAligned = false;  // nothing sets it: captions are centred
    bool m_pressed = false;
    bool m_wordWrap = false;
};
