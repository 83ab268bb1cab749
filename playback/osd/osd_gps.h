// The GPS item of a frame turned into a position for the on-screen texts and the map track:
// the RMC sentence parsed, checked, converted to degrees and corrected for the map, and a
// filter that keeps a single wild fix from moving the position.
#pragma once

#include <cstdint>

#include "media/stream/gps_offset.h"
#include "media/stream/sei_private_data.h"

// One accepted fix: degrees (not signed), the hemisphere letters, the speed over ground,
// and the finished GPS texts (position as signed decimal degrees).
struct GpsFix {
    double longitude = 0;
    double latitude = 0;
    char northSouth = 'N';
    char eastWest = 'E';
    float speedKnots = 0;
    // The fix's moment from the sentence's time and date fields, a whole second; -1 when the
    // sentence does not give one.
    std::int64_t second = -1;
    GpsTexts texts;

    // Signed degrees: south and west negative.
    double SignedLongitude() const { return eastWest == 'W' ? -longitude : longitude; }
    double SignedLatitude() const { return northSouth == 'S' ? -latitude : latitude; }
};

// Reads an RMC item into `fix`: false, with `fix` untouched, for a sentence that does not
// parse, a position or speed that is not a finite number in its range, a hemisphere letter
// other than N, S, E, W, or a position the map correction refuses or puts at 0.
bool ReadGpsFix(const SeiItem& item, GpsFix* fix);

// Keeps the position when a fix lies more than 1 degree of longitude or 2 of latitude from
// the last one used, unless the new position holds for a few fixes in a row.
class GpsJumpFilter {
  public:
    static constexpr int kConsistentFixes = 3;

    // The position to use for this fix (its own or the last one used).
    void Filter(double* longitude, double* latitude);
    // After a seek: the next fix is taken as it is.
    void Reset();

  private:
    bool has_ = false;
    double lon_ = 0, lat_ = 0;
    int candidates_ = 0;  // fixes in a row near the candidate
    double candidateLon_ = 0, candidateLat_ = 0;
};

// A recorder writes its last fix into every picture, 25 times a second. The map track takes
// each fix once: a point passes when its position or its second differs from the last one
// that passed.
class TrackPointGate {
  public:
    bool IsNew(double longitude, double latitude, std::int64_t second);
    // A new track: the next fix passes.
    void Reset() { has_ = false; }

  private:
    bool has_ = false;
    double lon_ = 0, lat_ = 0;
    std::int64_t second_ = -1;
};

// The fix's texts as the worker shows them: latitude and longitude as a sign ('+' for N and E,
// '-' for S and W) and "%f" degrees of the given position.
void FinishGpsTexts(GpsFix* fix);
