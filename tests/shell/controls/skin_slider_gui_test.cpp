/*
 * Checks CSkinSlider together with its thumb widget: geometry, painting, clicks, dragging, keys,
 * wheel and tooltips. Build creates the slider in a panel, with generated images and a native
 * thumb of fixed length, and records its signals in the fixture. Tests give points in slider
 * coordinates; Send converts them for the widget that receives the event. Build must come first in
 * each test, and Reset then drops notices caused by the preparation. At width 211 the usual range
 * of 0 to 1000 spans 200 pixels, so one pixel is five positions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <utility>
#include <vector>

#include "shell/controls/skin_slider.h"
#include "shell/controls/skin_slider_thumb.h"
#include "tests/shell/controls/control_fixtures.h"

namespace {

using control_fixtures::SendMouse;

constexpr int kChannelId = 144;
constexpr int kThumbId = 145;
constexpr int kFillId = 146;
constexpr QRgb kFill = qRgb(220, 30, 30);
constexpr QRgb kThumbCells[3] = {qRgb(10, 10, 200), qRgb(10, 200, 10), qRgb(200, 200, 10)};

// A native thumb 11 pixels long, so that positions and pixels are the same on every machine.
class ElevenPixelThumbStyle : public QProxyStyle {
  public:
    // Fusion is named explicitly, so the measurements do not follow the style of the desktop.
    ElevenPixelThumbStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Only the thumb length is replaced; other measurements still come from Fusion.
        if (metric == PM_SliderLength) return 11;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Members are destroyed in reverse order, so panel_ and its child slider_ go before style_ and the
// image overrides. setStyle does not take ownership, which makes that order necessary.
class SkinSliderTest : public testing::Test {
  protected:
    // A 0..max slider of the given width: the thumb's centre travels width - 11 pixels.
    void Build(int width, int max = 1000) {
        panel_.resize(400, 60);
        slider_ = new CSkinSlider(&panel_);
        // The same number is expected later as the id carried by SliderMouseMove.
        slider_->setObjectName("1012");
        slider_->setStyle(&style_);
        slider_->SetImages(kChannelId, kFillId, width, true, 0);
        slider_->SetThumbImage(kThumbId, 6, 12, 0);
        slider_->setRange(0, max);
        slider_->setPageStep(1);
        // Leaves the arrow keys without a step; the key test sets its own.
        slider_->setSingleStep(0);
        slider_->SetNotifyMouseMove(true);
        QObject::connect(slider_, &CSkinSlider::HScroll, [this](int code, int position) {
            // Kept as pairs of code and position in the order they arrive, so tests can check the
            // sequence as well as the counts.
            scrolls_.push_back({code, position});
        });
        QObject::connect(slider_, &CSkinSlider::ReleasedCapture, [this] {
            ++released_;
            // Reads the value while the signal is being delivered, which shows whether the
            // position was set before the notice went out.
            valueAtRelease_ = slider_->value();
        });
        QObject::connect(slider_, &CSkinSlider::SliderMouseMove,
                         [this](int id) { mouseMoves_.push_back(id); });
        panel_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    }

    QRect Channel() const {
        QRect channel;
        slider_->GetChannelRect(&channel);
        return channel;
    }

    // The window under a point of the slider gets the event, as the pointer would deliver it.
    QWidget* Under(QPoint at) const {
        // childAt gives null where no child covers the point, and then the slider itself is the
        // receiver.
        QWidget* child = slider_->childAt(at);
        return child ? child : slider_;
    }
    void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
              Qt::MouseButtons buttons) {
        // The point is converted at the time of each event, so during a drag it stays right
        // although the thumb has moved since the last one.
        SendMouse(target, type, target->mapFrom(slider_, at), button, buttons);
    }
    void Click(QPoint at) {
        // Looked up once, before the press: the widget that got the press also gets the release,
        // as with Qt's own mouse grab.
        QWidget* target = Under(at);
        Send(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    int Count(int code) const {
        int n = 0;
        // The comparison adds 1 for each match and 0 otherwise.
        for (const auto& s : scrolls_) n += s.first == code;
        return n;
    }
    std::vector<int> Positions(int code) const {
        std::vector<int> positions;
        for (const auto& s : scrolls_)
            if (s.first == code) positions.push_back(s.second);
        return positions;
    }
    // Called after setValue, so that only what the tested action causes is counted.
    void Reset() {
        scrolls_.clear();
        released_ = 0;
        mouseMoves_.clear();
    }
    // Pixel (3, 6) is in the middle of the 6 x 12 thumb, where the cell's plain colour tells which
    // frame is drawn.
    QRgb ThumbPixel() const { return control_fixtures::Painted(*slider_->Thumb()).pixel(3, 6); }

    control_fixtures::Override channel_{kChannelId, control_fixtures::Coded(2000, 16)};
    control_fixtures::Override fill_{kFillId, control_fixtures::Solid(2000, 16, kFill)};
    control_fixtures::Override thumb_{
        kThumbId, control_fixtures::Cells(6, 12, {kThumbCells[0], kThumbCells[1], kThumbCells[2]})};
    ElevenPixelThumbStyle style_;
    QWidget panel_;
    CSkinSlider* slider_ = nullptr;
    std::vector<std::pair<int, int>> scrolls_;
    int released_ = 0;
    int valueAtRelease_ = -1;
    std::vector<int> mouseMoves_;
};

// The x to click is a function because the channel is known only after Build. The flag posts says
// whether a TB_THUMBTRACK notice is expected once events are dispatched.
struct ClickCase {
    const char* name;
    int width;
    int max;
    int start;
    int (*x)(const QRect& channel);
    int expected;
    bool posts;
};
void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class SliderClick : public SkinSliderTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(SliderClick, ReleaseMovesToTheClickedPointAndAlwaysNotifies) {
    const ClickCase& c = GetParam();
    Build(c.width, c.max);
    slider_->setValue(c.start);
    Reset();
    // In each case this point is beside the skinned thumb, so the click goes to the slider and not
    // to the thumb widget. At position 500 the thumb covers x = 98 to 103 and the middle of the
    // channel is 105.
    Click(QPoint(c.x(Channel()), 6));
    EXPECT_EQ(slider_->value(), c.expected);
    // The release notice comes once, with the new position already set.
    EXPECT_EQ(released_, 1);
    EXPECT_EQ(valueAtRelease_, c.expected);
    EXPECT_EQ(Count(TB_ENDTRACK), 1);
    // The new position is posted: it arrives once events are dispatched.
    EXPECT_EQ(Count(TB_THUMBTRACK), 0);
    // Runs the event loop once to deliver the posted notice. The count of 0 just before shows that
    // it was not sent during the release.
    QCoreApplication::processEvents();
    EXPECT_EQ(Positions(TB_THUMBTRACK),
              c.posts ? std::vector<int>{c.expected} : std::vector<int>{});
}

// The channel starts at 5 and is 200 wide, so its middle is 100 / 200 x 1000 = 500. An eighth is
// 25 pixels, and 25 / 200 x 100 = 12.5 gives 13. At width 11 nothing is left for the channel (11 -
// 11 = 0): the value stays at 300, but the release is still notified.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderClick,
    testing::Values(ClickCase{"MiddleGivesHalf", 211, 1000, 0,
                              [](const QRect& c) { return c.left() + c.width() / 2; }, 500, true},
                    ClickCase{"OnTheCurrentPositionPostsNothing", 211, 1000, 500,
                              [](const QRect& c) { return c.left() + c.width() / 2; }, 500, false},
                    ClickCase{"LeftOfTheChannelGivesTheMinimum", 211, 1000, 300,
                              [](const QRect& c) { return c.left() - 1; }, 0, true},
                    ClickCase{"PastTheChannelGivesTheMaximum", 211, 1000, 300,
                              [](const QRect& c) { return c.left() + c.width() + 3; }, 1000, true},
                    // An eighth of 0..100 is 12.5, rounded to the nearest position.
                    ClickCase{"RoundsToTheNearestPosition", 211, 100, 50,
                              [](const QRect& c) { return c.left() + c.width() / 8; }, 13, true},
                    ClickCase{"ChannelOfNoWidthIsIgnored", 11, 1000, 300,
                              [](const QRect&) { return 5; }, 300, false}),
    control_fixtures::CaseName());

TEST_F(SkinSliderTest, TheChannelIsTheTrackOfTheNativeThumbsCentre) {
    Build(211);
    // The centre of an 11-pixel thumb at the far left is at x = 5, and it can travel 211 - 11 =
    // 200 pixels.
    EXPECT_EQ(Channel().left(), 5);
    EXPECT_EQ(Channel().width(), 200);
}

TEST_F(SkinSliderTest, TheWheelNeverMovesTheSlider) {
    Build(211);
    slider_->setValue(300);
    Reset();
    // One wheel notch up, one down and ten at once.
    for (int delta : {120, -120, 1200}) {
        QWheelEvent wheel(QPointF(100, 6), QPointF(slider_->mapToGlobal(QPoint(100, 6))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Cleared first, so that finding the event accepted afterwards shows that its delivery
        // accepted it.
        wheel.setAccepted(false);
        QApplication::sendEvent(slider_, &wheel);
        EXPECT_TRUE(wheel.isAccepted());  // taken here: it goes no further
    }
    EXPECT_EQ(slider_->value(), 300);
    EXPECT_TRUE(scrolls_.empty());
}

TEST_F(SkinSliderTest, ThumbSitsCentredOnTheNativeThumb) {
    Build(211);
    // The native thumb is 11 wide and starts at position / 1000 x 200; the skinned one is 6
    // wide, so it starts (6 - 11) / 2 = -2 pixels from it.
    for (const auto& [position, nativeLeft] :
         std::vector<std::pair<int, int>>{{0, 0}, {500, 100}, {1000, 200}}) {
        // Integer division cuts -5 / 2 toward zero to -2. Position 500 puts the native thumb at
        // 100 and the skinned one at 98.
        slider_->setValue(position);
        QRect r;
        slider_->GetThumbRect(&r);
        EXPECT_EQ(r, QRect(nativeLeft - 2, 0, 6, 12)) << position;
        // The thumb is a widget of its own, so it must really have moved to the rectangle that the
        // slider reports.
        EXPECT_EQ(slider_->Thumb()->geometry(), r) << position;
    }
}

TEST_F(SkinSliderTest, PaintsTheFillBeforeTheThumbAndTheChannelAfterIt) {
    Build(211);
    slider_->setValue(500);  // thumb over x = 98 .. 103
    const QImage painted = control_fixtures::Painted(*slider_);
    // Row 14 is below the thumb, which covers rows 0 to 11, so it shows the fill and the channel
    // without the thumb in the way.
    EXPECT_EQ(painted.pixel(0, 14), kFill);
    EXPECT_EQ(painted.pixel(97, 14), kFill);
    EXPECT_EQ(painted.pixel(100, 3), kThumbCells[0]);
    // The colour coded for column x is expected at x itself: the channel image is uncovered in
    // place, not started anew behind the thumb.
    for (int x : {104, 150, 210}) EXPECT_EQ(painted.pixel(x, 14), control_fixtures::CodeOf(x, 14));
}

TEST_F(SkinSliderTest, ThumbFramesFollowHoverPressAndLeave) {
    Build(211);
    slider_->setValue(500);
    CSkinSliderThumb* thumb = slider_->Thumb();
    const QPoint onThumb(100, 6);
    // Makes sure that the pointer would reach the thumb here, since the events below are sent to
    // it directly.
    ASSERT_EQ(Under(onThumb), thumb);
    EXPECT_EQ(ThumbPixel(), kThumbCells[0]);

    Send(thumb, QEvent::MouseMove, onThumb, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(thumb->Frame(), 1);
    EXPECT_EQ(ThumbPixel(), kThumbCells[1]);

    Send(thumb, QEvent::MouseButtonPress, onThumb, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(thumb->Frame(), 2);
    EXPECT_EQ(ThumbPixel(), kThumbCells[2]);
    EXPECT_EQ(slider_->IsThumbPressed(), 1);

    Send(thumb, QEvent::MouseButtonRelease, onThumb, Qt::LeftButton, Qt::NoButton);
    // The pointer is still over the thumb after the release, so the frame goes back to hover and
    // not to normal.
    EXPECT_EQ(thumb->Frame(), 1);
    EXPECT_EQ(ThumbPixel(), kThumbCells[1]);
    EXPECT_EQ(slider_->IsThumbPressed(), 1);  // until the panel has handled the release
    // The release does not clear the pressed flag; the receiver of the notice does it with this
    // call.
    slider_->SetThumbPressed(0);
    EXPECT_EQ(slider_->IsThumbPressed(), 0);

    // Leaving is a separate event, without which the hover frame would stay.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(thumb, &leave);
    EXPECT_EQ(thumb->Frame(), 0);
    EXPECT_EQ(ThumbPixel(), kThumbCells[0]);
}

TEST_F(SkinSliderTest, DraggingTheThumbTracksAndEndsWithOneReleaseNotice) {
    Build(211);
    slider_->setValue(500);
    Reset();
    CSkinSliderThumb* thumb = slider_->Thumb();
    // The thumb takes the pointer while pressed: every event of the drag goes to it.
    Send(thumb, QEvent::MouseButtonPress, QPoint(101, 6), Qt::LeftButton, Qt::LeftButton);
    // Each move is 25 pixels, and 25 / 200 x 1000 = 125 positions: 500 becomes 625 and then 750.
    Send(thumb, QEvent::MouseMove, QPoint(126, 6), Qt::NoButton, Qt::LeftButton);
    Send(thumb, QEvent::MouseMove, QPoint(151, 6), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Positions(TB_THUMBTRACK), (std::vector<int>{625, 750}));
    EXPECT_EQ(slider_->value(), 750);
    // Position 750 puts the native thumb at 150, and the skinned one starts 2 pixels left of it.
    EXPECT_EQ(thumb->geometry().left(), 148);  // the thumb went with the position
    EXPECT_EQ(released_, 0);

    Send(thumb, QEvent::MouseButtonRelease, QPoint(151, 6), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(released_, 1);
    // The release reports the final position and then the end of tracking as two codes, while
    // ReleasedCapture comes only once.
    EXPECT_EQ(Count(TB_THUMBPOSITION), 1);
    EXPECT_EQ(Count(TB_ENDTRACK), 1);
    EXPECT_EQ(slider_->IsThumbPressed(), 1);
}

// The skinned thumb reaches 2 pixels left of the native one: a press there drags all the same,
// the pointer keeping its place on the thumb, and the release ends the drag.
TEST_F(SkinSliderTest, APressOnTheThumbBesideTheNativeThumbDragsToo) {
    Build(211);
    slider_->setValue(500);
    Reset();
    CSkinSliderThumb* thumb = slider_->Thumb();
    ASSERT_EQ(thumb->geometry().left(), 98);
    // x = 98 is on the skinned thumb but left of the native one, which starts at 100.
    Send(thumb, QEvent::MouseButtonPress, QPoint(98, 6), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(slider_->isSliderDown());
    Send(thumb, QEvent::MouseMove, QPoint(123, 6), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Positions(TB_THUMBTRACK), (std::vector<int>{625}));
    // The press was on the thumb's first column and the pointer is now at 123, so the thumb must
    // start there: 625 / 1000 x 200 - 2 = 123.
    EXPECT_EQ(thumb->geometry().left(), 123);  // still under the pointer
    Send(thumb, QEvent::MouseButtonRelease, QPoint(123, 6), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(slider_->isSliderDown());
    EXPECT_EQ(Count(TB_THUMBPOSITION), 1);
    EXPECT_EQ(released_, 1);
}

// A release that never reached the slider: the next move without the button ends the drag.
TEST_F(SkinSliderTest, AMoveWithoutTheButtonEndsAThumbDragWhoseReleaseWentElsewhere) {
    Build(211);
    slider_->setValue(500);
    CSkinSliderThumb* thumb = slider_->Thumb();
    Send(thumb, QEvent::MouseButtonPress, QPoint(101, 6), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(slider_->isSliderDown());
    // The last argument says that no button is held. The pointer has moved 39 pixels, yet the
    // value must stay at 500: this move ends the drag and does not count as part of it.
    Send(thumb, QEvent::MouseMove, QPoint(140, 6), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(slider_->isSliderDown());
    EXPECT_EQ(slider_->value(), 500);
}

TEST_F(SkinSliderTest, KeysMoveByTheLineSizeAndEndTheScroll) {
    Build(211);
    // Build leaves the step at 0, so the key needs a step of its own here.
    slider_->setSingleStep(10);
    slider_->setValue(300);
    Reset();
    QTest::keyClick(slider_, Qt::Key_Right);
    EXPECT_EQ(slider_->value(), 310);
    // The right arrow raises the position and is reported as TB_LINEDOWN. One key click gives both
    // notices, each with the new position.
    EXPECT_EQ(scrolls_, (std::vector<std::pair<int, int>>{{TB_LINEDOWN, 310}, {TB_ENDTRACK, 310}}));
    // ReleasedCapture belongs to the mouse, so keys do not send it.
    EXPECT_EQ(released_, 0);
}

TEST_F(SkinSliderTest, MouseMovesNotifyWhileSwitchedOnAndSetTheTip) {
    Build(211);
    slider_->setValue(40);
    // At position 40 the skinned thumb covers x = 6 to 11, so this point is on the slider itself.
    const QPoint over(60, 6);
    Send(slider_, QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(mouseMoves_, std::vector<int>{1012});
    EXPECT_EQ(slider_->toolTip(), "");  // the tip text, which nothing sets

    // With the notices off, the list must stay at its single entry, and the tip shows the position
    // instead.
    slider_->SetNotifyMouseMove(false);
    Send(slider_, QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(mouseMoves_, std::vector<int>{1012});
    EXPECT_EQ(slider_->toolTip(), "40");
    // The thumb is a separate widget with a tooltip of its own, so it needs the same text for the
    // pointer to find it there.
    EXPECT_EQ(slider_->Thumb()->toolTip(), "40");
}

}  // namespace
