// Where the player panel's controls lie for a client size W x H: the video area above, the
// progress and cut-mark sliders below it, and the button bar at the bottom with the transport
// buttons from the left and the tool buttons lined up from the right.
#pragma once

#include <QRect>
#include <map>

// Control ids of the panel.
enum PanelControlId : int {
    kIdVideoArea = 1024,
    kIdProgressSlider = 1012,
    kIdCutSlider = 1096,
    kIdButtonGroup = 1052,
    kIdSpeedLabel = 1131,
    kIdOpen = 1041,
    kIdPlay = 1022,
    kIdPause = 1003,
    kIdStop = 1011,
    kIdStep = 1004,
    kIdSnap = 1005,
    kIdFast = 1054,
    kIdSlow = 1055,
    kIdCut = 1097,
    kIdScreen = 1098,
    kIdAspect = 1099,
    kIdNormal = 1080,
    kIdMap = 1105,
    kIdGSensor = 1108,
    kIdEqualizer = 1163,
    kIdSound = 1199,
    kIdWindowCount = 1107,
};

// The client size the panel is laid out for before the main dialog places it.
constexpr int kPanelTemplateWidth = 754;
constexpr int kPanelTemplateHeight = 706;

// The rectangles of every control for a panel of w x h; the progress slider sits 8 pixels
// higher while the cut-mark slider is shown.
std::map<int, QRect> PanelControlRects(int w, int h, bool cutSliderShown);
