/*
 * Tests taking position texts out of GPRMC sentences and shifting positions by a correction grid.
 * ParseRmcFields fills the caller's buffers and also publishes one set of texts for the process;
 * GetGpsTexts returns that set, and the short form of CorrectGpsOffset takes its hemisphere
 * letters from it. The correction further depends on two global grids, a loaded flag and a switch,
 * which the fixture sets before each of its tests. The published texts are not reset between
 * tests, so a test that reads them publishes its own first.
 */
#include "media/stream/gps_offset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace {

const char kRmc[] = "$GPRMC,024813.640,A,3158.4608,N,11848.3737,E,10.05,324.27,150706,,,A*50";

TEST(ParseRmcFields, FillsTheFiveTextsAndTheRawFields) {
    char lat[32], lon[32], ns[32], ew[32];
    GpsTexts texts;
    ASSERT_EQ(ParseRmcFields(kRmc, sizeof kRmc, lat, sizeof lat, lon, sizeof lon, ns, sizeof ns, ew,
                             sizeof ew, &texts),
              0);
    // The caller's buffers keep the comma that ends a field; the texts checked below do not.
    EXPECT_STREQ(lat, "3158.4608,");
    EXPECT_STREQ(ns, "N,");
    EXPECT_STREQ(lon, "11848.3737,");
    EXPECT_STREQ(ew, "E,");
    const GpsTexts published = GetGpsTexts();
    for (const GpsTexts* t : {static_cast<const GpsTexts*>(&texts), &published}) {
        EXPECT_STREQ(t->latitude, "3158.4608");
        EXPECT_STREQ(t->northSouth, "N");
        EXPECT_STREQ(t->longitude, "11848.3737");
        EXPECT_STREQ(t->eastWest, "E");
        EXPECT_STREQ(t->speed, "10.05");
    }
}

TEST(ParseRmcFields, CutsToTheBuffersAndClearsOldTexts) {
    // Room for four characters and the NUL, and for the NUL alone.
    char lat[5], lon[1], ns[32], ew[32];
    const std::string longField = "$GPRMC,1,A," + std::string(40, '9') + ",S,7";
    ASSERT_EQ(ParseRmcFields(longField.c_str(), static_cast<int>(longField.size()), lat, sizeof lat,
                             lon, sizeof lon, ns, sizeof ns, ew, sizeof ew),
              0);
    EXPECT_STREQ(lat, "9999");
    EXPECT_STREQ(lon, "");
    EXPECT_STREQ(ns, "S,");
    const GpsTexts texts = GetGpsTexts();
    // 31 nines of the 40: the published text is cut to its own size, not to the caller's five
    // bytes.
    EXPECT_EQ(std::string(texts.latitude), std::string(31, '9'));
    EXPECT_STREQ(texts.longitude, "7");
    // The sentence ends after the longitude, so these must not keep what an earlier one published.
    EXPECT_STREQ(texts.eastWest, "");
    EXPECT_STREQ(texts.speed, "");

    // The length bounds the walk even without a NUL.
    GpsTexts partial;
    // The first 25 bytes are 7 for the name, 11 for the time, 2 for the status and 5 of the
    // latitude, so the text stops after the dot.
    ASSERT_EQ(ParseRmcFields(kRmc, 25, lat, sizeof lat, ns, sizeof ns, ns, sizeof ns, ew, sizeof ew,
                             &partial),
              0);
    EXPECT_STREQ(partial.latitude, "3158.");
    EXPECT_STREQ(partial.northSouth, "");

    EXPECT_EQ(ParseRmcFields(nullptr, 5, lat, 5, lon, 1, ns, 32, ew, 32), -1);
    EXPECT_EQ(ParseRmcFields(kRmc, 0, lat, 5, lon, 1, ns, 32, ew, 32), -1);
    EXPECT_EQ(ParseRmcFields(kRmc, 5, lat, 5, nullptr, 1, ns, 32, ew, 32), -1);
}

