/*
 * Drives a CIconButton with synthetic events and reads back the painted pixels to tell which icon
 * it drew, where, and over which part of the background. The fixture replaces the strip and both
 * icons with pictures whose pixels are known: a strip pixel's colour tells its position, and the
 * icons have a black corner and a clear one. Each test calls Build first, which creates and shows
 * the button, then sends events or changes settings and samples the result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

#include "shell/controls/icon_button.h"
#include "tests/shell/controls/control_fixtures.h"

namespace {

using control_fixtures::SendMouse;

using control_fixtures::CodeOf;

constexpr int kStripId = 141;
constexpr int kHoverId = 148;
constexpr int kNormalId = 147;
constexpr QRgb kHover = qRgb(200, 100, 50);
constexpr QRgb kNormal = qRgb(40, 160, 220);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QPoint kButtonPos(100, 10);
constexpr QRect kStripRect(100, 0, 36, 36);  // the button's rectangle within the strip

// 24 x 24, one colour, with a black 2 x 2 mark at its top-left corner and a transparent
// 2 x 2 corner at its bottom-right.
QImage MarkedIcon(QRgb colour) {
    // Solid gives a picture with an alpha channel, without which the clear corner below could not
    // be stored.
    QImage icon = control_fixtures::Solid(24, 24, colour);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            icon.setPixel(x, y, kBlack);
            icon.setPixel(22 + x, 22 + y, qRgba(0, 0, 0, 0));
        }
    return icon;
}

class IconButtonTest : public testing::Test {
  protected:
    // A 36 x 36 button set up as the player panel sets up its buttons.
    void Build(int normalId = kNormalId, const QRect& stripRect = kStripRect) {
        panel_.resize(300, 80);
        button_ = new CIconButton(&panel_);
        // The button is 36 wide and the icons 24, so a centred icon starts at (36 - 24) / 2 = 6
        // and ends at 29 in both directions.
        button_->setGeometry(QRect(kButtonPos, QSize(36, 36)));
        button_->SetIcon(kHoverId, normalId);
        button_->SetTooltipText("Open", true);
        button_->SetTransparent(true);
        button_->SetBackgroundBitmap(kStripId, stripRect, true);
        button_->SetFlatBorder(false, true);
        panel_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    }
    // Grabs the button anew on each call, so it reports the state after the latest event.
    QRgb Pixel(QPoint at) const { return control_fixtures::Painted(*button_).pixel(at); }
    QRgb IconCentre() const { return Pixel(QPoint(18, 18)); }
    void MoveTo(QPoint at) { SendMouse(button_, QEvent::MouseMove, at, Qt::NoButton, {}); }
    // Sent by hand, because synthetic moves do not make Qt notice that the pointer has left.
    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button_, &leave);
    }

    // The overrides are declared before panel_, so they are in place before the button loads
    // anything and are removed only after the panel and its button are destroyed.
    control_fixtures::Override strip_{kStripId, control_fixtures::Coded(424, 36)};
    control_fixtures::Override hover_{kHoverId, MarkedIcon(kHover)};
    control_fixtures::Override normal_{kNormalId, MarkedIcon(kNormal)};
    QWidget panel_;
    // Null until Build runs; afterwards the panel owns it as its child and deletes it.
    CIconButton* button_ = nullptr;
};

struct NormalIconCase {
    const char* name;
    int normalId;
    QRgb shown;  // at the icon's centre while the mouse is elsewhere
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const NormalIconCase& c, std::ostream* os) {
    *os << c.name;
}

class NormalIcon : public IconButtonTest, public testing::WithParamInterface<NormalIconCase> {};

TEST_P(NormalIcon, ShowsItsCopyUntilTheMouseComes) {
    const NormalIconCase& c = GetParam();
    Build(c.normalId);
    EXPECT_EQ(IconCentre(), c.shown);
    // The icon's first pixel is at (6, 6) and its last at (29, 29). Under the last one lies column
    // 100 + 29 = 129 of the strip.
    EXPECT_EQ(Pixel(QPoint(6, 6)), kBlack);  // black stays black
    // The icon's own mask: its transparent corner shows the strip.
    EXPECT_EQ(Pixel(QPoint(29, 29)), CodeOf(129, 29));
    MoveTo(QPoint(18, 18));
    EXPECT_EQ(IconCentre(), kHover);
}

// The grey and darker copies are worked out from the hover colour (200, 100, 50), not from the
// normal icon: 200 less 50 is 150, and 100 less 25 is 75.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalIcon,
    testing::Values(NormalIconCase{"LoadedById", kNormalId, kNormal},
                    // 0.299 x 200 + 0.587 x 100 + 0.114 x 50 = 124.2
                    NormalIconCase{"GreyCopy", CIconButton::kGreyCopy, qRgb(124, 124, 124)},
                    // Each channel less a quarter, truncated: 37.5 gives 37.
                    NormalIconCase{"DarkerCopy", CIconButton::kDarkerCopy, qRgb(150, 75, 37)},
                    NormalIconCase{"NoneShowsTheHoverIcon", CIconButton::kNoIcon, kHover}),
    control_fixtures::CaseName());

TEST_F(IconButtonTest, HoverIconWhileTheMouseIsOverAndNormalAfterLeaveOrDeactivation) {
    Build();
    MoveTo(QPoint(18, 18));
    EXPECT_EQ(IconCentre(), kHover);
    Leave();
    EXPECT_EQ(IconCentre(), kNormal);

    // This point is on the button but outside the icon, so the hover goes by the button's
    // rectangle, not the icon's.
    MoveTo(QPoint(2, 2));
    EXPECT_EQ(IconCentre(), kHover);
    MoveTo(QPoint(40, 18));  // outside, while the pointer is still reported here
    EXPECT_EQ(IconCentre(), kNormal);

    // The panel has to be active first, or activating the other window would not deactivate it.
    panel_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel_));
    MoveTo(QPoint(18, 18));
    EXPECT_EQ(IconCentre(), kHover);
    QWidget other;
    other.resize(50, 50);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // No mouse event was sent since the hover icon appeared; losing the active window alone ended
    // the hover.
    EXPECT_EQ(IconCentre(), kNormal);
}

struct PlaceCase {
    const char* name;
    const char* caption;
    bool pressed;
    QPoint iconTopLeft;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class IconPlace : public IconButtonTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(IconPlace, IconIsCentredOrBesideTheCaptionAndMovesWhenPressed) {
    const PlaceCase& c = GetParam();
    // With no normal icon the hover icon is drawn at all times, so its mark can be found without
    // moving the mouse.
    Build(CIconButton::kNoIcon);
    button_->setText(c.caption);
    if (c.pressed) {
        SendMouse(button_, QEvent::MouseButtonPress, QPoint(18, 18), Qt::LeftButton,
                  Qt::LeftButton);
        ASSERT_TRUE(button_->isDown());
    }
    // The black mark is the icon's top-left corner.
    EXPECT_EQ(Pixel(c.iconTopLeft), kBlack);
    // The mark is 2 x 2, so an icon drawn one pixel too far up and left would still pass the check
    // above; this one catches it.
    EXPECT_NE(Pixel(c.iconTopLeft - QPoint(1, 1)), kBlack);
    EXPECT_EQ(Pixel(c.iconTopLeft + QPoint(5, 5)), kHover);
    if (c.pressed)
        SendMouse(button_, QEvent::MouseButtonRelease, QPoint(18, 18), Qt::LeftButton, {});
}

// A caption moves the icon from x 6 to x 3 and leaves y alone; pressing adds 1 to both, so (3, 6)
// becomes (4, 7).
INSTANTIATE_TEST_SUITE_P(Cases, IconPlace,
                         testing::Values(PlaceCase{"Centred", "", false, {6, 6}},
                                         PlaceCase{"CentredPressed", "", true, {7, 7}},
                                         PlaceCase{"BesideACaption", "open", false, {3, 6}},
                                         PlaceCase{"BesideACaptionPressed", "open", true, {4, 7}}),
                         control_fixtures::CaseName());

struct BackgroundCase {
    const char* name;
    QRect stripRect;
    QPoint taken;  // where the background comes from in the strip
};

void PrintTo(const BackgroundCase& c, std::ostream* os) {
    *os << c.name;
}

class IconBackground : public IconButtonTest, public testing::WithParamInterface<BackgroundCase> {};

TEST_P(IconBackground, IsTheButtonsRectangleOfTheStripKeptInsideIt) {
    const BackgroundCase& c = GetParam();
    Build(kNormalId, c.stripRect);
    // All five points lie outside the icon's 6 to 29 square, where only the background is painted.
    for (QPoint at : {QPoint(0, 0), QPoint(3, 20), QPoint(35, 0), QPoint(35, 35), QPoint(0, 35)})
        EXPECT_EQ(Pixel(at), CodeOf(c.taken.x() + at.x(), c.taken.y() + at.y()))
            << at.x() << "," << at.y();
}

// A rectangle reaching past the strip is moved, not cut: 424 - 36 = 388 is the furthest x that
// fits. The strip is as tall as the button, so y can only be 0, and x -10 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconBackground,
    testing::Values(BackgroundCase{"Inside", kStripRect, {100, 0}},
                    BackgroundCase{"PastTheRightEnd", {400, 0, 36, 36}, {388, 0}},
                    BackgroundCase{"LeftOfAndBelowTheStrip", {-10, 5, 36, 36}, {0, 0}}),
    control_fixtures::CaseName());

TEST_F(IconButtonTest, DisabledDrawsTheIconGreyedAndPassesTheFocusOn) {
    Build();
    // Created after the button, so it follows it in the focus chain. It needs its own show()
    // because the panel is already visible.
    QPushButton next("next", &panel_);
    next.setGeometry(150, 10, 40, 20);
    next.show();
    button_->setFocus();
    // Asks the panel rather than the application, as the panel remembers its focus child even when
    // its window is not active.
    ASSERT_EQ(panel_.focusWidget(), button_);
    MoveTo(QPoint(18, 18));
    button_->setEnabled(false);
    const QRgb greyed = IconCentre();  // greyed from the normal icon: the hover ended
    EXPECT_EQ(qRed(greyed), qGreen(greyed));
    EXPECT_EQ(qGreen(greyed), qBlue(greyed));
    EXPECT_GT(qRed(greyed), 127);  // washed out
    EXPECT_EQ(panel_.focusWidget(), &next);

    // With nothing else to take it, the focus goes to the parent.
    next.setEnabled(false);
    // Comes before setFocus, since a disabled widget does not take the focus.
    button_->setEnabled(true);
    button_->setFocus();
    ASSERT_EQ(panel_.focusWidget(), button_);
    button_->setEnabled(false);
    EXPECT_EQ(panel_.focusWidget(), &panel_);
}

TEST_F(IconButtonTest, TooltipIsMadeOnceThenOnlyItsTextChanges) {
    Build();
    EXPECT_EQ(button_->TooltipToolCount(), 1);
    QHelpEvent help(QEvent::ToolTip, QPoint(18, 18), button_->mapToGlobal(QPoint(18, 18)));
    QApplication::sendEvent(button_, &help);
    EXPECT_EQ(QToolTip::text(), "Open");

    button_->SetTooltipText("Play", true);
    EXPECT_EQ(button_->TooltipToolCount(), 1);
    // QToolTip::text() tells what the shown tip says, not what the button has stored, so the event
    // is sent again after the change.
    QApplication::sendEvent(button_, &help);
    EXPECT_EQ(QToolTip::text(), "Play");

    button_->SetTooltipText(QString(), true);  // no text: nothing changes
    EXPECT_EQ(button_->toolTip(), "Play");
    // Deactivating clears the tip even though a text is given, yet the tool made at the start is
    // still counted.
    button_->SetTooltipText("Stop", false);  // deactivated: no tip shown
    EXPECT_EQ(button_->toolTip(), "");
    EXPECT_EQ(button_->TooltipToolCount(), 1);
    // The tip belongs to the whole application and would otherwise stay up after the test.
    QToolTip::hideText();
}

}  // namespace
