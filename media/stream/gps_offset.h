// The GPS texts of the last position read from a recording, the RMC sentence parse that
// fills them, and the map-offset correction of a position over the two offset grids.
#pragma once

#include <atomic>
#include <cstddef>

constexpr int kGpsTextSize = 32;

// The program-wide GPS texts, published and read as one set so that panes playing at once
// never mix the fields of two positions.
struct GpsTexts {
    char latitude[kGpsTextSize] = {};    // ddmm.mmmm, or signed degrees once the worker rewrote it
    char northSouth[kGpsTextSize] = {};  // "N" or "S"
    char longitude[kGpsTextSize] = {};   // dddmm.mmmm, or signed degrees
    char eastWest[kGpsTextSize] = {};    // "E" or "W"
    char speed[kGpsTextSize] = {};       // knots
};

GpsTexts GetGpsTexts();
void SetGpsTexts(const GpsTexts& texts);

// Takes an NMEA RMC sentence apart (at most `length` bytes, up to its NUL): the raw fields
// after commas 3 to 6 (with their closing comma) go to the four outs, each cut to its size;
// the five GPS texts are cleared, filled without the commas (speed after comma 7), published,
// and also returned in `texts` when given. 0, or -1 for a null argument or length 0.
int ParseRmcFields(const char* sentence, int length, char* latitude, std::size_t latitudeSize,
                   char* longitude, std::size_t longitudeSize, char* northSouth,
                   std::size_t northSouthSize, char* eastWest, std::size_t eastWestSize,
                   GpsTexts* texts = nullptr);

// Grid point (row j, column i) stands for latitude 10.0 + 0.1 j and longitude 72.0 + 0.1 i and
// holds the longitude (first grid) and latitude (second grid) the correction interpolates.
// Filled by the GPS table loader, which sets the flag once both are complete.
constexpr int kGpsGridRows = 450;
constexpr int kGpsGridColumns = 660;
extern double g_gpsOffsetTableLon[kGpsGridRows][kGpsGridColumns];
extern double g_gpsOffsetTableLat[kGpsGridRows][kGpsGridColumns];
extern std::atomic<bool> g_gpsOffsetTableLoaded;

// Mirrors the "ConvertGPS" setting (on by default); the settings code keeps it up to date.
void SetGpsOffsetCorrection(bool enabled);
bool GpsOffsetCorrectionEnabled();

constexpr int kGpsOutsideGrid = -2;
// Corrects a position (degrees) for the map. 0 when corrected or deliberately left (southern or
// western hemisphere, no grids, correction off), -2 (position left) outside the grid, for a
// non-finite position too. This form reads the hemisphere letters of the published texts.
int CorrectGpsOffset(double longitude, double latitude, double* outLongitude, double* outLatitude);
// The same with the hemisphere letters given by the caller.
int CorrectGpsOffset(double longitude, double latitude, const char* northSouth,
                     const char* eastWest, double* outLongitude, double* outLatitude);