TEST(GpsTexts, PublishedAsOneSet) {
    GpsTexts a, b;
    std::strcpy(a.latitude, "+31.000000");
    std::strcpy(a.longitude, "+118.000000");
    std::strcpy(a.northSouth, "N");
    std::strcpy(b.latitude, "-12.500000");
    std::strcpy(b.longitude, "-77.250000");
    std::strcpy(b.northSouth, "S");
    // Published before the reader starts, which could otherwise meet the texts of an earlier test
    // and count them as mixed.
    SetGpsTexts(a);
    std::atomic<bool> done{false};
    std::thread writerA([&] {
        for (int i = 0; i < 20000; ++i) SetGpsTexts(a);
    });
    std::thread writerB([&] {
        for (int i = 0; i < 20000; ++i) SetGpsTexts(b);
    });
    int mixed = 0;
    std::thread reader([&] {
        while (!done.load()) {
            const GpsTexts t = GetGpsTexts();
            const bool isA = std::strcmp(t.latitude, a.latitude) == 0;
            const GpsTexts& want = isA ? a : b;
            if (std::strcmp(t.longitude, want.longitude) != 0 ||
                std::strcmp(t.northSouth, want.northSouth) != 0)
                ++mixed;
        }
    });
    writerA.join();
    writerB.join();
    // Set only after both writers have finished, so the reader keeps checking until the last
    // write. `mixed` needs no lock, as it is read after the join.
    done = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
}

// Grids holding each point's own position plus a fixed shift: the bilinear value at any
// position is that position plus the shift, and ten rounds of x = (value + x0) / 2 give
// x0 + shift * (1 - 2^-10).
class GpsCorrection : public testing::Test {
  protected:
    static constexpr double kLonShift = 0.0096;
    static constexpr double kLatShift = -0.0042;
    void SetUp() override {
        for (int j = 0; j < kGpsGridRows; ++j)
            for (int i = 0; i < kGpsGridColumns; ++i) {
                g_gpsOffsetTableLon[j][i] = 72.0 + 0.1 * i + kLonShift;
                g_gpsOffsetTableLat[j][i] = 10.0 + 0.1 * j + kLatShift;
            }
        g_gpsOffsetTableLoaded = true;
        SetGpsOffsetCorrection(true);
    }
    void TearDown() override {
        g_gpsOffsetTableLoaded = false;
        SetGpsOffsetCorrection(true);
    }
};

TEST_F(GpsCorrection, InterpolatesInsideTheGrid) {
    // For the first point 0.0096 * 1023 / 1024 is 0.009590625, giving a longitude of
    // 118.815820625.
    const double factor = 1 - std::pow(2.0, -10);
    // Latitude 10.01 rather than 10.0, because the shift of -0.0042 would take the first round to
    // 9.9979, below the grid. 137.8 and 54.8 lie one step before the last column and row.
    for (auto [lon, lat] : {std::pair{118.80623, 31.97435}, std::pair{72.0, 10.01},
                            std::pair{137.8, 54.8}, std::pair{100.05, 33.33}}) {
        double outLon = 0, outLat = 0;
        EXPECT_EQ(CorrectGpsOffset(lon, lat, "N", "E", &outLon, &outLat), 0);
        EXPECT_NEAR(outLon, lon + kLonShift * factor, 1e-9);
        EXPECT_NEAR(outLat, lat + kLatShift * factor, 1e-9);
    }
}

TEST_F(GpsCorrection, BilinearWeightsOfOneCell) {
    // One cell with distinct corners; the surrounding points hold their own positions so the
    // later rounds stay in this cell.
    const int j = 200, i = 300;  // latitude 30.0, longitude 102.0
    g_gpsOffsetTableLon[j][i] = 102.0;
    // The one corner that differs has the weight fx * (1 - fy), 0.5 * 0.75 in the first round, so
    // mixing up rows and columns would show.
    g_gpsOffsetTableLon[j][i + 1] = 102.2;
    g_gpsOffsetTableLon[j + 1][i] = 102.0;
    g_gpsOffsetTableLon[j + 1][i + 1] = 102.0;
    // Each row holds its own latitude, so 30.025 comes back unchanged from each round and fy stays
    // 0.25.
    for (int dj = 0; dj < 2; ++dj)
        for (int di = 0; di < 2; ++di) g_gpsOffsetTableLat[j + dj][i + di] = 30.0 + 0.1 * dj;
    // At fy = 0.25 the longitude value is 102 + 0.15 fx = 102 + 1.5 (x - 102); with d = x - 102
    // each round gives d' = 0.75 d + 0.5 d0, so after ten rounds d = 2 d0 - d0 * 0.75^10.
    double outLon = 0, outLat = 0;
    ASSERT_EQ(CorrectGpsOffset(102.05, 30.025, "N", "E", &outLon, &outLat), 0);
    EXPECT_NEAR(outLat, 30.025, 1e-12);
    // With d0 = 0.05 this is 102.1 - 0.0028157, about 102.0971843, still inside the cell.
    EXPECT_NEAR(outLon, 102.0 + 0.1 - 0.05 * std::pow(0.75, 10), 1e-12);
}

