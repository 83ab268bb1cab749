// The texts a frame's private data puts on the picture, drawn as the pane draws them: at the
// font's cell height every text stays readable where the slots put it, whole inside the
// picture, in every language.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "playback/context/play_channel.h"
#include "playback/osd/draw_osd_text.h"
#include "playback/osd/osd_frame_texts.h"
#include "shell/settings.h"
#include "tests/playback/osd/sei_items.h"

namespace {

using osdtest::Item;
using osdtest::OverlayLines;

// A position with the most digits the texts take (three-digit degrees of longitude, a
// three-digit speed), the G-sensor's widest values and a bus's lines as recorders send them.
std::vector<SeiItem> BusyFrame() {
    return {
        Item(kSeiRmcSentence, "$GPRMC,083559.00,A,2232.6393,N,11403.5220,E,99.9,0.0,091202,,,A"),
        Item(kSeiGSensor, "X:-1.00;Y:-1.00;Z:-1.00;T:12345"),
        Item(kSeiOverlayLines, OverlayLines({"BUS 081", "ROUTE 12", "DOOR 1", "STOP 08", "DRV 0042",
                                             "CAM 4", "", ""})),
        Item(kSeiNumbers, "A1234,W5678,081"),
    };
}

QImage Black(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

bool IsInk(QRgb p) {
    return qRed(p) > 160 && qGreen(p) > 160 && qBlue(p) > 160;
}

// The pixels a text sets, drawn alone at its slot's place; the image is wide enough that
// nothing of it is cut off.
std::vector<QPoint> InkOf(const OsdTextItem& slot, int x, int w, int h) {
    QImage img = Black(w + 400, h + 40);
    QPainter painter(&img);
    DrawOsdBandText(painter, MakeOsdFont(14), x, slot.y, slot.text);
    painter.end();
    std::vector<QPoint> ink;
    for (int y = 0; y < img.height(); ++y)
        for (int i = 0; i < img.width(); ++i)
            if (IsInk(img.pixel(i, y))) ink.emplace_back(i, y);
    return ink;
}

class OsdBands : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreatePlayChannels()); }
    void SetUp() override {
        saved_[0] = g_language;
        saved_[1] = g_gpsOverlay;
        saved_[2] = g_gsensorEnabled;
        saved_[3] = g_seiAlarm;
        g_gpsOverlay = 1;
        g_gsensorEnabled = 1;
        g_seiAlarm = 1;
    }
    void TearDown() override {
        g_language = saved_[0];
        g_gpsOverlay = saved_[1];
        g_gsensorEnabled = saved_[2];
        g_seiAlarm = saved_[3];
    }
    PlayChannel& pane() { return *g_playChannels[2]; }
    int saved_[4] = {};
};

TEST_F(OsdBands, EveryTextIsWholeInsideThePictureAndNoBandHidesAnother) {
    for (const QSize size : {QSize(352, 288), QSize(704, 576)}) {
        for (int language = 0; language < 5; ++language) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                         ", language " + std::to_string(language));
            g_language = language;
            const int w = size.width(), h = size.height();
            pane().ClearTexts();
            OsdRunState state;
            ApplyFrameItems(pane(), BusyFrame(), w, h, true, state);
            const OsdTextSlots texts = pane().CopyTexts();

            QImage picture = Black(w, h);
            OsdOverlay overlay(pane());
            {
                platform::SurfaceDc dc(picture);
                DrawOsdText(&dc, &overlay);
            }
            // For a look by eye: KORVANE_SHOT_DIR names a folder for the pictures.
            if (const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR"); !shots.isEmpty())
                picture.save(QStringLiteral("%1/osd-%2x%3-language-%4.png")
                                 .arg(shots)
                                 .arg(w)
                                 .arg(h)
                                 .arg(language));

            const int sharedX = overlay.SharedEdge(texts, w);
            int shown = 0;
            for (int n = 0; n < kOsdSlotCount; ++n) {
                const OsdTextItem& slot = texts[n];
                if (!slot.Shown()) continue;
                ++shown;
                SCOPED_TRACE("slot " + std::to_string(n) + " \"" + slot.text.toStdString() + "\"");
                const int x = n >= kOsdOwnEdgeFirstSlot ? slot.x : sharedX;
                const std::vector<QPoint> ink = InkOf(slot, x, w, h);
                ASSERT_FALSE(ink.empty());
                int right = 0, bottom = 0, covered = 0;
                for (const QPoint& p : ink) {
                    right = std::max(right, p.x());
                    bottom = std::max(bottom, p.y());
                    if (p.x() < w && p.y() < h && !IsInk(picture.pixel(p))) ++covered;
                }
                EXPECT_LT(right, w - 1) << "the text runs past the picture's right edge";
                EXPECT_LT(bottom, h - 1) << "the text runs past the picture's bottom";
                EXPECT_LT(bottom, slot.y + 14) << "the text leaves its 14-pixel cell";
                EXPECT_EQ(covered, 0) << "pixels of the text lie under another band";
            }
            EXPECT_GE(shown, 14);
        }
    }
}

}  // namespace

namespace {

// A Windows height of 14 is the cell: an em of about 11.6 pixels in Tahoma, whose digits are
// 1118 of its 2048 units wide. The face drawn has those widths (not a wider stand-in's).
TEST(OsdFontFace, TheCellHeightAndTahomasWidths) {
    for (const int cell : {14, 16}) {
        SCOPED_TRACE(cell);
        const OsdFont font = MakeOsdFont(cell);
        EXPECT_EQ(font.cellHeight, cell);
        const int em = font.face.pixelSize();
        EXPECT_NEAR(em, cell * 2048.0 / 2472.0, 0.5);
        EXPECT_NEAR(QFontMetricsF(font.face).horizontalAdvance("0123456789") / 10,
                    em * 1118.0 / 2048.0, 0.15);
    }
}

}  // namespace
