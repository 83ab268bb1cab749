// The video grid as a real widget under an X server: layouts, selection by mouse, full view,
// frames, and nine recordings presented each in its own pane.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "platform/surface/surface_primary.h"
#include "platform/surface/video_pane.h"
#include "playback/context/play_channel.h"
#include "playback/grid/grid_layout.h"
#include "playback/grid/video_grid.h"
#include "shell/settings.h"
#include "tests/fixtures/recording_builder.h"

namespace {

// Events in the order they arrived. Tests clear the list before a step, so that a comparison
// covers the order and number of that step's events alone.
std::vector<int> g_events;

int RecordEvent(int event, void*) {
    g_events.push_back(event);
    return 0;
}

struct MouseSeen {
    int event, x, y;
};
std::vector<MouseSeen> g_mouse;

// The coordinates are those of the grid window, the same system as PaneRect, so a recorded point
// can be compared directly with a pane's centre.
int RecordMouse(int event, int x, int y, void*) {
    g_mouse.push_back({event, x, y});
    return 0;
}

// The pane size of an equal grid of a x a panes in a window of `size` pixels, signed and
// never below 0.
int FormulaPaneSize(int size, int a) {
    // Takes a 4 pixel border and a 4 pixel gap per pane off the size; a / 2 rounds the division to
    // the nearest. For 640 pixels and 3 panes: (640 + 1 - 12 - 4) / 3 = 208. For 3 pixels the
    // quotient is -4, which becomes 0.
    return std::max(0, (size + a / 2 - 4 * a - 4) / a);
}

// Puts the one global grid into a new host window for each test. The pane contexts are made once
// for the suite and stay, so what a test changes in them is still there for the next.
class Grid : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreatePlayChannels()); }

    void SetUp() override {
        g_events.clear();
        g_mouse.clear();
        g_videoMode = 0;
        host = std::make_unique<QWidget>();
        host->resize(700, 600);
        ASSERT_TRUE(g_videoGrid.Create(host.get()));
        Resize(640, 480);
        host->show();
        // Pixel checks and simulated clicks need a window that is really on the screen, so the
        // set-up waits for the X server to expose it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        g_videoGrid.SetCallbacks(&RecordEvent, nullptr);
    }
    void TearDown() override {
        // The grid window is a child of the host and Qt deletes it with its parent. The grid
        // object lives on, so it has to notice this and give null for its window and panes instead
        // of old pointers.
        host.reset();  // takes the grid window with it
        EXPECT_EQ(g_videoGrid.Window(), nullptr);
        EXPECT_EQ(g_videoGrid.GetPaneHwnd(0), nullptr);
        g_videoMode = 0;
    }

    // Changes the window alone. The tests follow it with SetLayout or RefitFullView, which give
    // the panes their places in the new size.
    void Resize(int w, int h) { g_videoGrid.Window()->setGeometry(0, 0, w, h); }
    QWidget* PaneWidget(int n) { return g_videoGrid.GetPaneHwnd(n); }
    QRect PaneRect(int n) { return PaneWidget(n)->geometry(); }
    QWidget* GridWindow() { return g_videoGrid.Window(); }
    // The events go to the grid window and not to a pane widget, so it is the grid's own search by
    // position that decides which pane was hit.
    void DoubleClick(QPoint p) { QTest::mouseDClick(GridWindow(), Qt::LeftButton, {}, p); }

    std::unique_ptr<QWidget> host;
};

