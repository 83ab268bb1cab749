/*
 * Tests the widget that shows video and the surface through which pictures reach it, also from
 * other threads. A surface is looked up from its pane, reports the pane's state, and takes
 * pictures with a source and a destination rectangle. Painting happens later on the UI thread, so
 * the tests run the event loop while they poll for a result. Two tests present from a worker
 * thread: one counts repaints against pictures, the other deletes the pane in the middle of the
 * stream.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/surface/surface_primary.h"
#include "platform/surface/video_pane.h"

namespace {

using platform::PaneState;
using platform::PictureSurface;
using platform::PrimarySurface;
using platform::SurfaceRect;

// qWait runs the event loop between checks; a plain sleep would hold back the very paints and
// moves waited for. The limit counts the 10 ms pauses and not the time spent in done(), and the
// condition gets one last try after it.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        QTest::qWait(10);
    }
    return done();
}

// Pixels are laid out as blue, green, red and an unused byte left at zero. A failed ASSERT leaves
// just this helper: the test is marked as failed, but its caller goes on.
void FillSurface(PictureSurface& s, int w, int h, QRgb colour) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = qBlue(colour);
        px[i + 1] = qGreen(colour);
        px[i + 2] = qRed(colour);
    }
    ASSERT_TRUE(s.Create(w, h));
    ASSERT_TRUE(s.LoadPacked(px.data(), px.size(), 32));
}

TEST(VideoPane, PublishesSizeVisibilityAndScreenPosition) {
    QWidget top;
    top.setGeometry(100, 120, 500, 400);
    auto* pane = new platform::VideoPane(&top);
    pane->setGeometry(30, 40, 320, 240);
    auto primary = PrimarySurface::ForWindow(pane);
    ASSERT_TRUE(primary);
    EXPECT_FALSE(primary->State().visible);

    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    PaneState s = primary->State();
    EXPECT_TRUE(s.alive);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 240);
    const QPoint origin = pane->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(s.left, origin.x());
    EXPECT_EQ(s.top, origin.y());
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(s.screenWidth, screen->geometry().width());
    EXPECT_EQ(s.screenDepth, screen->depth());

    // Moving the top-level window moves the pane on the screen.
    top.move(300, 200);
    // The new position may be published only after the window system has answered the move, hence
    // the polling.
    EXPECT_TRUE(
        WaitFor([&] { return primary->State().left == pane->mapToGlobal(QPoint(0, 0)).x(); }));
    EXPECT_NE(primary->State().left, s.left);

    // Hiding and showing the parent must reach the pane's state at once: no event loop turn lies
    // between the call and the check.
    top.hide();
    EXPECT_FALSE(primary->State().visible);
    top.show();
    EXPECT_TRUE(primary->State().visible);

    delete pane;
    EXPECT_FALSE(PrimarySurface::ForWindow(pane));
    // The shared surface outlives its pane; from then on it reports the pane as gone and refuses
    // pictures.
    EXPECT_FALSE(primary->State().alive);
    PictureSurface picture;
    FillSurface(picture, 16, 16, qRgb(1, 2, 3));
    EXPECT_FALSE(primary->Present(picture, {0, 0, 16, 16}, {0, 0, 16, 16}));
}

TEST(VideoPane, OnlyVideoPanesHavePrimarySurfaces) {
    QWidget plain;
    EXPECT_FALSE(PrimarySurface::ForWindow(nullptr));
    EXPECT_FALSE(PrimarySurface::ForWindow(&plain));
}

TEST(VideoPane, PaintsThePresentedPictureIntoItsDestinationWithBlackBars) {
    platform::VideoPane pane;
    pane.setGeometry(0, 0, 640, 360);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    auto primary = PrimarySurface::ForWindow(&pane);

    QImage empty = pane.grab().toImage();
    EXPECT_EQ(empty.pixel(320, 180), qRgb(0, 0, 0));

    PictureSurface picture;
    FillSurface(picture, 100, 50, qRgb(200, 30, 40));
    // Rectangles are left, top, right, bottom: the picture covers x from 80 to 559, leaving a bar
    // of 80 pixels on either side of the 640 wide pane. Were 560 a width, the pixel at x = 600
    // would not be black.
    ASSERT_TRUE(primary->Present(picture, {0, 0, 100, 50}, {80, 0, 560, 360}));
    QImage shot = pane.grab().toImage();
    EXPECT_EQ(shot.pixel(40, 180), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(600, 180), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(82, 2), qRgb(200, 30, 40));
    EXPECT_EQ(shot.pixel(557, 357), qRgb(200, 30, 40));
    // The pane keeps the picture at its source size; scaling belongs to painting.
    EXPECT_EQ(pane.PresentedPicture().size(), QSize(100, 50));

    // Each presentation repaints the pane on the screen by itself.
    for (QRgb colour : {qRgb(0, 220, 0), qRgb(0, 0, 210)}) {
        FillSurface(picture, 64, 36, colour);
        ASSERT_TRUE(primary->Present(picture, {0, 0, 64, 36}, {0, 0, 640, 360}));
        EXPECT_TRUE(WaitFor([&] {
            // Taken from the screen, because grab() makes the pane paint by itself and would hide
            // a missing repaint.
            QImage screen = pane.screen()->grabWindow(pane.winId()).toImage();
            return screen.pixel(320, 180) == colour;
        }));
    }

    pane.ClearPicture();
    EXPECT_TRUE(pane.PresentedPicture().isNull());
    EXPECT_EQ(pane.grab().toImage().pixel(320, 180), qRgb(0, 0, 0));
}

// Pictures presented faster than the screen needs cost one repaint of each pane per present
// tick, all panes in the same pass; the tick stops when the pictures stop and comes back with
// the next one.
TEST(VideoPane, PresentTickRepaintsEachPaneOncePerTickAndStopsWhenIdle) {
    struct PaintCounter : QObject {
        // A plain int is enough: paint events, the reset and the checks all run on the UI thread.
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            // False lets the event go on to the pane, which still has to paint.
            return false;
        }
    };
    constexpr int kPanes = 9;
    QWidget top;
    top.setGeometry(0, 0, 960, 540);
    std::vector<platform::VideoPane*> panes;
    std::vector<std::unique_ptr<PaintCounter>> counters;
    for (int n = 0; n < kPanes; ++n) {
        panes.push_back(new platform::VideoPane(&top));
        panes.back()->setGeometry(n % 3 * 320, n / 3 * 180, 320, 180);
        counters.push_back(std::make_unique<PaintCounter>());
        panes.back()->installEventFilter(counters.back().get());
    }
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    std::vector<std::shared_ptr<PrimarySurface>> primaries;
    for (auto* pane : panes) primaries.push_back(PrimarySurface::ForWindow(pane));

    std::atomic<bool> stop{false};
    std::atomic<int> presents{0};
    std::thread worker([&] {
        PictureSurface picture;
        FillSurface(picture, 32, 18, qRgb(9, 9, 9));
        while (!stop) {
            for (auto& primary : primaries)
                primary->Present(picture, {0, 0, 32, 18}, {0, 0, 320, 180});
            // Counts rounds, each of which hands one picture to all nine panes.
            ++presents;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(WaitFor([&] { return presents > 200; }, 10000));
    // Every pane repaints from the worker's pictures before the count starts.
    ASSERT_TRUE(WaitFor(
        [&] {
            return std::all_of(counters.begin(), counters.end(),
                               [](const auto& c) { return c->paints > 0; });
        },
        10000));
    for (auto& c : counters) c->paints = 0;
    const int presentsBefore = presents;
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::qWait(400);  // the span the repaints are counted over
    // Reckons with one tick per 16 ms plus 3 to spare at the edges: 400 ms give 25 + 3 = 28. The
    // measured time is used because qWait may overrun.
    const int ticks = static_cast<int>(elapsed.elapsed() / 16) + 3;
    const int presented = presents - presentsBefore;
    stop = true;
    worker.join();
    for (int n = 0; n < kPanes; ++n) {
        EXPECT_GE(counters[n]->paints, 1) << n;
        EXPECT_LE(counters[n]->paints, ticks) << n;
    }
    // The upper bound on repaints proves something only if far more pictures came in than there
    // were ticks, here over 56 rounds for 28 ticks.
    EXPECT_GT(presented, 2 * ticks);  // many more pictures than repaints

    // The tick has to be at rest first, so that the single picture below shows that a new one
    // starts it again.
    ASSERT_TRUE(WaitFor([] { return !platform::PresentTickRunning(); }));
    PictureSurface picture;
    FillSurface(picture, 32, 18, qRgb(0, 200, 0));
    // Pane 4 is the middle of the 3 by 3 grid, with its corner at (320, 180), so its centre is the
    // pixel (480, 270) read below.
    ASSERT_TRUE(primaries[4]->Present(picture, {0, 0, 32, 18}, {0, 0, 320, 180}));
    EXPECT_TRUE(WaitFor([&] {
        const QImage screen = top.screen()->grabWindow(top.winId()).toImage();
        return screen.pixel(480, 270) == qRgb(0, 200, 0);
    }));
}

// A worker may go on presenting while the UI thread destroys the pane.
TEST(VideoPane, WorkerPresentingWhileThePaneIsDestroyed) {
    auto* pane = new platform::VideoPane;
    pane->resize(320, 180);
    pane->show();
    auto primary = PrimarySurface::ForWindow(pane);
    std::atomic<int> presented{0};
    // The worker has its own share of the surface, so that outlives the pane. Its loop ends when
    // Present returns false after the deletion; without that, join() would wait forever.
    std::thread worker([primary, &presented] {
        PictureSurface picture;
        FillSurface(picture, 32, 18, qRgb(9, 9, 9));
        while (primary->Present(picture, {0, 0, 32, 18}, {0, 0, 320, 180})) ++presented;
    });
    // The result is not looked at here, since the count is checked after the join. Waiting makes
    // sure that the deletion falls into a running stream of pictures.
    WaitFor([&] { return presented > 50; });
    delete pane;
    worker.join();
    EXPECT_GT(presented, 50);
    // The repaints posted for the gone pane are dropped.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace
