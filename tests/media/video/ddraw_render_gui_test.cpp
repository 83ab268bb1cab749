// The renderer drawing into real video panes under an X server.
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <thread>

#include "media/video/ddraw_render.h"
#include "platform/surface/video_pane.h"

namespace {

struct Yuv {
    uint8_t y, cb, cr;
};

// A decoded-style picture: luma, Cr and Cb planes; the left half one colour, the right another.
struct Picture {
    int w, h;
    std::vector<uint8_t> luma, cr, cb;
    Picture(int width, int height, Yuv left, Yuv right)
        : w(width), h(height), luma(size_t(w) * h), cr(size_t(w) * h / 4), cb(cr.size()) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) luma[size_t(y) * w + x] = x < w / 2 ? left.y : right.y;
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                const Yuv& c = x < w / 4 ? left : right;
                cr[size_t(y) * (w / 2) + x] = c.cr;
                cb[size_t(y) * (w / 2) + x] = c.cb;
            }
    }
    int Show(CDDrawRender& r, int aspect) const {
        return r.DisplayFrame(luma.data(), cr.data(), cb.data(), w, h, aspect);
    }
};

constexpr Yuv kBlue{41, 240, 110}, kRed{81, 90, 240}, kWhite{235, 128, 128};

bool Near(QRgb p, int r, int g, int b, int tolerance = 12) {
    return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
           std::abs(qBlue(p) - b) <= tolerance;
}
bool IsBlue(QRgb p) {
    return Near(p, 0, 0, 255);
}
bool IsRed(QRgb p) {
    return Near(p, 255, 0, 0);
}
bool IsBlack(QRgb p) {
    return p == qRgb(0, 0, 0);
}

void DrawOverlayText(HDC dc, void* user) {
    ++*static_cast<int*>(user);
    QFont font;
    font.setPixelSize(60);
    font.setBold(true);
    QPainter& painter = dc->Painter();
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 0));
    painter.drawText(20, 80, "OSD");
}

int CountYellow(const QImage& img, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(img.pixel(x, y), 255, 255, 0, 60)) ++n;
    return n;
}

class RendererOnPane : public ::testing::Test {
  protected:
    void SetUp() override {
        pane.setGeometry(0, 0, 640, 360);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }
    QImage Grab() { return pane.grab().toImage(); }

    platform::VideoPane pane;
    CDDrawRender renderer;
};

TEST(DDrawRender, CreateNeedsALiveVideoPane) {
    CDDrawRender r;
    EXPECT_EQ(r.Create(RENDER_YV12, nullptr, 352, 288), 0);
    QWidget plain;
    EXPECT_EQ(r.Create(RENDER_YV12, &plain, 352, 288), 0);
    auto* pane = new platform::VideoPane;
    EXPECT_EQ(r.Create(RENDER_YV12, pane, 352, 288), 1);
    EXPECT_EQ(r.GetRenderType(), RENDER_YV12);
    EXPECT_FALSE(r.IsGdiMode());
    delete pane;
    EXPECT_EQ(r.Create(RENDER_YV12, pane, 352, 288), 0);
}