TEST_F(Grid, PaneRectanglesFollowTheEqualGridFormulaAlsoInTinyWindows) {
    // The small sizes drive the formula below zero: with three columns, 11 pixels give (11 + 1 -
    // 16) / 3 = -1, so width 0 is expected, while 30 pixels still give 5.
    const QSize sizes[] = {{640, 480}, {703, 577}, {1920, 1000}, {30, 24}, {11, 9}, {3, 2}, {0, 0}};
    for (const QSize size : sizes) {
        Resize(size.width(), size.height());
        for (int n : {1, 4, 9}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " n=" << n);
            g_events.clear();
            ASSERT_TRUE(g_videoGrid.SetLayout(n));
            EXPECT_EQ(g_events, std::vector<int>{kGridEventLayout});
            EXPECT_EQ(g_videoGrid.Layout(), n);
            EXPECT_EQ(g_videoGrid.PaneCount(), n);
            const int a = n == 1 ? 1 : n == 4 ? 2 : 3;
            const int w = FormulaPaneSize(size.width(), a), h = FormulaPaneSize(size.height(), a);
            for (int i = 0; i < 9; ++i) {
                if (i < n) {
                    // Panes are numbered row by row. In 640x480 with nine panes each is 208x155,
                    // so pane 5, in column 2 and row 1, starts at x = 4 + 2 * 212 = 428 and y = 4
                    // + 159 = 163.
                    EXPECT_EQ(PaneRect(i), QRect(4 + i % a * (w + 4), 4 + i / a * (h + 4), w, h))
                        << i;
                    EXPECT_FALSE(PaneWidget(i)->isHidden());
                } else {
                    // Panes outside the layout are hidden and also shrunk to nothing, so no old
                    // rectangle is left behind.
                    EXPECT_EQ(PaneRect(i), QRect(0, 0, 0, 0)) << i;
                    EXPECT_TRUE(PaneWidget(i)->isHidden());
                }
            }
        }
    }
    // Counts without an arrangement are refused.
    g_events.clear();
    for (int n : {0, 2, 6, 8, 13, 16}) EXPECT_FALSE(g_videoGrid.SetLayout(n));
    // A refused count leaves the layout of the last accepted call, 9, and sends no event.
    EXPECT_EQ(g_videoGrid.Layout(), 9);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(Grid, ALeftClickSelectsThePaneAndMakesOnlyItHeard) {
    g_videoGrid.SetLayout(9);
    g_videoGrid.SetMouseCallback(&RecordMouse, nullptr);
    for (int k = 0; k < 9; ++k) {
        const QPoint p = PaneRect(k).center();
        QTest::mouseClick(GridWindow(), Qt::LeftButton, {}, p);
        EXPECT_EQ(g_videoGrid.GetCurrentPane(), k);
        // Checks all nine panes after each click: the hold of the clicked pane is 0 and that of
        // the others 1, so the pane heard before has been silenced.
        for (int n = 0; n < kPaneCount; ++n)
            EXPECT_EQ(g_playChannels[n]->audioHold, n == k ? 0 : 1);
    }
    // At least a press and a release per click; the test allows for further mouse events and looks
    // closely at the first two alone.
    ASSERT_GE(g_mouse.size(), 9u * 2);
    EXPECT_EQ(g_mouse[0].event, kGridMouseLeftDown);
    EXPECT_EQ(QPoint(g_mouse[0].x, g_mouse[0].y), PaneRect(0).center());
    EXPECT_EQ(g_mouse[1].event, kGridMouseLeftUp);

    // A right click selects but never changes which window is heard.
    QTest::mouseClick(GridWindow(), Qt::RightButton, {}, PaneRect(4).center());
    EXPECT_EQ(g_videoGrid.GetCurrentPane(), 4);
    // Pane 8 was the last one clicked with the left button, so it stays the one heard although
    // pane 4 is now selected.
    EXPECT_EQ(g_playChannels[8]->audioHold, 0);
    EXPECT_EQ(g_playChannels[4]->audioHold, 1);

    // A click into a gap hits no pane.
    QTest::mouseClick(GridWindow(), Qt::LeftButton, {}, QPoint(PaneRect(0).right() + 3, 50));
    // Pane 0 ends at x = 211 and pane 1 begins at 216, so the click at 214 lies between them. The
    // selection stays from the right click and the sound from the last left click.
    EXPECT_EQ(g_videoGrid.GetCurrentPane(), 4);
    EXPECT_EQ(g_playChannels[8]->audioHold, 0);
}

