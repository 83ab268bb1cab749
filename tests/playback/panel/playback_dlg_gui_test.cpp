// The player page inside a real main dialog: its controls at their places (the keys against
// them are in player_keys_gui_test.cpp).
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/main_dlg.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/panel/panel_layout.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/player_page.h"
#include "shell/controls/icon_button.h"
#include "shell/controls/skin_slider.h"
#include "tests/app/main_dlg_fixture.h"

namespace {

// Opens the playback tab of a shown main dialog and compares the live widgets with the rectangles
// PanelControlRects computes for the same area size. Each id here serves both as a button's Qt
// object name and as its key in that map.
const int kButtonIds[] = {kIdOpen, kIdPlay,    kIdPause,     kIdStop,   kIdStep,       kIdSnap,
                          kIdFast, kIdSlow,    kIdCut,       kIdScreen, kIdAspect,     kIdNormal,
                          kIdMap,  kIdGSensor, kIdEqualizer, kIdSound,  kIdWindowCount};

class PlayerPageTest : public MainDlgTest {};

TEST_F(PlayerPageTest, PlayerPageShowsThePanelWithItsControlsAtTheirPlaces) {
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.OnTabPlayback();
    CPlayBackDlg* panel = ThePlayerPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // A child widget, not a top-level window: its window() is the dialog itself.
    EXPECT_FALSE(panel->isWindow());
    EXPECT_EQ(panel->window(), &dlg);
    CMainPage* page = dlg.Page(kPagePlayer);
    ASSERT_NE(page, nullptr);
    QWidget* area = dlg.findChild<QWidget*>("1000");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(panel->size(), area->size());
    // Computed from the area's actual size, so the expected places follow the dialog's size.
    const std::map<int, QRect> rects = PanelControlRects(area->width(), area->height(), false);
    for (int id : kButtonIds) {
        auto* button = panel->findChild<CIconButton*>(QString::number(id));
        ASSERT_NE(button, nullptr) << id;
        // A missing rectangle makes at() throw, which fails the test too.
        EXPECT_EQ(button->geometry(), rects.at(id)) << id;
        // Nothing has been opened, so pause is the one button expected to be hidden.
        EXPECT_EQ(button->isVisible(), id != kIdPause) << id;
        // Either a tooltip text or at least one tooltip tool is enough; only a button with neither
        // fails.
        EXPECT_FALSE(button->toolTip().isEmpty() && button->TooltipToolCount() == 0) << id;
    }
    EXPECT_EQ(panel->ProgressSlider()->geometry(), rects.at(kIdProgressSlider));
    ASSERT_NE(g_videoGrid.Window(), nullptr);
    EXPECT_TRUE(g_videoGrid.Window()->isVisible());
    EXPECT_EQ(g_videoGrid.Window()->size(), rects.at(kIdVideoArea).size());
    EXPECT_EQ(g_playChannels.size(), 9u);
}

}  // namespace