TEST_F(RendererOnPane, DrawsThePictureWithBarsAndTheCallbacksOverlayText) {
    int calls = 0;
    ASSERT_EQ(renderer.Create(RENDER_YV12, &pane, 640, 360), 1);  // the pane's size as a guess
    renderer.SetDrawCallback(DrawOverlayText, &calls);
    Picture blue(352, 288, kBlue, kBlue);
    ASSERT_EQ(blue.Show(renderer, 1), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(renderer.PictureWidth(), 352);

    // 4:3 in a 640 x 360 pane: 480 x 360 at x 80.
    QImage shot = Grab();
    EXPECT_TRUE(IsBlack(shot.pixel(40, 180)));
    EXPECT_TRUE(IsBlack(shot.pixel(78, 300)));
    EXPECT_TRUE(IsBlack(shot.pixel(562, 300)));
    EXPECT_TRUE(IsBlue(shot.pixel(82, 300)));
    EXPECT_TRUE(IsBlue(shot.pixel(557, 300)));
    // The text was drawn at picture coordinates, so it is scaled with the picture.
    EXPECT_GT(CountYellow(shot, QRect(100, 20, 250, 90)), 300);
    EXPECT_EQ(CountYellow(shot, QRect(80, 200, 480, 160)), 0);

    ASSERT_EQ(blue.Show(renderer, 2), 1);  // 16:9 fills the pane exactly
    shot = Grab();
    EXPECT_TRUE(IsBlue(shot.pixel(2, 300)));
    EXPECT_TRUE(IsBlue(shot.pixel(637, 300)));
    EXPECT_EQ(calls, 2);
}

TEST_F(RendererOnPane, ReCreatesOnASizeChange) {
    ASSERT_EQ(renderer.Create(RENDER_YV12, &pane, 352, 288), 1);
    ASSERT_EQ(Picture(352, 288, kRed, kRed).Show(renderer, 0), 1);
    EXPECT_EQ(pane.PresentedPicture().size(), QSize(352, 288));
    renderer.SetSourceRect(10, 10, 100, 100);
    ASSERT_EQ(Picture(704, 576, kBlue, kBlue).Show(renderer, 0), 1);
    EXPECT_EQ(renderer.PictureWidth(), 704);
    EXPECT_EQ(renderer.PictureHeight(), 576);
    EXPECT_EQ(pane.PresentedPicture().size(), QSize(704, 576));
    EXPECT_EQ(renderer.SourceRect(), (SurfaceRect{0, 0, 704, 576}));
    EXPECT_TRUE(IsBlue(Grab().pixel(320, 180)));
}

TEST_F(RendererOnPane, SourceRectangleIsClampedAndZooms) {
    ASSERT_EQ(renderer.Create(RENDER_YV12, &pane, 352, 288), 1);
    struct Case {
        SurfaceRect asked, want;
    } cases[] = {
        {{100, 50, 200, 150}, {100, 50, 200, 150}}, {{-10, -20, 9999, 9999}, {0, 0, 352, 288}},
        {{200, 50, 100, 150}, {0, 0, 352, 288}},   // left not below right
        {{100, 150, 200, 150}, {0, 0, 352, 288}},  // top not below bottom
        {{400, 0, 500, 100}, {0, 0, 352, 288}},    // wholly outside the picture
    };
    for (const Case& c : cases) {
        renderer.SetSourceRect(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom);
        EXPECT_EQ(renderer.SourceRect(), c.want) << c.asked.left << "," << c.asked.top;
    }
    // Zoomed onto the right half: the whole pane shows the right half's colour.
    renderer.SetSourceRect(176, 0, 352, 288);
    ASSERT_EQ(Picture(352, 288, kRed, kBlue).Show(renderer, 0), 1);
    QImage shot = Grab();
    EXPECT_TRUE(IsBlue(shot.pixel(3, 3)));
    EXPECT_TRUE(IsBlue(shot.pixel(636, 356)));
    renderer.ResetSourceRect();
    ASSERT_EQ(Picture(352, 288, kRed, kBlue).Show(renderer, 0), 1);
    shot = Grab();
    EXPECT_TRUE(IsRed(shot.pixel(3, 3)));
    EXPECT_TRUE(IsBlue(shot.pixel(636, 356)));
}

TEST_F(RendererOnPane, DrawsNothingForBadPictureSizesOrAHiddenPane) {
    ASSERT_EQ(renderer.Create(RENDER_YV12, &pane, 352, 288), 1);
    for (auto [w, h] : {std::pair{353, 288}, {352, 287}, {8, 8}, {4098, 16}, {16, 4098}}) {
        std::vector<uint8_t> plane(16, 0);  // never read: the size is refused first
        EXPECT_EQ(renderer.DisplayFrame(plane.data(), plane.data(), plane.data(), w, h, 0), 0)
            << w << "x" << h;
    }
    EXPECT_TRUE(pane.PresentedPicture().isNull());
    EXPECT_EQ(renderer.PictureWidth(), 352);
    pane.hide();
    EXPECT_EQ(Picture(352, 288, kRed, kRed).Show(renderer, 0), 0);
    pane.show();
    EXPECT_EQ(Picture(352, 288, kRed, kRed).Show(renderer, 0), 1);
}

// Partly beyond the right edge of the primary screen: only the part on the screen is shown,
// with the source cut in proportion. Wholly on another screen: drawn through the GDI path.
TEST_F(RendererOnPane, ClipsToThePrimaryScreenAndUsesGdiOffIt) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    pane.move(screen.width() - 200, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.mapToGlobal(QPoint(0, 0)).x() > 0; }));
    ASSERT_EQ(renderer.Create(RENDER_YV12, &pane, 352, 288), 1);
    ASSERT_EQ(Picture(352, 288, kRed, kBlue).Show(renderer, 0), 1);
    QImage shot = Grab();
    EXPECT_TRUE(IsRed(shot.pixel(10, 180)));
    EXPECT_TRUE(IsRed(shot.pixel(195, 180)));  // 200 of 640 pixels: the red left third
    EXPECT_TRUE(IsBlack(shot.pixel(300, 180)));

    pane.move(screen.width() + 10, 100);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane.mapToGlobal(QPoint(0, 0)).x() >= screen.width(); }));
    ASSERT_EQ(Picture(352, 288, kWhite, kWhite).Show(renderer, 0), 1);
    EXPECT_FALSE(renderer.IsGdiMode());  // only this frame took the GDI path
    // The table conversion gives 254 for Y 235 where the conversion blit gives 255.
    EXPECT_EQ(pane.PresentedPicture().pixel(100, 100), qRgb(254, 254, 254));
    EXPECT_EQ(Grab().pixel(320, 180), qRgb(254, 254, 254));
}