TEST_F(Grid, DoubleClickEntersAndLeavesFullViewOnlyOnAPane) {
    g_videoGrid.SetLayout(9);
    const QSize client = GridWindow()->size();
    g_events.clear();
    DoubleClick(PaneRect(5).center());
    EXPECT_TRUE(g_videoGrid.IsFullView());
    EXPECT_EQ(g_videoGrid.GetCurrentPane(), 5);
    // Full view leaves a margin of 2 pixels on each side: 636x476 at (2, 2) in the 640x480 window.
    EXPECT_EQ(PaneRect(5), QRect(2, 2, client.width() - 4, client.height() - 4));
    for (int n = 0; n < 9; ++n) EXPECT_EQ(PaneWidget(n)->isHidden(), n != 5) << n;
    EXPECT_EQ(g_events, std::vector<int>{kGridEventFullView});

    // A layout change keeps the flag, so Relayout returns the pane to full view.
    g_videoGrid.SetLayout(4);
    // SetLayout stores the new count without ending full view. That is why the double-click below
    // returns to four panes and not to the nine it was entered from.
    EXPECT_TRUE(g_videoGrid.IsFullView());
    g_videoGrid.Relayout();
    EXPECT_EQ(PaneRect(5), QRect(2, 2, client.width() - 4, client.height() - 4));

    g_events.clear();
    DoubleClick(QPoint(100, 100));
    EXPECT_FALSE(g_videoGrid.IsFullView());
    // Leaving full view sends two events in this order: the way back first, then the layout that
    // was set again.
    EXPECT_EQ(g_events, (std::vector<int>{kGridEventLayoutBack, kGridEventLayout}));
    EXPECT_EQ(g_videoGrid.Layout(), 4);
    // Pane 5 was the enlarged one but has no place among four panes, so leaving full view has to
    // hide it.
    EXPECT_TRUE(PaneWidget(5)->isHidden());

    // On the border around the panes (the gaps between them lie within 2 pixels of a pane):
    // no full view, the layout is set again.
    g_events.clear();
    DoubleClick(QPoint(1, 1));
    EXPECT_FALSE(g_videoGrid.IsFullView());
    // The event for full view is sent even though no pane was hit, followed by the one for the
    // layout. A receiver cannot conclude from the first event alone that the grid is in full view.
    // The point (1, 1) is 3 pixels from pane 0, which starts at (4, 4).
    EXPECT_EQ(g_events, (std::vector<int>{kGridEventFullView, kGridEventLayout}));
    EXPECT_FALSE(PaneWidget(1)->isHidden());
    EXPECT_EQ(PaneRect(1).width(), PaneRect(0).width());
}

TEST_F(Grid, DoubleClickOnTheOnePaneLayoutByMode) {
    g_videoGrid.SetLayout(1);
    const QRect single = PaneRect(0);
    g_events.clear();
    DoubleClick(single.center());  // normal mode: the flag only
    EXPECT_TRUE(g_videoGrid.IsFullView());
    EXPECT_TRUE(g_events.empty());
    // The only pane fills the window already, so the flag changes while the rectangle, with its 4
    // pixel border, stays.
    EXPECT_EQ(PaneRect(0), single);
    DoubleClick(single.center());
    EXPECT_FALSE(g_videoGrid.IsFullView());
    // Switching the flag off again sets the layout anew and so sends an event, unlike switching it
    // on.
    EXPECT_EQ(g_events, std::vector<int>{kGridEventLayout});

    g_videoMode = 1;  // image mode: zoom and reset in turn, nothing on other layouts
    g_events.clear();
    for (int i = 0; i < 3; ++i) DoubleClick(single.center());
    EXPECT_EQ(g_events,
              (std::vector<int>{kGridEventFullView, kGridEventLayoutBack, kGridEventFullView}));
    // In image mode the events alternate by themselves; the full-view flag takes no part in it,
    // even after an odd number of double-clicks.
    EXPECT_FALSE(g_videoGrid.IsFullView());
    g_videoGrid.SetLayout(4);
    g_events.clear();
    DoubleClick(PaneRect(2).center());
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(g_videoGrid.IsFullView());
}

