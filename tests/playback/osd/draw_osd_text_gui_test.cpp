// The overlay callback drawing a pane's text slots over a picture.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "playback/context/play_channel.h"
#include "playback/osd/draw_osd_text.h"

namespace {

const QRgb kBand = qRgb(80, 80, 80);

int CountBand(const QImage& img, QRect area) {
    int n = 0;
    area &= img.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) == kBand) ++n;
    return n;
}

class Overlay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreatePlayChannels()); }
    void SetSlots(const std::vector<std::pair<int, OsdTextItem>>& items) {
        std::lock_guard<std::mutex> hold(pane().textLock);
        for (OsdTextItem& t : pane().texts) t = OsdTextItem();
        for (const auto& [n, item] : items) pane().texts[n] = item;
    }
    QImage Draw() {
        QImage img(352, 288, QImage::Format_RGB32);
        img.fill(Qt::black);
        OsdOverlay overlay(pane());
        platform::SurfaceDc dc(img);
        DrawOsdText(&dc, &overlay);
        return img;
    }
    PlayChannel& pane() { return *g_playChannels[1]; }
};

// Slots 0 to 26 share the largest x of the shown slots; 27 to 32 keep their own; a slot that
// is hidden or empty is neither drawn nor counted.
TEST_F(Overlay, SharedLeftEdgeOwnEdgesAndUnshownSlots) {
    SetSlots({{0, {true, 20, 60, "AAAA"}},
              {16, {true, 10, 200, "BBBB"}},
              {1, {true, 300, 100, ""}},
              {5, {false, 250, 150, "hidden"}},
              {27, {true, 10, 240, "CCCC"}}});
    const QImage img = Draw();
    EXPECT_GT(CountBand(img, QRect(20, 60, 6, 10)), 10);   // slot 0 at its own x 20
    EXPECT_GT(CountBand(img, QRect(20, 200, 6, 10)), 10);  // slot 16 moved to x 20
    EXPECT_EQ(CountBand(img, QRect(0, 195, 20, 25)), 0);
    EXPECT_GT(CountBand(img, QRect(10, 240, 6, 10)), 10);  // slot 27 at its own x 10
    EXPECT_EQ(CountBand(img, QRect(240, 140, 112, 30)), 0);
    EXPECT_EQ(CountBand(img, QRect(290, 90, 62, 30)), 0);
}

TEST_F(Overlay, TextsStandWhiteOnAGreyBand) {
    SetSlots({{31, {true, 20, 100, QString::fromUtf8("编号:A123     司机:王五")}}});
    const QImage img = Draw();
    const QRect band(20, 100, 200, 16);
    int white = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(img.pixel(x, y)) >= 200) ++white;
    EXPECT_GT(white, 30);
    EXPECT_GT(CountBand(img, band), 200);
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 0, 0));
}

// A picture's texts come from bands laid out once per text: the same pixels as drawing each
// text directly (also where a band runs past the picture's corner), moved with their slot,
// and laid out again only for a text that changed.
TEST_F(Overlay, CachedBandsMatchADirectDrawAndFollowChanges) {
    const QString chinese = QString::fromUtf8("编号:A123 司机:王五");
    const QString past = QString("0123456789").repeated(6);  // past the right edge too
    auto direct = [](const std::vector<std::pair<int, OsdTextItem>>& items) {
        QImage img(352, 288, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter painter(&img);
        const OsdFont font = MakeOsdFont(14);
        for (const auto& [n, item] : items)
            DrawOsdBandText(painter, font, item.x, item.y, item.text);
        return img;
    };
    auto cached = [&](OsdOverlay& overlay) {
        QImage img(352, 288, QImage::Format_RGB32);
        img.fill(Qt::black);
        platform::SurfaceDc dc(img);
        DrawOsdText(&dc, &overlay);
        return img;
    };
    const std::vector<std::pair<int, OsdTextItem>> first = {{0, {true, 40, 20, "12.5 km/h"}},
                                                            {1, {true, 40, 40, "N22.5"}},
                                                            {31, {true, 30, 250, chinese}},
                                                            {32, {true, 30, 280, past}}};
    // Slot 0 changes its text, slot 31 moves, slot 1 stays (slots 0 and 1 share the largest x).
    const std::vector<std::pair<int, OsdTextItem>> second = {{0, {true, 40, 20, "13.0 km/h"}},
                                                             {1, {true, 40, 40, "N22.5"}},
                                                             {31, {true, 20, 200, chinese}},
                                                             {32, {true, 30, 280, past}}};
    OsdOverlay overlay(pane());
    SetSlots(first);
    EXPECT_TRUE(cached(overlay) == direct(first));
    EXPECT_TRUE(cached(overlay) == direct(first));
    EXPECT_EQ(overlay.BandsMade(), 4);
    SetSlots(second);
    EXPECT_TRUE(cached(overlay) == direct(second));
    EXPECT_EQ(overlay.BandsMade(), 5);
}

// The Chinese labels are drawn from the CJK font, not as missing-glyph boxes.
TEST(OsdFont, ChineseLabelsComeFromTheCjkFont) {
    QTextLayout layout(QString::fromUtf8("编号:司机:线路号:"), MakeOsdFont(14).face);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool cjk = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.rawFont().familyName().contains("WenQuanYi")) cjk = true;
        for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u);  // 0: the missing glyph
    }
    EXPECT_TRUE(cjk);
}

}  // namespace
