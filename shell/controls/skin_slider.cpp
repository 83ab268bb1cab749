/*
 * Runs a horizontal slider painted from two strips with a child widget as its thumb, while QSlider
 * keeps the range, the value and the keyboard handling. The geometry starts from the style's own
 * handle, which is never painted: GetThumbRect derives the skinned thumb's place from it, and
 * painting, hit testing and PlaceThumb share that rectangle. Changes leave as HScroll codes, from
 * OnAction for Qt's slider actions and from the mouse and key release handlers for clicks and the
 * end of tracking. Nothing is painted until both SetImages and SetThumbImage have been called.
 */
#include "shell/controls/skin_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "shell/controls/skin_slider_thumb.h"

CSkinSlider::CSkinSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setMouseTracking(true);  // a trackbar sees every move, for the mouse-move notification
    connect(this, &QAbstractSlider::actionTriggered, this, &CSkinSlider::OnAction);
    // Qt emits sliderReleased when setSliderDown ends a press, so a drag that the handlers below
    // end themselves also reports TB_THUMBPOSITION.
    connect(this, &QAbstractSlider::sliderReleased, this,
            [this] { emit HScroll(TB_THUMBPOSITION, value()); });
}

CSkinSlider::~CSkinSlider() = default;

void CSkinSlider::SetImages(int channelId, int fillId, int size, bool limit, int secondCopy) {
    m_limitWidth = limit;
    m_channel = std::make_unique<CImageStrip>(channelId, 0, 0, secondCopy);
    m_fill = std::make_unique<CImageStrip>(fillId, 0, 0, secondCopy);
    if (limit) {
        m_channel->LimitWidth(size);
        m_fill->LimitWidth(size);
    }
    // A fill bitmap that did not load would shrink the slider to nothing.
    if (!m_fill->IsEmpty()) resize(m_fill->Width(), m_fill->Height());
    update();
}

void CSkinSlider::SetThumbImage(int bitmapId, int cellWidth, int cellHeight, int) {
    if (m_thumb || bitmapId == 0) return;
    m_thumb = new CSkinSliderThumb(this);
    // Gives the thumb its size, which GetThumbRect reads, so it must come before PlaceThumb.
    m_thumb->SetStrip(bitmapId, cellWidth, cellHeight);
    m_thumb->SetForwardToParent(true);
    // A child created after its parent is already visible stays hidden until it is shown
    // explicitly.
    m_thumb->show();
    PlaceThumb();
    UpdateTip();
}

void CSkinSlider::SetNotifyMouseMove(bool on) {
    m_notifyMouseMove = on;
}

QRect CSkinSlider::NativeThumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void CSkinSlider::GetThumbRect(QRect* out) const {
    if (!out) return;
    const int tw = m_thumb ? m_thumb->width() : 0;
    const int th = m_thumb ? m_thumb->height() : 0;
    const QRect native = NativeThumbRect();
    const int left = native.left() + (tw - native.width()) / 2;
    *out = QRect(left, m_thumbOffset, tw, th);
}

// Asks the style where the handle would be at both ends, changing only the option and not the
// slider. With a handle 20 wide at x 0 for the minimum and x 180 for the maximum, the result
// starts at 10 and is 180 wide. A reversed track gives width 0, and mouseReleaseEvent then moves
// nothing.
void CSkinSlider::GetChannelRect(QRect* out) const {
    if (!out) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = minimum();
    const QRect first =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    option.sliderPosition = maximum();
    const QRect last =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int left = first.left() + first.width() / 2;
    const int span = std::max(0, last.left() - first.left());
    *out = QRect(left, 0, span, height());
}

int CSkinSlider::IsThumbPressed() const {
    return m_thumb ? m_thumb->IsPressed() : 0;
}

void CSkinSlider::SetThumbPressed(int pressed) {
    if (m_thumb) m_thumb->SetPressed(pressed);
}

void CSkinSlider::UpdateTip() {
    if (!m_thumb) return;  // the tooltip comes with the thumb
    const QString text = m_notifyMouseMove ? m_tipText : QString::number(value());
    setToolTip(text);
    m_thumb->setToolTip(text);
}

void CSkinSlider::PlaceThumb() {
    if (!m_thumb) return;
    QRect r;
    GetThumbRect(&r);
    m_thumb->setGeometry(r);
}

void CSkinSlider::paintEvent(QPaintEvent*) {
    if (!m_thumb || !m_fill || !m_channel) return;
    QRect r;
    GetThumbRect(&r);
    // The two strips meet at the thumb's right edge, and the child thumb covers the end of the
    // fill. With a thumb 12 wide at x 40 on a slider 200 wide, the fill takes 0 to 52 and the
    // channel the remaining 148.
    const int right = r.left() + r.width();
    QPainter painter(this);
    m_fill->Draw(&painter, 0, 0, right, height(), 0, 0, false, false);
    m_channel->Draw(&painter, right, 0, width() - right, height(), right, 0, false, false);
}

