/*
 * Steps a speed exponent and turns it into label text and tooltip keys, keeping no state. An
 * exponent out of range counts as normal speed throughout.
 */
#include "playback/speed/speed_steps.h"

#include "playback/context/play_channel.h"

namespace {

bool InRange(int exponent) {
    return exponent >= kMinSpeedExponent && exponent <= kMaxSpeedExponent;
}

}  // namespace

int SpeedFaster(int exponent) {
    // A slow speed jumps to normal: -3 gives 0, while 2 gives 3.
    if (!InRange(exponent) || exponent < 0 || exponent == kMaxSpeedExponent) return 0;
    return exponent + 1;
}

int SpeedSlower(int exponent) {
    if (!InRange(exponent) || exponent > 0 || exponent == kMinSpeedExponent) return 0;
    return exponent - 1;
}

int SpeedFasterStep(int exponent) {
    // Passes slow speeds one at a time, unlike SpeedFaster: -3 gives -2.
    if (!InRange(exponent) || exponent == kMaxSpeedExponent) return 0;
    return exponent + 1;
}

int SpeedSlowerStep(int exponent) {
    if (!InRange(exponent) || exponent == kMinSpeedExponent) return 0;
    return exponent - 1;
}

QString SpeedLabelText(int exponent) {
    if (!InRange(exponent)) exponent = 0;
    if (exponent >= 0) return QStringLiteral("x %1").arg(1 << exponent);
    // Negated because shifting by a negative count is undefined: -3 gives 1 << 3, so "x 1/8".
    return QStringLiteral("x 1/%1").arg(1 << -exponent);
}

const char* FastTooltipKey(int exponent) {
    static const char* const kKeys[] = {"BtFast",  "BtFast2",  "BtFast4",
                                        "BtFast8", "BtFast16", "BtFast32"};
    // The exponent is the index, 3 giving BtFast8, so the table needs an entry for each exponent
    // up to the maximum.
    return (InRange(exponent) && exponent > 0) ? kKeys[exponent] : kKeys[0];
}

const char* SlowTooltipKey(int exponent) {
    static const char* const kKeys[] = {"BtSlow",  "BtSlow2",  "BtSlow4",
                                        "BtSlow8", "BtSlow16", "BtSlow32"};
    return (InRange(exponent) && exponent < 0) ? kKeys[-exponent] : kKeys[0];
}