TEST_F(Grid, SinglePaneShowAndOneByteArguments) {
    g_videoGrid.SetLayout(9);
    const QSize client = GridWindow()->size();
    g_events.clear();
    g_videoGrid.ShowSinglePane(3);
    EXPECT_TRUE(g_videoGrid.IsFullView());
    EXPECT_EQ(g_videoGrid.GetCurrentPane(), 3);
    // The same size as the full view entered by a double-click, but placed at (1, 1) instead of
    // (2, 2).
    EXPECT_EQ(PaneRect(3), QRect(1, 1, client.width() - 4, client.height() - 4));
    EXPECT_EQ(g_events, std::vector<int>{kGridEventFullView});

    struct Case {
        // The pane number is cut to one byte before it is checked: 256 becomes 0 and 264 becomes
        // 8, both valid, while -1 becomes 255 and is refused like 9. The first two cases expect 3
        // because that pane is still selected from ShowSinglePane, so the order of the cases
        // matters.
        int asked, selected;
    } cases[] = {{9, 3}, {-1, 3}, {256, 0}, {264, 8}, {7, 7}};
    for (const Case& c : cases) {
        g_videoGrid.SelectPane(c.asked);
        EXPECT_EQ(g_videoGrid.GetCurrentPane(), c.selected) << c.asked;
    }
    EXPECT_EQ(g_videoGrid.GetPaneHwnd(9), nullptr);
    EXPECT_EQ(g_videoGrid.GetPaneHwnd(256), PaneWidget(0));
    EXPECT_EQ(PaneWidget(8)->objectName(), "1050");
    g_events.clear();
    g_videoGrid.ShowSinglePane(9);  // no such pane: nothing happens
    EXPECT_TRUE(g_events.empty());
    // Still the 7 of the last case above: the refused call changed neither the selection nor the
    // view.
    EXPECT_EQ(g_videoGrid.GetCurrentPane(), 7);
}

TEST_F(Grid, FramesMarkTheSelectedPane) {
    g_videoGrid.SetLayout(4);
    g_videoGrid.SelectPane(1);
    const QRect selected = PaneRect(1), other = PaneRect(2);
    QImage shot;
    // Painting may come some time after the selection, so the window is grabbed again until one
    // frame pixel has the selected colour; the checks below use that last picture.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shot = GridWindow()->grab().toImage();
        return shot.pixel(selected.left() - 1, selected.center().y()) == qRgb(0, 255, 255);
    })) << "the frame is drawn";
    const int y = selected.center().y();
    // A frame is two pixels wide and lies outside the pane. The 4 pixel gap thus holds the frames
    // of two neighbours without overlap.
    for (int dx : {1, 2}) {
        EXPECT_EQ(shot.pixel(selected.left() - dx, y), qRgb(0, 255, 255)) << dx;
        EXPECT_EQ(shot.pixel(selected.right() + dx, y), qRgb(0, 255, 255)) << dx;
        EXPECT_EQ(shot.pixel(other.center().x(), other.top() - dx), qRgb(128, 128, 128)) << dx;
    }
    // Pane 1 is in the top row and starts at y = 4; its frame covers y = 2 and 3, so y = 1 must
    // show the black background.
    EXPECT_EQ(shot.pixel(selected.center().x(), selected.top() - 3), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));
}

// Presents a picture of one colour to pane n, fitted into `destination` of the pane as it is.
void PresentStanding(QWidget* pane, QRgb colour, const QRect& destination) {
    constexpr int kW = 32, kH = 24;
    std::vector<uint8_t> px(kW * kH * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        // The 32 bit pixels are stored as blue, green, red; the fourth byte stays 0.
        px[i] = qBlue(colour);
        px[i + 1] = qGreen(colour);
        px[i + 2] = qRed(colour);
    }
    // The surface ends with this function, yet the tests look at the picture after later resizes.
    // They therefore rely on the pane keeping the picture itself.
    platform::PictureSurface picture;
    ASSERT_TRUE(picture.Create(kW, kH));
    ASSERT_TRUE(picture.LoadPacked(px.data(), px.size(), 32));
    auto primary = platform::PrimarySurface::ForWindow(pane);
    ASSERT_TRUE(primary);
    // QRect's right() and bottom() are the last pixels inside, while the surface rectangle ends
    // one past them. A 632 pixel wide destination at 0 has right() 631 and needs 632 here; without
    // the + 1 the last column and row would stay unpainted.
    const platform::SurfaceRect d{destination.left(), destination.top(), destination.right() + 1,
                                  destination.bottom() + 1};
    ASSERT_TRUE(primary->Present(picture, {0, 0, kW, kH}, d));
}