int CSkinSlider::PositionOfThumbAt(int x) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // The handle's left edge can travel only the groove's width less its own. With a groove of 200
    // at x 0, a handle of 20 and a range of 0 to 100, x 90 of 180 gives 50; values of x beyond
    // either end give the minimum or maximum.
    const int span = groove.width() - NativeThumbRect().width();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x(), span,
                                           option.upsideDown);
}

// The skinned thumb is centred as the trackbar's thumb rectangle says, which leaves part of it
// beside a native thumb wider than itself: a press anywhere on it drags, the pointer keeping
// its grip on the native thumb as the slider's own drag keeps it.
void CSkinSlider::mousePressEvent(QMouseEvent* event) {
    QRect thumb;
    GetThumbRect(&thumb);
    const QPoint at = event->position().toPoint();
    // QSlider handles a press that misses the thumb, comes while another button is held, or finds
    // an empty range.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton ||
        minimum() == maximum() || !m_thumb || !thumb.contains(at)) {
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    m_thumbDrag = true;
    // With the native handle at 100, a press at 108 stores 8, and a later move to 130 puts the
    // handle's left edge at 122. The grip may be negative or exceed the handle's width.
    m_dragGrip = at.x() - NativeThumbRect().left();
    // Stops any auto-repeat that a press on the channel may have started.
    setRepeatAction(SliderNoAction);
    setSliderDown(true);
    update();
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event) {
    // Sent for moves with or without a button held; an object name that is not a number gives id
    // 0.
    if (m_notifyMouseMove) emit SliderMouseMove(objectName().toInt());
    UpdateTip();
    if (m_thumbDrag && !(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a window took the pointer): the drag is over.
        m_thumbDrag = false;
        setSliderDown(false);
    }
    if (m_thumbDrag) {
        event->accept();
        // With tracking on, as it is by default, a changed position triggers SliderMove, and
        // OnAction turns that into TB_THUMBTRACK.
        setSliderPosition(PositionOfThumbAt(event->position().toPoint().x() - m_dragGrip));
        return;
    }
    QSlider::mouseMoveEvent(event);
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    QRect channel;
    GetChannelRect(&channel);
    if (channel.width() > 0) {  // a channel of no width has no point to move to
        const double f = (event->position().x() - channel.left()) / channel.width();
        // Worked in double, so a range wider than an int does not overflow, and clamped before the
        // cast because a release may lie outside the channel. With a channel from 10, 180 wide,
        // and a range of 0 to 100, x 100 gives 0.5 + 50, cut to 50.
        const double range = double(maximum()) - double(minimum());
        double clicked = std::trunc(minimum() + 0.5 + f * range);
        clicked = std::clamp(clicked, double(minimum()), double(maximum()));
        const int newPosition = int(clicked);
        if (newPosition != value()) {
            setValue(newPosition);
            // setValue triggers no slider action, so OnAction stays silent and the code is sent
            // from here. Being queued, it arrives after the TB_ENDTRACK and ReleasedCapture below,
            // and it is dropped if the slider is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, newPosition] { emit HScroll(TB_THUMBTRACK, newPosition); },
                Qt::QueuedConnection);
        }
    }
    update();
    UpdateTip();
    if (m_thumbDrag) {
        m_thumbDrag = false;
        // Comes after setValue, so the TB_THUMBPOSITION it causes carries the final position.
        setSliderDown(false);
    }
    QSlider::mouseReleaseEvent(event);  // ends a drag of the thumb
    emit HScroll(TB_ENDTRACK, value());
    emit ReleasedCapture();
}

void CSkinSlider::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // A held key produces a release for each repeat; only the real one ends the tracking.
            if (!event->isAutoRepeat()) emit HScroll(TB_ENDTRACK, value());
            break;
        default:
            break;
    }
    QSlider::keyReleaseEvent(event);
}

void CSkinSlider::wheelEvent(QWheelEvent* event) {
    // Accepted although unused, as an ignored wheel event would go on to the parent.
    event->accept();
}

void CSkinSlider::resizeEvent(QResizeEvent* event) {
    QSlider::resizeEvent(event);
    PlaceThumb();
}

// Qt calls this for changes of value, range, steps and orientation, so the thumb follows however
// the position was changed. The base call schedules the repaint that moves the border between the
// strips.
void CSkinSlider::sliderChange(SliderChange change) {
    QSlider::sliderChange(change);
    PlaceThumb();
}

void CSkinSlider::OnAction(int action) {
    int code;
    switch (action) {
        case SliderSingleStepAdd:
            // The trackbar's "down" codes stand for a larger position: a single step up from 10
            // reports TB_LINEDOWN with 11.
            code = TB_LINEDOWN;
            break;
        case SliderSingleStepSub:
            code = TB_LINEUP;
            break;
        case SliderPageStepAdd:
            code = TB_PAGEDOWN;
            break;
        case SliderPageStepSub:
            code = TB_PAGEUP;
            break;
        case SliderToMinimum:
            code = TB_TOP;
            break;
        case SliderToMaximum:
            code = TB_BOTTOM;
            break;
        case SliderMove:
            code = TB_THUMBTRACK;
            break;
        default:
            return;
    }
    // Qt emits actionTriggered after moving the slider position but before updating the value, so
    // value() would still be the old one here.
    emit HScroll(code, sliderPosition());
}
