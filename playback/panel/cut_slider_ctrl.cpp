/*
 * Keeps a list of bitmap items, two of them the begin and end marks, and composes them into an
 * off-screen image that painting then copies to the widget. A mark counts as set while its item is
 * visible. Menu commands change the marks' times and visibility, and Refresh turns that state into
 * pixel positions, labels and a new image. Adding a point works only after the owner has added
 * both mark items and installed a point source. AddItem and ShowItem change the list without
 * redrawing, so a Refresh has to follow them.
 */
#include "playback/panel/cut_slider_ctrl.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "platform/window_messages.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "shell/time_helpers.h"

namespace {

// Used both to centre a mark on its time and to keep it inside the right edge; the bitmap's real
// width is not consulted, so the two must agree.
constexpr int kMarkWidth = 12;

// "hh:mm:ss" of a recorder time, in local recorder time as the player shows times.
QString ClockText(std::uint64_t ms) {
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(ms / 1000), &t);
    return QString::asprintf("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
}

// Two by-time points match without comparing entries, and a by-time point never matches a by-file
// one. By file the start offset counts too, so two recordings within one file stay distinct.
bool SameRecording(const CutPoint& a, const CutPoint& b) {
    if (a.byTime || b.byTime) return a.byTime == b.byTime;
    return a.entry.path == b.entry.path &&
           a.entry.result.start_offset == b.entry.result.start_offset;
}

}  // namespace

CCutSliderCtrl::CCutSliderCtrl(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

// The caller's zOrder is overwritten with the insertion position, so the order of the calls
// decides both what is drawn on top and the index GetItemTime expects. A duplicate id is refused.
bool CCutSliderCtrl::AddItem(const CutSliderItem& item) {
    if (FindItem(item.id)) return false;
    CutSliderItem copy = item;
    copy.zOrder = static_cast<int>(m_items.size());
    m_items.push_back(copy);
    return true;
}

bool CCutSliderCtrl::ShowItem(int id, bool visible) {
    CutSliderItem* item = FindItem(id);
    if (!item) return false;
    item->visible = visible;
    return true;
}

void CCutSliderCtrl::SetBackColor(QRgb colour, bool refresh) {
    m_background = colour;
    if (refresh) Refresh();
}

void CCutSliderCtrl::EnableToolTip(bool on) {
    m_tooltips = on;
}

CutSliderItem* CCutSliderCtrl::FindItem(int id) {
    for (CutSliderItem& item : m_items)
        if (item.id == id) return &item;
    return nullptr;
}

const CutSliderItem* CCutSliderCtrl::Item(int id) const {
    for (const CutSliderItem& item : m_items)
        if (item.id == id) return &item;
    return nullptr;
}

void CCutSliderCtrl::Refresh() {
    std::stable_sort(
        m_items.begin(), m_items.end(),
        [](const CutSliderItem& a, const CutSliderItem& b) { return a.zOrder < b.zOrder; });
    PlaceMarks();
    // At least 1 x 1, because an empty QImage is null and paintEvent takes a null buffer as not
    // yet built.
    m_backBuffer = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    m_backBuffer.fill(m_background);
    for (const CutSliderItem& item : m_items)
        if (item.visible) DrawItem(m_backBuffer, item);
    update();
}

void CCutSliderCtrl::DrawItem(QImage& target, const CutSliderItem& item) const {
    if (item.bitmap.isNull()) return;
    QPainter painter(&target);
    if (!item.transparent) {
        painter.drawImage(item.x, item.y, item.bitmap, 0, 0, target.width(), target.height());
        return;
    }
    // The key comes from the bitmap's own pixel when keyX and keyY lie inside it, otherwise from
    // keyColour.
    QRgb key = item.keyColour;
    if (item.keyX >= 0 && item.bitmap.valid(item.keyX, item.keyY))
        key = item.bitmap.pixel(item.keyX, item.keyY);
    // Works on a converted copy, so the item's bitmap keeps its key pixels for the next Refresh.
    // The comparison masks out alpha, and a match becomes fully transparent.
    QImage keyed = item.bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF)) row[x] = 0;
    }
    painter.drawImage(item.x, item.y, keyed);
}