// Every arrangement follows a resize of the grid (its owner refits it), and a picture that
// stands in a pane (play ended, paused or stopped) is drawn again over the pane's new size.
TEST_F(Grid, AfterAResizeEveryShownPaneFillsItsNewPlaceWithItsStandingPicture) {
    using Rects = std::function<QRect(QSize, int)>;  // pane n's place; empty when hidden
    // The expected places come from the grid's own layout functions; the formula behind the equal
    // grid is checked separately in the test of the pane rectangles.
    auto equal = [](int count) -> Rects {
        return [count](QSize s, int n) {
            return n < count ? EqualGridPaneRect(s, GridColumns(count), n) : QRect();
        };
    };
    // For arrangements that show a single pane: `place` gives its rectangle from the grid's size,
    // and the other panes are expected hidden, which an empty rectangle stands for.
    auto only = [](int pane, QRect (*place)(QSize)) -> Rects {
        return [pane, place](QSize s, int n) { return n == pane ? place(s) : QRect(); };
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Rects rects;
    };
    // The cases run in this order on one grid, and the full-view flag carries over from one to the
    // next because SetLayout does not clear it.
    const Case cases[] = {
        {"one pane", [] { g_videoGrid.SetLayout(1); }, equal(1)},
        {"four panes", [] { g_videoGrid.SetLayout(4); }, equal(4)},
        {"nine panes", [] { g_videoGrid.SetLayout(9); }, equal(9)},
        {"full view of a pane of four",
         [&] {
             g_videoGrid.SetLayout(4);
             DoubleClick(PaneRect(3).center());
         },
         only(3, &FullViewPaneRect)},
        {"one pane with the full-view flag",
         [&] {
             g_videoGrid.SetLayout(1);
             // The case before leaves the flag on. An unconditional double-click would switch it
             // off, so it is sent only when needed.
             if (!g_videoGrid.IsFullView()) DoubleClick(PaneRect(0).center());
             ASSERT_TRUE(g_videoGrid.IsFullView());
         },
         equal(1)},
        {"single-pane show on the one-pane layout",
         [] {
             g_videoGrid.SetLayout(1);
             // On the one-pane layout a refit keeps the single-pane place at (1, 1); the same call
             // on nine panes, in the next case, ends up at (2, 2) after the refit.
             g_videoGrid.ShowSinglePane(0);
         },
         only(0, &SinglePaneRect)},
        {"single-pane show on nine panes",
         [] {
             g_videoGrid.SetLayout(9);
             g_videoGrid.ShowSinglePane(7);
         },
         only(7, &FullViewPaneRect)},  // refitted as the full view it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resize(640, 480);
        c.arrange();
        const bool onePane = g_videoGrid.Layout() == 1;
        // Each shown pane gets its own red level, 40 for pane 0 up to 200 for pane 8, so a picture
        // drawn in the wrong pane is noticed. The picture covers the whole pane, in the pane's own
        // coordinates.
        for (int n = 0; n < 9; ++n)
            if (!PaneWidget(n)->isHidden())
                PresentStanding(PaneWidget(n), qRgb(20 * n + 40, 200, 60),
                                QRect(QPoint(0, 0), PaneRect(n).size()));
        // The pictures are presented once, before these sizes. Growing and then shrinking shows
        // that the standing picture is scaled anew for each size without another Present.
        for (const QSize size : {QSize(1200, 900), QSize(1914, 896), QSize(500, 300)}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            g_events.clear();
            Resize(size.width(), size.height());
            g_videoGrid.RefitFullView();
            // The one pane keeps its zoom's double-clicks: no layout is set again.
            if (onePane) {
                EXPECT_TRUE(g_events.empty());
            }
            for (int n = 0; n < 9; ++n) {
                const QRect want = c.rects(size, n);
                SCOPED_TRACE(n);
                EXPECT_EQ(PaneWidget(n)->isHidden(), want.isNull());
                if (want.isNull()) continue;
                ASSERT_EQ(PaneRect(n), want);
                const QImage shot = PaneWidget(n)->grab().toImage();
                const QRgb colour = qRgb(20 * n + 40, 200, 60);
                // Both far corners and the middle, in pane coordinates. The difference of the
                // corners is the last pixel inside: (1191, 891) for a pane of 1192x892. A picture
                // left at its old size would miss it.
                for (const QPoint p : {QPoint(0, 0), want.bottomRight() - want.topLeft(),
                                       QPoint(want.width() / 2, want.height() / 2)})
                    EXPECT_EQ(shot.pixel(p), colour) << p.x() << "," << p.y();
            }
        }
        // The panes live on through the cases, so their pictures are removed; otherwise a pane
        // could pass the next case with a picture from this one.
        for (int n = 0; n < 9; ++n)
            static_cast<platform::VideoPane*>(PaneWidget(n))->ClearPicture();
    }

    // The bars of a picture fitted to its aspect keep their share of the pane.
    Resize(640, 480);
    g_videoGrid.SetLayout(1);
    const QSize before = PaneRect(0).size();
    // The picture takes the middle three quarters: in a pane 632 pixels wide it starts at 79 and
    // is 474 wide, which leaves a bar of 79 on either side.
    PresentStanding(PaneWidget(0), qRgb(250, 0, 0),
                    QRect(before.width() / 8, 0, before.width() * 3 / 4, before.height()));
    Resize(1280, 960);
    g_videoGrid.RefitFullView();
    const QSize after = PaneRect(0).size();
    // Makes sure that the pane has about doubled; otherwise the bar checks below would prove
    // nothing about scaling.
    ASSERT_GT(after.width(), 2 * before.width() - 20);
    const QImage shot = PaneWidget(0)->grab().toImage();
    const int bar = after.width() / 8, y = after.height() / 2;
    // The four points lie a few pixels to either side of the bars' edges, to allow for rounding,
    // and mirror each other. In a pane of 1272 the bar is 159: 156 and 1115 must be black, 162 and
    // 1109 red.
    EXPECT_EQ(shot.pixel(bar - 3, y), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(bar + 3, y), qRgb(250, 0, 0));
    EXPECT_EQ(shot.pixel(after.width() - bar - 4, y), qRgb(250, 0, 0));
    EXPECT_EQ(shot.pixel(after.width() - bar + 2, y), qRgb(0, 0, 0));
}