// An RGB32 renderer shows the whole picture in the whole pane, whatever the aspect mode, and
// keeps drawing after a frame that went off the primary screen.
TEST_F(RendererOnPane, Rgb32PathFillsThePaneAndSurvivesAFrameOffTheScreen) {
    ASSERT_EQ(renderer.Create(RENDER_RGB32, &pane, 352, 288), 1);
    const Picture split(352, 288, kWhite, kBlue);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(split.Show(renderer, 1), 1) << round;
        QImage shot = Grab();
        EXPECT_TRUE(Near(shot.pixel(2, 180), 255, 255, 255)) << round;
        EXPECT_TRUE(IsBlue(shot.pixel(637, 180))) << round;
        if (round == 0) {
            const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
            pane.move(screenWidth + 10, 0);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return pane.mapToGlobal(QPoint(0, 0)).x() >= screenWidth; }));
            ASSERT_EQ(split.Show(renderer, 0), 1);
            pane.move(0, 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return pane.mapToGlobal(QPoint(0, 0)).x() == 0; }));
        }
    }
}

// The worker draws while the UI thread paints and finally destroys the pane.
TEST(DDrawRender, WorkerDrawsWhileThePaneIsDestroyed) {
    auto* pane = new platform::VideoPane;
    pane->resize(320, 180);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    CDDrawRender renderer;
    ASSERT_EQ(renderer.Create(RENDER_YV12, pane, 352, 288), 1);
    std::atomic<int> drawn{0};
    std::atomic<int> tried{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        Picture pic(352, 288, kRed, kBlue);
        while (!stop) {
            if (pic.Show(renderer, 1) == 1) ++drawn;
            ++tried;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn > 20; }));
    delete pane;
    const int before = drawn;
    const int triedBefore = tried;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tried > triedBefore + 5; }));  // the next draws
    EXPECT_EQ(drawn, before);  // a gone pane draws nothing
    stop = true;
    worker.join();
}

}  // namespace
