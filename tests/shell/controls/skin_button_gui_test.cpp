/*
 * Checks CSkinButton, which draws its states from the cells of a strip bitmap, and the fonts made
 * by the page font functions. The fixture puts a generated strip in place of resource 142 and
 * shows a button in a host window; a test calls Skin, changes the button's state and reads pixels
 * from Shot. The button must have its size before Skin is called, because the skin images are made
 * for the size at that moment. The image override and the resource folder are shared outside the
 * fixture, so they are set back after use.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFontInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

#include "shell/assets/resource_registry.h"
#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"

namespace {

constexpr int kStripId = 142;
constexpr int kCell = 20;
// Indexed by cell: 0 is normal, 1 hover, 2 disabled and 3 the pressed look. No state tested here
// selects cell 4.
const QRgb kCellColours[5] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 200, 0),
                              qRgb(0, 200, 200)};
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kCorner = qRgb(255, 255, 255);
const QRgb kEdge = qRgb(90, 90, 90);

// Five 20 x 20 cells of known colours. Each cell's top-left 3 x 3 corner is white with a
// magenta first pixel, its top edge between the corners grey.
QImage DrawStrip(int cells = 5, int cellWidth = kCell) {
    QImage strip(cells * cellWidth, kCell, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (int i = 0; i < cells; ++i) {
        const int x0 = i * cellWidth;
        // The order matters, as later fills cover earlier ones: the body first, then the edge, the
        // corner, and last the magenta pixel inside the corner. Only the top-left corner is
        // marked; the other three keep the cell's colour.
        painter.fillRect(x0, 0, cellWidth, kCell, QColor(kCellColours[i % 5]));
        painter.fillRect(x0 + 3, 0, cellWidth - 6, 3, QColor(kEdge));
        painter.fillRect(x0, 0, 3, 3, QColor(kCorner));
        painter.fillRect(x0, 0, 1, 1, QColor(kMagenta));
    }
    return strip;
}

// Owns the host window and the strip override. The button is a child of host_, which deletes it.
class SkinButtonTest : public ::testing::Test {
  public:  // the cases' steps reach the fixture through a reference
    void SetUp() override {
        shell::SetResourceImageOverride(kStripId, DrawStrip());
        host_.resize(200, 100);
        button_ = new CSkinButton(&host_);
        button_->setGeometry(10, 10, 60, 30);
        host_.show();
        host_.activateWindow();
        // The tests need a window that is really on screen. A failure here in SetUp keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    }
    // The null image removes the override, so that it does not outlast the test.
    void TearDown() override { shell::SetResourceImageOverride(kStripId, QImage()); }

    // The same margin goes to all four sides. Returns whether the button accepted the skin.
    bool Skin(int cells = 5, int margin = 3) {
        return button_->SetSkin(kStripId, cells, margin, margin, margin, margin);
    }
    // Converted to RGB32, so that pixel() gives opaque values that compare directly with qRgb.
    QImage Shot() { return button_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRgb Face() const { return button_->palette().color(QPalette::Button).rgb(); }
    // Sends the enter event by hand, so the result does not depend on where the real pointer is.
    // Point (5, 5) in the button is (15, 15) in the host, as the button sits at (10, 10).
    void Hover() {
        QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QApplication::sendEvent(button_, &enter);
    }
    // Qt gives keyboard focus only inside an active window, so the window is awaited first and
    // then the focus itself.
    void Focus() {
        button_->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
        ASSERT_TRUE(QTest::qWaitFor([&] { return button_->hasFocus(); }));
    }

    QWidget host_;
    CSkinButton* button_ = nullptr;
};

// The cases fix the priority of the states: disabled wins over the pressed look, and the pressed
// look wins over hover. Holding the button down without the pressed look still draws the normal
// cell.
TEST_F(SkinButtonTest, EachStateDrawsItsCell) {
    struct Case {
        const char* state;
        std::function<void(SkinButtonTest&)> set;
        int cell;
    };
    const std::vector<Case> cases = {
        {"normal", [](SkinButtonTest&) {}, 0},
        {"hover", [](SkinButtonTest& t) { t.Hover(); }, 1},
        {"disabled", [](SkinButtonTest& t) { t.button_->setEnabled(false); }, 2},
        {"pressed look", [](SkinButtonTest& t) { t.button_->SetPressed(true); }, 3},
        {"pressed look over hover",
         [](SkinButtonTest& t) {
             t.Hover();
             t.button_->SetPressed(true);
         },
         3},
        {"disabled with the pressed look",
         [](SkinButtonTest& t) {
             t.button_->SetPressed(true);
             t.button_->setEnabled(false);
         },
         2},
        {"focused with the pressed look",
         [](SkinButtonTest& t) {
             t.button_->SetPressed(true);
             t.Focus();
         },
         3},
        {"focused, pressed look, held",
         [](SkinButtonTest& t) {
             t.button_->SetPressed(true);
             t.Focus();
             t.button_->setDown(true);
         },
         3},
        {"held without the pressed look",
         [](SkinButtonTest& t) {
             t.Focus();
             t.button_->setDown(true);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_TRUE(Skin());
        c.set(*this);
        const QImage shot = Shot();
        // In a 60 x 30 button (30, 15) is in the stretched centre and (57, 27) is the first pixel
        // of the bottom-right 3 x 3 corner, so two separately placed parts must come from the same
        // cell.
        EXPECT_EQ(shot.pixel(30, 15), kCellColours[c.cell]);
        EXPECT_EQ(shot.pixel(57, 27), kCellColours[c.cell]);
        EXPECT_EQ(shot.pixel(0, 0), Face());  // magenta shows the button face
        // Undoes every state a case may have set, so that the next one starts from normal. The
        // leave event below is the counterpart of Hover.
        button_->setDown(false);
        button_->SetPressed(false);
        button_->setEnabled(true);
        button_->clearFocus();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button_, &leave);
    }
}

TEST_F(SkinButtonTest, CornersKeptEdgesAndCentreStretched) {
    ASSERT_TRUE(Skin());
    // With margins of 3 on a width of 60, columns 0 to 2 and 57 to 59 are copied unscaled. The 14
    // middle columns of the cell (20 - 6) are stretched over the 54 between them.
    const QImage shot = Shot();
    EXPECT_EQ(shot.pixel(1, 1), kCorner);
    EXPECT_EQ(shot.pixel(2, 2), kCorner);
    EXPECT_EQ(shot.pixel(3, 3), kCellColours[0]);
    EXPECT_EQ(shot.pixel(3, 1), kEdge);   // top edge right after the corner
    EXPECT_EQ(shot.pixel(56, 1), kEdge);  // and stretched up to the right corner
    // The generated cell has no mark in its top-right corner, so the grey edge must stop before
    // column 57.
    EXPECT_EQ(shot.pixel(57, 1), kCellColours[0]);
    EXPECT_EQ(shot.pixel(0, 27), kCellColours[0]);

    // A button resized later keeps images of the size it had.
    button_->resize(100, 40);
    // Skin is not called again after the resize. The old 60 x 30 image stays at the top left, and
    // (80, 35) outside it shows the face.
    const QImage larger = Shot();
    EXPECT_EQ(larger.pixel(57, 27), kCellColours[0]);
    EXPECT_EQ(larger.pixel(80, 35), Face());
}

TEST_F(SkinButtonTest, RefusedSkinsDrawOnlyTheFace) {
    struct Case {
        const char* what;
        QImage strip;
        int cells;
        int margin;
        QSize size;
    };
    // Several cases lie just past a limit: margins of 11 need 11 + 11 = 22 columns of a cell 20
    // wide, and margins of 3 need 6 pixels of a button that has 5. The strip of one 3-pixel cell
    // is narrower than the five cells asked of it.
    const std::vector<Case> cases = {
        {"strip that does not load", QImage(), 5, 1, {60, 30}},
        {"no cells", DrawStrip(), 0, 1, {60, 30}},
        {"negative cell count", DrawStrip(), -1, 1, {60, 30}},
        {"fewer cells than states", DrawStrip(3), 3, 1, {60, 30}},
        {"strip narrower than its cells", DrawStrip(1, 3), 5, 0, {60, 30}},
        {"margins wider than a cell", DrawStrip(), 5, 11, {60, 30}},
        {"button narrower than its margins", DrawStrip(), 5, 3, {5, 30}},
        {"button lower than its margins", DrawStrip(), 5, 3, {60, 5}},
        {"negative margins", DrawStrip(), 5, -1, {60, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button_->resize(60, 30);
        shell::SetResourceImageOverride(kStripId, DrawStrip());
        ASSERT_TRUE(Skin());  // a good skin first: a refusal must drop it
        shell::SetResourceImageOverride(kStripId, c.strip);
        // With no override the real strip file would load: look in an empty folder instead.
        QTemporaryDir emptyFolder;
        if (c.strip.isNull()) shell::SetResourceFolder(emptyFolder.path());
        // Resized before Skin, since the size is one of the things that can make it refuse.
        button_->resize(c.size);
        EXPECT_FALSE(Skin(c.cells, c.margin));
        shell::SetResourceFolder(QString());
        EXPECT_FALSE(button_->IsSkinLoaded());
        const QImage shot = Shot();
        // The middle of the bottom row lies inside the button at each tested size: (2, 29) for 5 x
        // 30 and (30, 4) for 60 x 5.
        EXPECT_EQ(shot.pixel(c.size.width() / 2, c.size.height() - 1), Face());
    }
}

// A full block as the caption fills the button's middle with the caption's colour.
TEST_F(SkinButtonTest, CaptionColourAndPlace) {
    ASSERT_TRUE(Skin());
    button_->setText(QString(QChar(0x2588)));
    // Neither text colour occurs in the strip, so a match can only come from the caption.
    const QColor text(190, 190, 190);
    const QColor pressedText(10, 250, 10);
    // The font goes first, because setting one turns the text black, as the end of this test
    // checks.
    button_->SetSkinFont(shell::MakePageFont());
    button_->SetTextColor(text);
    button_->SetPressedTextColor(true, pressedText);

    struct Case {
        const char* what;
        bool enabled;
        bool pressed;
        bool pressedColourOn;
        QRgb colour;
    };
    // The disabled grey is expected even with the pressed look and its colour switched on, so
    // disabled comes first for the caption too.
    const std::vector<Case> cases = {
        {"normal", true, false, true, text.rgb()},
        {"pressed look", true, true, true, pressedText.rgb()},
        {"pressed look, pressed colour off", true, true, false, text.rgb()},
        {"disabled", false, true, true, qRgb(109, 109, 109)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button_->setEnabled(c.enabled);
        button_->SetPressed(c.pressed);
        button_->SetPressedTextColor(c.pressedColourOn, pressedText);
        EXPECT_EQ(Shot().pixel(30, 15), c.colour);
    }
    // The last case left the pressed look and its colour on. Enabled again, the caption therefore
    // has pressedText, the colour the search below looks for.
    button_->setEnabled(true);

    // Held with focus and the pressed look, the caption moves right.
    auto firstCaptionColumn = [&](const QImage& shot) {
        // Finds the caption's left edge on row 15. A missing caption gives -1, which the ASSERT_GT
        // below rejects along with column 0.
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, 15) == pressedText.rgb()) return x;
        return -1;
    };
    const int resting = firstCaptionColumn(Shot());
    Focus();
    button_->setDown(true);
    const int held = firstCaptionColumn(Shot());
    ASSERT_GT(resting, 0);
    EXPECT_GE(held - resting, 2);
    EXPECT_LE(held - resting, 3);
    button_->setDown(false);

    // A new font brings black text until the colour is set again.
    button_->SetPressed(false);
    button_->SetSkinFont(shell::MakePageFont());
    EXPECT_EQ(button_->SkinFont().GetTextColor(), QColor(0, 0, 0));
    EXPECT_EQ(Shot().pixel(30, 15), qRgb(0, 0, 0));
}

TEST(PageFont, TahomaBecomesARegularSansSerifOfItsHeight) {
    const QFont font = shell::MakePageFont();
    // QFontInfo describes the font that was really matched, not the one requested, so these checks
    // depend on DejaVu Sans being installed.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), "DejaVu Sans");
    EXPECT_EQ(info.weight(), QFont::Normal);          // Tahoma had no cut lighter than regular
    EXPECT_NEAR(QFontMetrics(font).height(), 15, 1);  // 15 was the height of the whole line
    EXPECT_EQ(shell::MakeWin32Font("Tahoma", -12, 700).weight(), QFont::Bold);
    // A negative Win32 height is a character height in pixels, so -12 becomes a pixel size of 12.
    EXPECT_EQ(shell::MakeWin32Font("Tahoma", -12, 700).pixelSize(), 12);
    EXPECT_TRUE(font.families().contains("WenQuanYi Micro Hei"));
}

}  // namespace