TEST_F(GpsCorrection, LeftUnchanged) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double lon, lat;
        const char* ns;
        const char* ew;
        int want;
    };
    // Positions off the grid report kGpsOutsideGrid; south and west report 0 although nothing is
    // shifted. 137.9 and 54.9 are the last grid lines, with no further point to interpolate
    // towards.
    const std::vector<Case> cases = {
        {"longitude 140", 140.0, 31.0, "N", "E", kGpsOutsideGrid},
        {"longitude 71.9", 71.9, 31.0, "N", "E", kGpsOutsideGrid},
        {"latitude 55", 118.0, 55.0, "N", "E", kGpsOutsideGrid},
        {"last grid column", 137.9, 31.0, "N", "E", kGpsOutsideGrid},
        {"last grid row", 118.0, 54.9, "N", "E", kGpsOutsideGrid},
        {"NaN", nan, 31.0, "N", "E", kGpsOutsideGrid},
        {"infinite latitude", 118.0, inf, "N", "E", kGpsOutsideGrid},
        {"negative infinity", -inf, -inf, "N", "E", kGpsOutsideGrid},
        {"south", 118.0, 31.0, "S", "E", 0},
        {"west", 118.0, 31.0, "N", "W", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 1 shows that the position is written out even when it is not corrected.
        double outLon = 1, outLat = 1;
        EXPECT_EQ(CorrectGpsOffset(c.lon, c.lat, c.ns, c.ew, &outLon, &outLat), c.want);
        EXPECT_TRUE(outLon == c.lon || (std::isnan(c.lon) && std::isnan(outLon)));
        EXPECT_TRUE(outLat == c.lat || (std::isnan(c.lat) && std::isnan(outLat)));
    }
    double outLon = 0, outLat = 0;
    SetGpsOffsetCorrection(false);
    EXPECT_EQ(CorrectGpsOffset(118.0, 31.0, "N", "E", &outLon, &outLat), 0);
    EXPECT_EQ(outLon, 118.0);
    // Switched on again so that only the missing table can be the reason below.
    SetGpsOffsetCorrection(true);
    g_gpsOffsetTableLoaded = false;
    EXPECT_EQ(CorrectGpsOffset(118.0, 31.0, "N", "E", &outLon, &outLat), 0);
    EXPECT_EQ(outLat, 31.0);
}

TEST_F(GpsCorrection, PublishedLettersAreUsedByTheShortForm) {
    char lat[32], lon[32], ns[32], ew[32];
    const char south[] = "$GPRMC,1,A,3158.4608,S,11848.3737,E,1.0";
    ASSERT_EQ(ParseRmcFields(south, sizeof south, lat, 32, lon, 32, ns, 32, ew, 32), 0);
    double outLon = 0, outLat = 0;
    // No letters are passed, so the S just parsed applies and the position stays; after the second
    // sentence the N lets the shift through.
    EXPECT_EQ(CorrectGpsOffset(118.8, 31.9, &outLon, &outLat), 0);
    EXPECT_EQ(outLon, 118.8);
    ASSERT_EQ(ParseRmcFields(kRmc, sizeof kRmc, lat, 32, lon, 32, ns, 32, ew, 32), 0);
    EXPECT_EQ(CorrectGpsOffset(118.8, 31.9, &outLon, &outLat), 0);
    EXPECT_NE(outLon, 118.8);
}

}  // namespace
