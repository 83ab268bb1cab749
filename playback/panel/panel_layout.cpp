#include "playback/panel/panel_layout.h"

namespace {

constexpr int kBigButton = 36;    // transport buttons and their icons
constexpr int kSmallButton = 24;  // tool buttons, as wide as the snapshot button
constexpr int kGroupHeight = 40;
constexpr int kGroupMargin = 5;
constexpr int kRightInset = 20;  // between the group's right edge and the open button
constexpr int kRightGap = 10;

struct LeftButton {
    int id;
    int left;
    int width;
};

// The transport buttons keep their places from the left; pause shares play's rectangle.
constexpr LeftButton kLeftButtons[] = {
    {kIdStop, 10, kBigButton},    {kIdPlay, 52, kBigButton},  {kIdPause, 52, kBigButton},
    {kIdStep, 94, kBigButton},    {kIdSlow, 136, kBigButton}, {kIdFast, 178, kBigButton},
    {kIdNormal, 276, kBigButton}, {kIdCut, 318, kBigButton},
};
constexpr int kSpeedLabelLeft = 220;
constexpr int kSpeedLabelWidth = 52;
constexpr int kSpeedLabelHeight = 20;

// From the right: each ends kRightGap left of the one before.
constexpr int kRightButtons[] = {kIdOpen,    kIdSnap,        kIdAspect,    kIdScreen, kIdMap,
                                 kIdGSensor, kIdWindowCount, kIdEqualizer, kIdSound};

}  // namespace

std::map<int, QRect> PanelControlRects(int w, int h, bool cutSliderShown) {
    std::map<int, QRect> rects;
    const QRect group(kGroupMargin, h - 3 - kGroupHeight, w - 2 * kGroupMargin, kGroupHeight);
    rects[kIdButtonGroup] = group;
    const int bigTop = group.top() + (kGroupHeight - kBigButton) / 2;
    for (const LeftButton& button : kLeftButtons)
        rects[button.id] = QRect(button.left, bigTop, button.width, kBigButton);
    rects[kIdSpeedLabel] =
        QRect(kSpeedLabelLeft, group.top() + (kGroupHeight - kSpeedLabelHeight) / 2,
              kSpeedLabelWidth, kSpeedLabelHeight);
    const int smallTop = group.top() + (kGroupHeight - kSmallButton) / 2;
    int right = group.left() + group.width() - kRightInset;  // one past the open button
    for (int id : kRightButtons) {
        rects[id] = QRect(right - kSmallButton, smallTop, kSmallButton, kSmallButton);
        right -= kSmallButton + kRightGap;
    }
    // The cut-mark slider from H - 70 to H - 60, the progress slider from 12 above its top to
    // 6 below it.
    const QRect cut(3, h - 70, w - 6, 10);
    rects[kIdCutSlider] = cut;
    QRect progress(3, cut.top() - 12, w - 6, 12 + 6);
    if (cutSliderShown) progress.translate(0, -8);
    rects[kIdProgressSlider] = progress;
    rects[kIdVideoArea] = QRect(0, 0, w, h - 90 > 0 ? h - 90 : 0);
    return rects;
}
