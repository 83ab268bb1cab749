/*
 * Keeps the samples in one vector sorted by index and draws a moving window of it in three line
 * charts. AddSample and ScrollChart change only the samples and the visible ranges, then start a
 * single-shot timer; when it fires, Redraw copies the visible slice into each series. The strictly
 * rising index is what the binary searches in AddSample and RedrawChart rely on. Each chart has a
 * visible range of its own, while argumentMax_, the end of the scrollable axis, is shared by all
 * three.
 */
#include "shell/gsensor/gsensor_chart_dlg.h"

#include <QChart>
#include <QChartView>
#include <QGuiApplication>
#include <QLineSeries>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>

#include "shell/controls/page_font.h"
#include "shell/lang_text.h"
#include "shell/side_window_place.h"

namespace {

struct ChartLook {
    const char* title;
    QChart::ChartTheme theme;  // the palette
};

// VIBRANTPASTEL, OFFICE and GRAY of the chart kit, as the nearest themes.
const ChartLook kLooks[CGsensorChartDlg::kAxisCount] = {
    {"GsensorX", QChart::ChartThemeBlueIcy},
    {"GsensorY", QChart::ChartThemeBrownSand},
    {"GsensorZ", QChart::ChartThemeQt},
};

constexpr double kArgumentSpacing = 100;  // grid lines; labels at every 100 samples stay legible
constexpr double kValueSpacing = 1;
constexpr double kWheelStep = 10;  // samples per wheel notch
const QColor kTitleGray(0x80, 0x80, 0x80);

QFont ChartFont() {
    return shell::MakeWin32Font(QStringLiteral("Tahoma"), -11, 400);
}

}  // namespace

CGsensorChartDlg::CGsensorChartDlg() : QWidget(nullptr) {
    OnInitDialog();
}

CGsensorChartDlg::~CGsensorChartDlg() = default;

void CGsensorChartDlg::OnInitDialog() {
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("Gsensor"));
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        BuildChart(axis);
        layout->addWidget(charts_[axis].view);
    }
    // Made before SetupSeries runs, because that stops the timer through this pointer.
    redrawTimer_ = new QTimer(this);
    redrawTimer_->setSingleShot(true);
    connect(redrawTimer_, &QTimer::timeout, this, [this] { Redraw(); });
    SetupSeries();
}

void CGsensorChartDlg::BuildChart(int axis) {
    Chart& c = charts_[axis];
    c.chart = new QChart;
    // Applying a theme overwrites fonts and brushes set earlier, so it comes before the title's
    // look.
    c.chart->setTheme(kLooks[axis].theme);
    c.chart->legend()->hide();
    c.chart->setTitle(QString::fromLatin1(kLooks[axis].title));
    c.chart->setTitleFont(ChartFont());
    c.chart->setTitleBrush(kTitleGray);
    c.chart->setMargins(QMargins(2, 2, 2, 2));
    c.chart->setBackgroundRoundness(0);
    c.series = new QLineSeries;
    c.series->setName(QStringLiteral("Series"));
    c.chart->addSeries(c.series);
    c.argumentAxis = new QValueAxis;
    c.valueAxis = new QValueAxis;
    for (QValueAxis* a : {c.argumentAxis, c.valueAxis}) {
        a->setTitleFont(ChartFont());
        a->setLabelsFont(ChartFont());
        // Ticks stand at multiples of the interval counted from the anchor 0, so the grid lines
        // move along with the samples: a range of 50 to 650 has its lines at 100, 200 and so on to
        // 600.
        a->setTickType(QValueAxis::TicksDynamic);
        a->setTickAnchor(0);
    }
    c.argumentAxis->setTickInterval(kArgumentSpacing);
    c.argumentAxis->setLabelFormat(QStringLiteral("%d"));
    c.valueAxis->setTickInterval(kValueSpacing);
    c.valueAxis->setLabelFormat(QStringLiteral("%d"));
    c.valueAxis->setRange(-kValueLimit, kValueLimit);
    // A series can only attach to axes its chart already holds, so both are added first.
    c.chart->addAxis(c.argumentAxis, Qt::AlignBottom);
    c.chart->addAxis(c.valueAxis, Qt::AlignLeft);
    c.series->attachAxis(c.argumentAxis);
    c.series->attachAxis(c.valueAxis);
    c.view = new QChartView(c.chart, this);
    c.view->setObjectName(QString::number(axis == kAxisX ? 1155 : axis == kAxisY ? 1160 : 1161));
    c.view->setRenderHint(QPainter::Antialiasing, false);
    c.view->installEventFilter(this);
    c.points.reserve(static_cast<int>(kArgumentSpan) + 2);
    RelabelTexts();
}

void CGsensorChartDlg::RelabelTexts() {
    for (Chart& c : charts_) {
        // BuildChart calls this after each chart, when the later ones have no axes yet.
        if (!c.chart) continue;
        c.valueAxis->setTitleText(GetLangText("T_GsensorY"));
        c.argumentAxis->setTitleText(GetLangText("T_GsensorX"));
    }
}

