#include "media/stream/gps_offset.h"

#include <cstring>
#include <mutex>

double g_gpsOffsetTableLon[kGpsGridRows][kGpsGridColumns];
double g_gpsOffsetTableLat[kGpsGridRows][kGpsGridColumns];
std::atomic<bool> g_gpsOffsetTableLoaded{false};

namespace {

std::mutex g_gpsTextsLock;
GpsTexts g_gpsTexts;
std::atomic<bool> g_correctionEnabled{true};

constexpr double kGridFirstLongitude = 72.0;
constexpr double kGridLastLongitude = 137.9;
constexpr double kGridFirstLatitude = 10.0;
constexpr double kGridLastLatitude = 54.9;
constexpr double kGridStep = 0.1;
constexpr int kCorrectionRounds = 10;

// Appends one character to a text of `size` bytes, cutting what does not fit.
void AppendCut(char* text, std::size_t size, std::size_t* used, char c) {
    if (*used + 1 >= size) return;
    text[(*used)++] = c;
    text[*used] = 0;
}

struct Field {
    char* text;
    std::size_t size;
    std::size_t used;
};

double Bilinear(const double (&grid)[kGpsGridRows][kGpsGridColumns], int j, int i, double fx,
                double fy) {
    return grid[j][i] * (1 - fx) * (1 - fy) + grid[j][i + 1] * fx * (1 - fy) +
           grid[j + 1][i] * (1 - fx) * fy + grid[j + 1][i + 1] * fx * fy;
}

bool InsideGrid(double x, double y) {
    // Written so that NaN falls outside.
    return x >= kGridFirstLongitude && x <= kGridLastLongitude && y >= kGridFirstLatitude &&
           y <= kGridLastLatitude;
}

}  // namespace

GpsTexts GetGpsTexts() {
    std::lock_guard<std::mutex> lock(g_gpsTextsLock);
    return g_gpsTexts;
}

void SetGpsTexts(const GpsTexts& texts) {
    std::lock_guard<std::mutex> lock(g_gpsTextsLock);
    g_gpsTexts = texts;
}

int ParseRmcFields(const char* sentence, int length, char* latitude, std::size_t latitudeSize,
                   char* longitude, std::size_t longitudeSize, char* northSouth,
                   std::size_t northSouthSize, char* eastWest, std::size_t eastWestSize,
                   GpsTexts* texts) {
    if (!sentence || !latitude || !longitude || !northSouth || !eastWest || length <= 0) return -1;
    // Fields after commas 3 to 7, in sentence order.
    constexpr int kFirstComma = 3;
    constexpr int kFieldCount = 5;
    GpsTexts parsed;
    Field raw[kFieldCount] = {{latitude, latitudeSize, 0},
                              {northSouth, northSouthSize, 0},
                              {longitude, longitudeSize, 0},
                              {eastWest, eastWestSize, 0},
                              {nullptr, 0, 0}};
    Field text[kFieldCount] = {{parsed.latitude, kGpsTextSize, 0},
                               {parsed.northSouth, kGpsTextSize, 0},
                               {parsed.longitude, kGpsTextSize, 0},
                               {parsed.eastWest, kGpsTextSize, 0},
                               {parsed.speed, kGpsTextSize, 0}};
    for (Field& field : raw)
        if (field.text && field.size > 0) field.text[0] = 0;

    int commas = 0;
    for (int i = 0; i < length && sentence[i] != 0; ++i) {
        const char c = sentence[i];
        const int f = commas - kFirstComma;
        if (f >= 0 && f < kFieldCount) {
            if (raw[f].text) AppendCut(raw[f].text, raw[f].size, &raw[f].used, c);
            if (c != ',') AppendCut(text[f].text, text[f].size, &text[f].used, c);
        }
        if (c == ',') ++commas;
    }
    SetGpsTexts(parsed);
    if (texts) *texts = parsed;
    return 0;
}

void SetGpsOffsetCorrection(bool enabled) {
    g_correctionEnabled.store(enabled);
}
bool GpsOffsetCorrectionEnabled() {
    return g_correctionEnabled.load();
}

int CorrectGpsOffset(double longitude, double latitude, double* outLongitude, double* outLatitude) {
    GpsTexts texts = GetGpsTexts();
    return CorrectGpsOffset(longitude, latitude, texts.northSouth, texts.eastWest, outLongitude,
                            outLatitude);
}

int CorrectGpsOffset(double longitude, double latitude, const char* northSouth,
                     const char* eastWest, double* outLongitude, double* outLatitude) {
    if (!outLongitude || !outLatitude) return -1;
    *outLongitude = longitude;
    *outLatitude = latitude;
    if ((northSouth && std::strcmp(northSouth, "S") == 0) ||
        (eastWest && std::strcmp(eastWest, "W") == 0) || !g_gpsOffsetTableLoaded.load() ||
        !g_correctionEnabled.load())
        return 0;

    double x = longitude;
    double y = latitude;
    for (int round = 0; round < kCorrectionRounds; ++round) {
        if (!InsideGrid(x, y)) return kGpsOutsideGrid;
        const int i = static_cast<int>((x - kGridFirstLongitude) * 10);
        const int j = static_cast<int>((y - kGridFirstLatitude) * 10);
        if (i < 0 || j < 0 || i + 1 >= kGpsGridColumns || j + 1 >= kGpsGridRows)
            return kGpsOutsideGrid;
        const double fx = ((x - kGridFirstLongitude) - kGridStep * i) * 10;
        const double fy = ((y - kGridFirstLatitude) - kGridStep * j) * 10;
        const double gridLongitude = Bilinear(g_gpsOffsetTableLon, j, i, fx, fy);
        const double gridLatitude = Bilinear(g_gpsOffsetTableLat, j, i, fx, fy);
        x = (gridLongitude + longitude) / 2;
        y = (gridLatitude + latitude) / 2;
    }
    *outLongitude = x;
    *outLatitude = y;
    return 0;
}