// Nine recordings of nine grey levels, each decoded and drawn by its pane's renderer.
TEST_F(Grid, NineRecordingsPresentTheirOwnPicturesInTheirOwnPanes) {
    g_videoGrid.SetLayout(9);
    constexpr int kW = 352, kH = 288;
    // Luma runs from 40 for pane 0 to 200 for pane 8. With both chroma values at the neutral 128
    // the pictures are pure grey.
    auto lumaOf = [](int k) { return 40 + 20 * k; };
    for (int k = 0; k < 9; ++k) {
        fixtures::RecordingSpec spec;
        spec.videoFrames = 2;
        spec.channel = static_cast<std::uint16_t>(k);
        fixtures::H264Encoder encoder({kW, kH, 25, 25, 20});
        std::vector<fixtures::EncodedFrame> frames;
        for (int i = 0; i < 2; ++i)
            frames.push_back(
                encoder.Encode(fixtures::MakeSolidPicture(kW, kH, lumaOf(k), 128, 128)));
        const std::string path = fixtures::TestFilePath("grid" + std::to_string(k) + ".qbv");
        ASSERT_TRUE(fixtures::WriteRecordingFrames(path, spec, frames));

        PlayChannel& pane = *g_playChannels[k];
        const std::wstring wide = Utf8ToWide(path.c_str());
        std::vector<BYTE> frame(1 << 20), picture(kW * kH * 3 / 2);
        DWORD stamp = 0, gap = 0, length = 0;
        BYTE type = 0;
        WORD w = 0, h = 0;
        {
            // Opening, reading, decoding and closing happen under the pane's videoLock; the
            // drawing further down takes renderLock instead, after this one has been let go.
            std::lock_guard<std::recursive_mutex> hold(pane.videoLock);
            MediaFileHandle* handle = ZR_FileOpen(wide.c_str(), 0, kZrFileRead);
            ASSERT_NE(handle, nullptr);
            // The result is the number of bytes read, which the decoder needs as its input length.
            // One frame is enough here, so the second one in the recording is not read.
            const int bytes = ZR_FileReadVideoFrame(handle, frame.data(), DWORD(frame.size()),
                                                    &stamp, &gap, &type);
            ASSERT_GT(bytes, 0);
            ASSERT_EQ(ZR_FileDecodeVideo(handle, type, frame.data(), DWORD(bytes), picture.data(),
                                         DWORD(picture.size()), &length, &w, &h),
                      0);
            ZR_FileClose(handle);
        }
        std::lock_guard<std::recursive_mutex> hold(pane.renderLock);
        ASSERT_EQ(pane.renderer.Create(RENDER_YV12, g_videoGrid.GetPaneHwnd(k), w, h), 1);
        // The three planes lie one after the other in the decoded buffer: for 352x288 the luma
        // takes 101376 bytes, the second plane starts there and the third at 126720. The w and h
        // used here are those reported by the decoder.
        ASSERT_EQ(pane.renderer.DisplayFrame(picture.data(), picture.data() + w * h,
                                             picture.data() + w * h * 5 / 4, w, h, 0),
                  1);
    }
    // Waits until the panes hold pictures of the recordings' size before the window is grabbed,
    // since a grab taken too early could show an empty pane.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (int k = 0; k < 9; ++k) {
            auto* pane = static_cast<platform::VideoPane*>(PaneWidget(k));
            if (pane->PresentedPicture().size() != QSize(kW, kH)) return false;
        }
        return true;
    })) << "every pane shows its picture";
    const QImage shot = GridWindow()->grab().toImage();
    for (int k = 0; k < 9; ++k) {
        const QRgb p = shot.pixel(PaneRect(k).center());
        // Converts video-range luma to a grey level: 40 gives 27 and 200 gives 214. Neighbouring
        // panes differ by about 23, so the tolerance of 8 for coding losses cannot confuse two of
        // them.
        const int want = int((lumaOf(k) - 16) * 1.164);
        EXPECT_NEAR(qRed(p), want, 8) << k;
        EXPECT_NEAR(qGreen(p), want, 8) << k;
        EXPECT_NEAR(qBlue(p), want, 8) << k;
        auto* pane = static_cast<platform::VideoPane*>(PaneWidget(k));
        EXPECT_EQ(pane->PresentedPicture().size(), QSize(kW, kH)) << k;
    }
    // Play over, the grid grows: each picture the renderer left is drawn over its pane's new
    // size, into the corners.
    Resize(1500, 1000);
    g_videoGrid.RefitFullView();
    for (int k = 0; k < 9; ++k) {
        const QImage pane = PaneWidget(k)->grab().toImage();
        const int want = int((lumaOf(k) - 16) * 1.164);
        // One pixel inside two opposite corners: a picture that kept its old size after the grid
        // grew would not reach the second point.
        for (const QPoint p : {QPoint(1, 1), QPoint(pane.width() - 2, pane.height() - 2)})
            EXPECT_NEAR(qGreen(pane.pixel(p)), want, 8) << k << " " << p.x() << "," << p.y();
    }
    for (int k = 0; k < 9; ++k) {
        // The renderers belong to the global pane contexts but were created on this test's
        // widgets, which TearDown destroys. They are released first, under the same lock as the
        // drawing.
        std::lock_guard<std::recursive_mutex> hold(g_playChannels[k]->renderLock);
        g_playChannels[k]->renderer.Release();
    }
}

}  // namespace