void CGsensorChartDlg::SetupSeries() {
    samples_.clear();
    samples_.shrink_to_fit();  // a reset frees what a long play kept
    rebased_ = false;
    firstIndex_ = 0;
    argumentMax_ = kArgumentSpan;
    for (Chart& c : charts_) {
        c.visibleMin = 0;
        c.visibleMax = kArgumentSpan;
    }
    // A pending redraw is dropped, since the empty charts are drawn right here.
    redrawTimer_->stop();
    Redraw();
}

void CGsensorChartDlg::AddSample(double x, double y, double z, std::uint32_t index) {
    if (!rebased_) {
        rebased_ = true;
        firstIndex_ = index;
    }
    // An index below the first would wrap round in the unsigned subtraction below and land far to
    // the right.
    if (index < firstIndex_) return;
    // With a first index of 5000, sample 5000 is drawn at 1 and sample 5700 at 701.
    const double n = static_cast<double>(index - firstIndex_) + 1;
    if (!samples_.empty() && n <= samples_.back().index) {
        // A jump back in the recording: the samples from here on come again, so those kept
        // past it go, and the charts follow the new position instead of the furthest one.
        samples_.erase(std::lower_bound(samples_.begin(), samples_.end(), n,
                                        [](const Sample& s, double at) { return s.index < at; }),
                       samples_.end());
    }
    // Whatever stood at n or above is gone by now, so appending keeps the indexes strictly rising,
    // and a repeated index replaces its old sample.
    samples_.push_back({n, {x, y, z}});
    const double axisMax = std::max(n, kArgumentSpan);
    // A chart on 0 to 600 moves to 1 to 601 when sample 601 comes. With the axis at 900, a jump
    // back to 700 moves a chart scrolled to 250 to 850 onto 100 to 700, while one on 0 to 600
    // stays.
    if (axisMax != argumentMax_) {
        for (Chart& c : charts_) {
            const double width = c.visibleMax - c.visibleMin;
            // A chart at the newest sample follows it; one scrolled back stays unless the
            // axis now ends before its range does.
            if (c.visibleMax == argumentMax_ || c.visibleMax > axisMax) {
                c.visibleMax = axisMax;
                c.visibleMin = std::max(axisMax - width, 0.0);
            }
        }
        // Stored only now, because the loop needs the old end to tell which charts were following
        // it.
        argumentMax_ = axisMax;
    }
    ScheduleRedraw();
}

void CGsensorChartDlg::ScrollChart(int axis, double samples) {
    if (axis < 0 || axis >= kAxisCount) return;
    Chart& c = charts_[axis];
    const double width = c.visibleMax - c.visibleMin;
    // The width stays 600 and argumentMax_ is at least that, so the upper limit is never below the
    // lower one, as std::clamp requires. With the axis at 900 the range can start anywhere from 0
    // to 300.
    const double min = std::clamp(c.visibleMin + samples, 0.0, argumentMax_ - width);
    c.visibleMin = min;
    c.visibleMax = min + width;
    ScheduleRedraw();
}

bool CGsensorChartDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        for (int axis = 0; axis < kAxisCount; ++axis) {
            if (watched != charts_[axis].view) continue;
            // Qt reports 120 for one notch of a common wheel. The minus sign below turns a
            // positive delta into a scroll towards older samples: two notches move the range by
            // -20.
            const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
            ScrollChart(axis, -notches * kWheelStep);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CGsensorChartDlg::ScheduleRedraw() {
    // A running timer is left alone: if each sample restarted it, it would not fire while samples
    // come less than 100 ms apart.
    if (!redrawTimer_->isActive()) redrawTimer_->start(kRedrawMs);
}

void CGsensorChartDlg::Redraw() {
    for (int axis = 0; axis < kAxisCount; ++axis) RedrawChart(axis);
}

void CGsensorChartDlg::RedrawChart(int axis) {
    Chart& c = charts_[axis];
    c.argumentAxis->setRange(c.visibleMin, c.visibleMax);
    // The samples inside the range and one on each side, so the line runs to the edges.
    auto from = std::lower_bound(samples_.begin(), samples_.end(), c.visibleMin,
                                 [](const Sample& s, double at) { return s.index < at; });
    auto to = std::upper_bound(samples_.begin(), samples_.end(), c.visibleMax,
                               [](double at, const Sample& s) { return at < s.index; });
    // With samples 1 to 900 and a range of 100 to 700, samples 99 to 701 are copied. Without
    // samples both ends are equal and the series becomes empty.
    if (from != samples_.begin()) --from;
    if (to != samples_.end()) ++to;
    c.points.clear();
    for (auto s = from; s != to; ++s) c.points.append(QPointF(s->index, s->value[axis]));
    c.series->replace(c.points);
}

void CGsensorChartDlg::PlaceLeftOf(const QRect& mainFrame, const QRect& videoArea) {
    // Both frameGeometry and move count the window's frame, so it is the outer edge that is
    // placed.
    move(PlaceSideWindow(
             {frameGeometry().size(), false, SideOfMain::Left, mainFrame, videoArea, ScreenRoom()})
             .topLeft());
}
