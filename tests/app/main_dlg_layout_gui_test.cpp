/*
 * Checks where the main dialog puts its window, tab buttons, page area and pages on a given
 * screen, and how they follow a display change, a tab click or a resize. The expected numbers
 * stand in tables. The screen is set before a dialog is built, since its first layout depends on
 * the height in force at that moment. The resize test runs all its steps on one dialog, so each
 * step starts from the size and margins the previous one left.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "app/main_dlg.h"
#include "platform/surface/surface_primary.h"
#include "platform/surface/video_pane.h"
#include "playback/grid/grid_layout.h"
#include "playback/grid/video_grid.h"
#include "shell/controls/skin_button.h"
#include "tests/app/main_dlg_fixture.h"

namespace {

// The order is that of the page numbers, so kTabIds[i] is the button of page i; the picture page,
// with button 1132, comes last.
const int kTabIds[kPageCount] = {1048, 1049, 1065, 1081, 1082, 1132};

QWidget* Child(QWidget& parent, int id) {
    return parent.findChild<QWidget*>(QString::number(id));
}

class MainDlgLayout : public MainDlgTest {
  protected:
    // The window manager's resizes with the player's grid on `layout` panes.
    void ResizeAndCheck(int layout);
};

TEST_F(MainDlgLayout, WindowPagesAndTabButtonsForEachScreenHeight) {
    struct Case {
        int screenHeight;
        QSize window;
        QSize area;      // the page area, 0 x 0 when nothing is laid out
        int placedTabs;  // the first n tab buttons move up to the tab row
        int pages;       // pages made, in table order
    };
    // Where pages are laid out the area is the window less 6 pixels across and 64 down, so 760 x
    // 738 gives 754 x 674. Heights 720 and 600 give windows 40 pixels lower than the screen. 480
    // gets pages but leaves the buttons in place, and 766 and 540 get no pages at all, though 768,
    // only two lines more, gets all six.
    const Case cases[] = {
        {1080, {760, 738}, {754, 674}, 6, 6}, {768, {760, 738}, {754, 674}, 6, 6},
        {720, {760, 680}, {754, 616}, 4, 5},  {600, {760, 560}, {754, 496}, 4, 5},
        {480, {760, 546}, {754, 482}, 0, 5},  {766, {760, 546}, {}, 0, 0},
        {540, {760, 546}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenHeight);
        SetScreen(c.screenHeight);
        CMainDlg dlg;
        EXPECT_EQ(dlg.size(), c.window);
        // Without pages there is no laid-out area to compare, so the empty sizes in the table are
        // not checked.
        if (c.pages > 0) {
            EXPECT_EQ(Child(dlg, 1000)->size(), c.area);
            EXPECT_EQ(Child(dlg, 1050)->geometry(), QRect(-2, -2, 762, 34));
        }
        for (int i = 0; i < kPageCount; ++i) {
            SCOPED_TRACE(i);
            QWidget* button = Child(dlg, kTabIds[i]);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->size(), QSize(88, 34));
            EXPECT_EQ(button->y(), i < c.placedTabs ? -2 : 0);
            EXPECT_EQ(button->isHidden(), i == kPagePicture);
            CMainPage* page = dlg.Page(i);
            // Pages are made from the front of the table, so a count of 5 leaves out only the
            // picture page.
            ASSERT_EQ(page != nullptr, i < c.pages);
            if (!page) continue;
            // Each page's layout gives it the page area's size.
            EXPECT_EQ(page->geometry(), QRect(QPoint(0, 0), c.area));
            EXPECT_EQ(page->parentWidget(), Child(dlg, 1000));
            EXPECT_EQ(page->isHidden(), i != kPageSearch);
            EXPECT_EQ(static_cast<CSkinButton*>(button)->IsPressed(), i == kPageSearch);
            EXPECT_EQ(page->palette().color(QPalette::Window), QColor(68, 69, 71));
        }
        // The file list page does not depend on the layout; it exists and is hidden even on
        // heights that give no other page.
        ASSERT_NE(dlg.FileListPage(), nullptr);
        EXPECT_TRUE(dlg.FileListPage()->isHidden());
        EXPECT_EQ(dlg.FileListPage()->objectName(), "219");
    }
}

TEST_F(MainDlgLayout, WithoutPagesTheTabButtonsShowNothing) {
    // On this height Page() is null for every tab, so a click must neither use the missing page
    // nor leave its button pressed.
    SetScreen(766);
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (int id : {1049, 1065, 1048}) {
        QTest::mouseClick(static_cast<QPushButton*>(Child(dlg, id)), Qt::LeftButton);
        EXPECT_FALSE(static_cast<CSkinButton*>(Child(dlg, id))->IsPressed());
    }
    for (int i = 0; i < kPageCount; ++i) EXPECT_EQ(dlg.Page(i), nullptr);
}

TEST_F(MainDlgLayout, ADisplayChangeMakesThePagesTheNewHeightAllows) {
    SetScreen(720);
    CMainDlg dlg;
    ASSERT_EQ(dlg.Page(kPagePicture), nullptr);
    // The pointer is kept to show later that the display change reuses this page instead of
    // building a new one.
    CMainPage* search = dlg.Page(kPageSearch);
    SetScreen(1080);
    dlg.OnDisplayChange();
    EXPECT_EQ(dlg.size(), QSize(760, 738));
    ASSERT_NE(dlg.Page(kPagePicture), nullptr);
    EXPECT_TRUE(dlg.Page(kPagePicture)->isHidden());
    EXPECT_EQ(dlg.Page(kPagePicture)->size(), QSize(754, 674));
    // Pages made before stay and take the new page area.
    EXPECT_EQ(dlg.Page(kPageSearch), search);
    EXPECT_EQ(search->size(), QSize(754, 674));
    // 1082 is the fifth button. On 720 lines only the first four move up to the tab row, so it
    // gets to -2 only through the new layout.
    EXPECT_EQ(Child(dlg, 1082)->y(), -2);
}

TEST_F(MainDlgLayout, TabButtonsShowOnePageAtATime) {
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    struct Step {
        int button;
        int page;
    };
    // 1082 is clicked twice in a row to show that clicking the tab already shown keeps its page
    // visible and its button pressed.
    const Step steps[] = {{1049, kPagePlayer}, {1065, kPageLog},   {1081, kPageLocalDir},
                          {1082, kPageEvent},  {1082, kPageEvent}, {1048, kPageSearch}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        QTest::mouseClick(static_cast<QPushButton*>(Child(dlg, step.button)), Qt::LeftButton);
        for (int i = 0; i < kPageCount; ++i) {
            EXPECT_EQ(dlg.Page(i)->isVisible(), i == step.page) << i;
            EXPECT_EQ(static_cast<CSkinButton*>(Child(dlg, kTabIds[i]))->IsPressed(),
                      i == step.page)
                << i;
        }
    }
    dlg.ShowPage(kPagePicture);  // only lower code reaches the picture page
    EXPECT_TRUE(dlg.Page(kPagePicture)->isVisible());
    EXPECT_TRUE(Child(dlg, 1132)->isHidden());
}

// The window manager's resizes: the page area keeps the room the window's own layout left at
// its right and bottom (6 and 32 pixels as laid out for the screen, 0 and 30 once grown to a
// video), every page takes the area and the player's grid its video area; the player's own
// full screen is left alone and comes back to the resized window. On one pane and on four the
// panes fill the grid, and a picture standing in pane 0 is drawn over its new size.
TEST_F(MainDlgLayout, AResizedWindowLaysOutEveryPageForItsSize) {
    for (int layout : {4, 1}) {
        SCOPED_TRACE(layout);
        ResizeAndCheck(layout);
    }
}

void MainDlgLayout::ResizeAndCheck(int layout) {
    SetScreen(1080);
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The layout is set after the dialog is shown, when the grid has its panes.
    ASSERT_TRUE(g_videoGrid.SetLayout(layout));
    const QRgb standing = qRgb(230, 120, 10);
    {
        QWidget* pane = g_videoGrid.GetPaneHwnd(0);
        platform::PictureSurface picture;
        std::vector<uint8_t> px(16 * 16 * 4);
        // Each pixel takes four bytes in the order blue, green, red and one left at zero, which
        // matches the 32 bits per pixel passed to LoadPacked.
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = qBlue(standing);
            px[i + 1] = qGreen(standing);
            px[i + 2] = qRed(standing);
        }
        ASSERT_TRUE(picture.Create(16, 16));
        ASSERT_TRUE(picture.LoadPacked(px.data(), px.size(), 32));
        // The 16 x 16 picture is stretched over the whole pane. The surface ends with this block,
        // so the later grabs depend on what the pane itself has kept.
        ASSERT_TRUE(platform::PrimarySurface::ForWindow(pane)->Present(
            picture, {0, 0, 16, 16}, {0, 0, pane->width(), pane->height()}));
    }
    struct Step {
        const char* name;
        std::function<void()> act;
        QSize area;
    };
    // The order matters, because the margins change halfway. As laid out, 1024 x 768 loses 6 and
    // 64 pixels and gives 1018 x 704. ResizeToVideo then sets margins of 0 and 62, so 704 x 736
    // gives 704 x 674, and the same 1920 x 1050 window that gave 1914 x 986 now gives 1920 x 988.
    // Full screen must bring back that last area.
    const Step steps[] = {
        {"resized to 1024 x 768", [&] { dlg.resize(1024, 768); }, {1018, 704}},
        {"maximised", [&] { dlg.resize(1920, 1050); }, {1914, 986}},
        {"back to the layout's size", [&] { dlg.resize(760, 738); }, {754, 674}},
        {"grown to the video", [&] { dlg.ResizeToVideo(704, 736); }, {704, 674}},
        {"then maximised", [&] { dlg.resize(1920, 1050); }, {1920, 988}},
        {"full screen and back",
         [&] {
             dlg.SetFullScreen(true);
             QApplication::processEvents();
             EXPECT_EQ(Child(dlg, 1000)->geometry(), QRect(0, 0, 1920, 1080));
             const QSize full = g_videoGrid.Window()->size();
             // 988 - 90 = 898 is the grid height in the maximised window, so in full screen the
             // grid has to be taller than that.
             EXPECT_GT(full.height(), 988 - 90);
             EXPECT_EQ(g_videoGrid.GetPaneHwnd(0)->geometry(),
                       EqualGridPaneRect(full, GridColumns(layout), 0));
             dlg.SetFullScreen(false);
         },
         {1920, 988}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Lets pending layout and paint events run, so the checks see the settled sizes.
        QApplication::processEvents();
        EXPECT_EQ(Child(dlg, 1000)->geometry(), QRect(QPoint(0, 32), step.area));
        for (int i = 0; i < kPageCount; ++i)
            EXPECT_EQ(dlg.Page(i)->geometry(), QRect(QPoint(0, 0), step.area)) << i;
        ASSERT_NE(g_videoGrid.Window(), nullptr);
        // The page keeps 90 pixels of its height for itself, so an area of 1018 x 704 leaves a
        // grid of 1018 x 614.
        const QSize grid(step.area.width(), step.area.height() - 90);
        EXPECT_EQ(g_videoGrid.Window()->size(), grid);
        for (int n = 0; n < layout; ++n)
            EXPECT_EQ(g_videoGrid.GetPaneHwnd(n)->geometry(),
                      EqualGridPaneRect(grid, GridColumns(layout), n))
                << n;
        // The two opposite corners have the picture's colour only if it was drawn again over the
        // whole pane; a picture left at a smaller old size would miss the bottom right one.
        const QImage shot = g_videoGrid.GetPaneHwnd(0)->grab().toImage();
        for (const QPoint p : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1)})
            EXPECT_EQ(shot.pixel(p), standing) << p.x() << "," << p.y();
    }
    static_cast<platform::VideoPane*>(g_videoGrid.GetPaneHwnd(0))->ClearPicture();
}

}  // namespace