// A mark's pixel from its time on the strip's scale; times outside the scale sit at its ends.
void CCutSliderCtrl::PlaceMarks() {
    const int w = width();
    for (CutSliderItem& item : m_items) {
        if (item.id != kIdBegin && item.id != kIdEnd) continue;
        std::int64_t x = 0;
        if (m_rangeMs > 0 && item.timeMs > m_baseMs) {
            const std::uint64_t along = std::min(item.timeMs - m_baseMs, m_rangeMs);
            // Multiplied before dividing, as along / m_rangeMs alone would be 0 for times short of
            // the end. On a strip 748 wide spanning 3600000 ms, a mark 900000 ms in gives 187, and
            // x becomes 181 once centred.
            x = static_cast<std::int64_t>(along * std::uint64_t(w) / m_rangeMs);
        }
        // The inner max keeps the upper bound from falling below 0 on a strip narrower than a
        // mark, which std::clamp does not allow. At 748 wide, a mark at the right end stops at 736
        // instead of 742.
        item.x = static_cast<int>(
            std::clamp<std::int64_t>(x - kMarkWidth / 2, 0, std::max(0, w - kMarkWidth)));
        // Unlike the pixel, the label is not capped at the range; a time before the base reads
        // 00:00:00.
        const std::uint64_t from = item.timeMs > m_baseMs ? item.timeMs - m_baseMs : 0;
        const std::uint64_t s = from / 1000;
        item.label =
            QString::asprintf("%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
    }
}

// The panel's timer calls this repeatedly, so an unchanged scale returns before the image is
// rebuilt. Until EnableTimeLabels(true) the scale is ignored altogether.
void CCutSliderCtrl::UpdateTimeLabels(std::uint64_t baseMs, std::uint64_t rangeMs) {
    if (!m_timeLabels) return;
    if (baseMs == m_baseMs && rangeMs == m_rangeMs) return;
    m_baseMs = baseMs;
    m_rangeMs = rangeMs;
    Refresh();
}

// Takes a position in the list, not an id: passing kIdBegin (100) would normally be out of range
// and give 0.
std::uint64_t CCutSliderCtrl::GetItemTime(int index) const {
    if (index < 0 || index >= static_cast<int>(m_items.size())) return 0;
    return m_items[std::size_t(index)].visible ? m_items[std::size_t(index)].timeMs : 0;
}

bool CCutSliderCtrl::HasBothMarks() const {
    const CutSliderItem* begin = Item(kIdBegin);
    const CutSliderItem* end = Item(kIdEnd);
    return begin && end && begin->visible && end->visible;
}

// Shows clock times, whereas a mark's label counts from the strip's left end. One mark gives
// "10:00:00", both give "10:00:00 - 10:05:00", none gives an empty text.
QString CCutSliderCtrl::ToolTipText() const {
    QStringList parts;
    for (int id : {kIdBegin, kIdEnd}) {
        const CutSliderItem* mark = Item(id);
        if (mark && mark->visible) parts << ClockText(mark->timeMs);
    }
    return parts.join(QStringLiteral(" - "));
}

void CCutSliderCtrl::SetMark(CutSliderItem& mark, const CutPoint& point) {
    mark.timeMs = point.ms;
    mark.visible = true;
}

void CCutSliderCtrl::OnAddCutPoint() {
    if (!parentWidget() || !m_pointSource) return;
    CutPoint point;
    if (!m_pointSource(&point)) return;
    CutSliderItem* begin = FindItem(kIdBegin);
    CutSliderItem* end = FindItem(kIdEnd);
    if (!begin || !end) return;
    // Marks belong to one recording: a point on another one starts new marks.
    if (begin->visible && !SameRecording(m_beginPoint, point)) {
        begin->visible = false;
        end->visible = false;
    }
    // The first point fills the begin mark, the second the end mark, and a third on the same
    // recording changes nothing. Only the begin point is stored whole, since the check above ties
    // the end mark to the same recording.
    if (!begin->visible) {
        SetMark(*begin, point);
        m_beginPoint = point;
    } else if (!end->visible) {
        SetMark(*end, point);
    } else {
        return;
    }
    Refresh();
}

// m_beginPoint keeps its old value; OnAddCutPoint compares against it only while the begin mark is
// visible.
void CCutSliderCtrl::OnClearCutPoints() {
    if (!parentWidget()) return;
    for (int id : {kIdBegin, kIdEnd}) {
        CutSliderItem* mark = FindItem(id);
        if (!mark || !mark->visible) continue;
        mark->timeMs = 0;
        mark->visible = false;
        Refresh();
    }
}

// The message carries no times or recording; GetItemTime and BeginPoint expose them. The marks are
// checked again here because they may have been cleared since the menu was opened.
void CCutSliderCtrl::OnBackupCut() {
    if (parentWidget() && HasBothMarks())
        platform::SendMessage(parentWidget(), WM_CUT_TO_QBV, 0, 0);
}

void CCutSliderCtrl::OnBackupCutAvi() {
    if (parentWidget() && HasBothMarks())
        platform::SendMessage(parentWidget(), WM_CUT_TO_AVI, 0, 0);
}

void CCutSliderCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_backBuffer.isNull()) Refresh();
    painter.drawImage(rect(), m_backBuffer);
}

void CCutSliderCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Mark positions depend on the width, and the old image would be stretched to the new size by
    // paintEvent.
    Refresh();
}

void CCutSliderCtrl::contextMenuEvent(QContextMenuEvent* event) {
    if (!parentWidget()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cutMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool both = HasBothMarks();
    const struct {
        int command;
        const char* key;
        bool enabled;
        void (CCutSliderCtrl::*handler)();
    } items[] = {
        {kCmdAddPoint, "Menu_BeginCut", !both, &CCutSliderCtrl::OnAddCutPoint},
        {kCmdBackup, "Menu_BackUp", both, &CCutSliderCtrl::OnBackupCut},
        {kCmdBackupAvi, "Menu_BackUp_AVI", both, &CCutSliderCtrl::OnBackupCutAvi},
        {kCmdClear, "Menu_ExitPt", true, &CCutSliderCtrl::OnClearCutPoints},
    };
    for (const auto& item : items) {
        QAction* action = menu->addAction(GetLangText(item.key));
        action->setData(item.command);
        action->setEnabled(item.enabled);
        // Copied by value, as the items array is gone by the time the queued command runs: popup
        // returns without waiting for a choice.
        auto handler = item.handler;
        // Queued, so that the menu has closed before a command opens a dialog.
        connect(
            action, &QAction::triggered, this, [this, handler] { (this->*handler)(); },
            Qt::QueuedConnection);
    }
    m_lastMenu = menu;
    menu->popup(event->globalPos());
}

bool CCutSliderCtrl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QString text = ToolTipText();
        if (!m_tooltips || text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, this);
        // Reported as handled even when nothing is shown, so the request does not pass on to the
        // parent widget.
        return true;
    }
    return QWidget::event(event);
}
