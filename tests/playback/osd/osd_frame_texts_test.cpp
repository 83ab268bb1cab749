// A frame's private-data items into a pane's text osd, as the video worker calls it.
#include "playback/osd/osd_frame_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/core/str_convert.h"
#include "media/stream/gps_offset.h"
#include "playback/context/play_channel.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/playback/osd/sei_items.h"

namespace {

using osdtest::Item;
using osdtest::OverlayLines;

// The text starts as a wide string so that CStrConvert, not the source file's encoding, decides
// which bytes go into the item.
std::string Cp936(const std::wstring& text) {
    CStrConvert convert;
    convert.SetWide(text.c_str());
    return convert.GetNarrow();
}

// Builds one count byte and then 17 bytes for each person: the number, then 16 bytes of name
// filled up with NULs. {{1, "Li Si"}} gives 18 bytes. A count of -1 stands for the real number of
// entries; any other lets a test announce more persons than the bytes hold.
std::string Persons(const std::vector<std::pair<int, std::string>>& entries, int count = -1) {
    std::string bytes(1, static_cast<char>(count < 0 ? entries.size() : count));
    for (const auto& [number, name] : entries) {
        std::string entry(17, '\0');
        entry[0] = static_cast<char>(number);
        // Replaces as many bytes as it puts in, so the entry stays 17 long. A name of 16 or more
        // characters fills its field and leaves no NUL at the end.
        entry.replace(1, std::min<std::size_t>(name.size(), 16), name.substr(0, 16));
        bytes += entry;
    }
    return bytes;
}

// Positions are degrees and minutes run together: 3158.4608 is 31 + 58.4608 / 60 = 31.974347 and
// 11848.3737 is 118 + 48.3737 / 60 = 118.806228. The speed is in knots, 10.0 * 1.852 = 18.52 km/h.
const std::string kRmcNorthEast = "$GPRMC,083559.00,A,3158.4608,N,11848.3737,E,10.0,0.0,091202,,,A";
// 33 + 58 / 60 = 33.966667 south and 70 + 30 / 60 = 70.5 west. The pane shows these without a sign
// beside the letter, while the frame result and the published texts carry the minus.
const std::string kRmcSouthWest = "$GPRMC,083559.00,A,3358.0000,S,07030.0000,W,0.0,0.0,091202,,,A";

struct Slot {
    int n;
    int x, y;
    QString text;
};

// The picture's width is not part of a case: Check uses 352 throughout, so only places that depend
// on the height vary here.
struct Case {
    const char* name;
    std::vector<SeiItem> items;
    int height;
    std::vector<Slot> want;  // osd that change; every other slot stays as it was
    bool decoded = true;
};

class FrameTexts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreatePlayChannels()); }
    void SetUp() override {
        // The switches are globals and some tests change them, so each test sets them anew.
        g_language = 1;  // English
        g_gpsOverlay = 1;
        g_gsensorEnabled = 1;
        g_seiAlarm = 1;
        g_gpsOffsetTableLoaded = false;  // positions are shown as read
        pane().ClearTexts();
        std::lock_guard<std::mutex> hold(pane().textLock);
        // The pane outlives a single test; a default item in every slot also drops the places an
        // earlier test left behind.
        for (OsdTextItem& t : pane().texts) t = OsdTextItem();
    }
    PlayChannel& pane() { return *g_playChannels[4]; }

    // Applies the items to osd all set to a marker text and checks every slot.
    void Check(const Case& c) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(pane().textLock);
            // Each slot's x and y are its own number, so a slot that gets a new text but keeps its
            // place can be told apart. At height 360 the persons' lines get x 10 but keep y 27 to
            // 30. The block releases the lock before the calls below work on the same texts, as
            // one thread must not take a std::mutex twice.
            for (int n = 0; n < kOsdSlotCount; ++n) pane().texts[n] = {true, n, n, "old"};
        }
        // A new state for every case, so no counter or position of the case before can influence
        // this one.
        OsdRunState state;
        ApplyFrameItems(pane(), c.items, 352, c.height, c.decoded, state);
        const OsdTextSlots osd = pane().CopyTexts();
        for (int n = 0; n < kOsdSlotCount; ++n) {
            // The marker is the expectation unless the case names the slot, so a write to a wrong
            // slot fails as surely as a missing one.
            OsdTextItem want{true, n, n, "old"};
            for (const Slot& s : c.want)
                if (s.n == n) want = {true, s.x, s.y, s.text};
            // Visible is expected even for a slot whose text becomes empty, as slots 28 to 30 do
            // in the persons case.
            EXPECT_TRUE(osd[n].visible) << n;
            EXPECT_EQ(osd[n].text, want.text) << n;
            EXPECT_EQ(osd[n].x, want.x) << n;
            EXPECT_EQ(osd[n].y, want.y) << n;
        }
    }
};

TEST_F(FrameTexts, ItemsFillTheirSlots) {
    std::vector<std::string> lines;
    for (int k = 0; k < 8; ++k) lines.push_back("line " + std::to_string(k + 1));
    std::vector<Slot> lines288, lines576;
    for (int k = 0; k < 8; ++k) {
        const QString text = QString::fromStdString(lines[k]);
        // The first line's y depends on the height, 148 at 288 and 406 at 576; each further line
        // is 20 lower.
        lines288.push_back({18 + k, 10, 288 - 140 + 20 * k, text});
        lines576.push_back({18 + k, 10, 576 - 170 + 20 * k, text});
    }
    const std::string persons = Persons({{0, "Zhang San"}, {1, "Li Si"}});
    const QString personLine = "ID:0 NAME:Zhang San ID:1 NAME:Li Si ";
    // Both persons run together in slot 27, with a blank after each name, and the other three
    // lines are emptied. The first two comma fields of the numbers share slot 31 and the third
    // goes to slot 32. The G-sensor's x is the width less 150, here 352 - 150 = 202.
    const Case cases[] = {
        {"RMC north and east at 10 knots",
         {Item(kSeiRmcSentence, kRmcNorthEast)},
         288,
         {{0, 20, 60, "Speed:18.520 km/h"},
          {1, 20, 90, "Latitude N:31.974347"},
          {2, 20, 120, "Longitude E:118.806228"}}},
        {"RMC south and west",
         {Item(kSeiRmcSentence, kRmcSouthWest)},
         288,
         {{0, 20, 60, "Speed:0.000 km/h"},
          {1, 20, 90, "Latitude S:33.966667"},
          {2, 20, 120, "Longitude W:70.500000"}}},
        {"caret text",
         {Item(kSeiCaretText, "left half^right half")},
         288,
         {{16, 10, 238, "left half"}, {17, 10, 258, "right half"}}},
        {"caret text of a frame that did not decode",
         {Item(kSeiCaretText, "left^right")},
         288,
         {},
         false},
        {"eight lines at height 288", {Item(kSeiOverlayLines, OverlayLines(lines))}, 288, lines288},
        {"eight lines at height 576", {Item(kSeiOverlayLines, OverlayLines(lines))}, 576, lines576},
        {"persons 0 and 1 only",
         {Item(kSeiPersons, persons)},
         288,
         {{27, 10, 198, personLine}, {28, 10, 218, ""}, {29, 10, 238, ""}, {30, 10, 258, ""}}},
        {"persons at a height without line places keep their y",
         {Item(kSeiPersons, persons)},
         360,
         {{27, 10, 27, personLine}, {28, 10, 28, ""}, {29, 10, 29, ""}, {30, 10, 30, ""}}},
        {"numbers",
         {Item(kSeiNumbers, Cp936(L"A123,王五,12路"))},
         288,
         {{31, 20, 248, QString::fromUtf8("编号:A123     司机:王五")},
          {32, 20, 268, QString::fromUtf8("线路号:12路")}}},
        {"G-sensor values",
         {Item(kSeiGSensor, "X:0.12;Y:-0.98;Z:1.05;T:1234")},
         288,
         {{3, 202, 76, "x:0.12"}, {4, 202, 106, "y:-0.98"}, {5, 202, 136, "z:1.05"}}},
        {"GPS and G-sensor in one frame",
         {Item(kSeiRmcSentence, kRmcNorthEast), Item(kSeiGSensor, "X:1;Y:2;Z:3;T:9")},
         288,
         {{0, 20, 60, "Speed:18.520 km/h"},
          {1, 20, 90, "Latitude N:31.974347"},
          {2, 20, 120, "Longitude E:118.806228"},
          {3, 202, 76, "x:1"},
          {4, 202, 106, "y:2"},
          {5, 202, 136, "z:3"}}},
        {"unknown item types", {Item(3, "abc"), Item(77, "x^y")}, 288, {}},
    };
    for (const Case& c : cases) Check(c);
}

// Damaged items change nothing (and, under the sanitizers, read nothing out of bounds).
TEST_F(FrameTexts, DamagedItemsChangeNothing) {
    // 255 is the most a one-byte length can state. Without a NUL, a parser has only that length to
    // tell it where to stop.
    const std::string noNul(255, 'A');
    // The cast gives a negative char where char is signed, but the byte stored is still 200.
    std::string persons200 = Persons({{200, "Wang"}});
    // One bad field drops the whole item: with the speed "nan", the good position is not shown
    // either. 9958.4608 reads as 99.97 degrees, beyond 90. Five persons would need 1 + 5 * 17 = 86
    // bytes, but the item has 18.
    const Case cases[] = {
        {"latitude nan",
         {Item(kSeiRmcSentence, "$GPRMC,0,A,nan,N,11848.3737,E,10.0,0,0")},
         288,
         {}},
        {"longitude inf",
         {Item(kSeiRmcSentence, "$GPRMC,0,A,3158.4608,N,inf,E,10.0,0,0")},
         288,
         {}},
        {"latitude beyond 90 degrees",
         {Item(kSeiRmcSentence, "$GPRMC,0,A,9958.4608,N,11848.3737,E,1,0,0")},
         288,
         {}},
        {"longitude 1e300",
         {Item(kSeiRmcSentence, "$GPRMC,0,A,3158.4608,N,1e300,E,1,0,0")},
         288,
         {}},
        {"speed nan", {Item(kSeiRmcSentence, "$GPRMC,0,A,3158.4,N,11848.3,E,nan,0,0")}, 288, {}},
        {"hemisphere letter X",
         {Item(kSeiRmcSentence, "$GPRMC,0,A,3158.4,X,11848.3,E,1,0,0")},
         288,
         {}},
        {"position 0", {Item(kSeiRmcSentence, "$GPRMC,0,A,0000.0,N,00000.0,E,1,0,0")}, 288, {}},
        {"person 200", {Item(kSeiPersons, persons200)}, 288, {}},
        {"more persons counted than the item holds",
         {Item(kSeiPersons, Persons({{0, "a"}}, 5))},
         288,
         {}},
        {"255 bytes without a NUL",
         {Item(kSeiRmcSentence, noNul), Item(kSeiCaretText, noNul), Item(kSeiPlainText, noNul),
          Item(kSeiGSensor, noNul), Item(kSeiPersons, noNul)},
         288,
         {}},
        {"empty items",
         {Item(kSeiRmcSentence, ""), Item(kSeiGSensor, ""), Item(kSeiOverlayLines, "")},
         288,
         {}},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(FrameTexts, SwitchesDecideWhatIsShown) {
    g_gpsOverlay = 0;
    g_gsensorEnabled = 2;  // only exactly 1 shows the values
    g_seiAlarm = 0;
    OsdRunState state;
    const std::vector<SeiItem> items = {
        Item(kSeiRmcSentence, kRmcNorthEast), Item(kSeiGSensor, "X:1;Y:2;Z:3;T:9"),
        Item(kSeiPersons, Persons({{0, "a"}})), Item(kSeiNumbers, "1,2,3"),
        Item(kSeiOverlayLines, OverlayLines({"a", "b", "c", "d", "e", "f", "g", "h"}))};
    const OsdFrameResult r = ApplyFrameItems(pane(), items, 352, 288, true, state);
    EXPECT_TRUE(r.gpsAccepted);  // the map still gets the point
    EXPECT_FALSE(r.gsensor);
    // SetUp left every text empty, so one that is empty here was never written by any of the five
    // items.
    for (const OsdTextItem& t : pane().CopyTexts()) EXPECT_TRUE(t.text.isEmpty());
}

TEST_F(FrameTexts, RunStateCarriesCountersAndGpsAcrossFrames) {
    OsdRunState state;
    // The lambda holds the one state by reference, so each call continues where the last one
    // ended.
    auto apply = [&](const std::vector<SeiItem>& items) {
        return ApplyFrameItems(pane(), items, 704, 576, true, state);
    };
    OsdFrameResult r = apply({Item(kSeiGSensor, "X:1;Y:2;Z:3;T:1234")});
    EXPECT_TRUE(r.gsensor);
    EXPECT_EQ(state.gsensor.baseCounter, 1234u);
    EXPECT_STREQ(state.gsensor.x, "x:1");
    apply({Item(kSeiGSensor, "X:4;Y:5;Z:6;T:1240")});
    // The base keeps the first T value of the run, while currentCounter follows the newest one.
    EXPECT_EQ(state.gsensor.baseCounter, 1234u);
    EXPECT_EQ(state.gsensor.currentCounter, 1240u);
    EXPECT_STREQ(state.gsensor.z, "z:6");
    EXPECT_EQ(pane().CopyTexts()[5].x, 704 - 150);

    r = apply({Item(kSeiRmcSentence, kRmcSouthWest)});
    ASSERT_TRUE(r.gpsAccepted);
    EXPECT_NEAR(r.latitude, -33.966667, 1e-6);
    EXPECT_NEAR(r.longitude, -70.5, 1e-9);
    const GpsTexts published = GetGpsTexts();
    // The published texts are signed numbers with the hemisphere letter kept apart, unlike the
    // labelled texts on the pane.
    EXPECT_STREQ(published.latitude, "-33.966667");
    EXPECT_STREQ(published.longitude, "-70.500000");
    EXPECT_STREQ(published.northSouth, "S");

    // Persons with count 0 empty and hide the four identification lines.
    apply({Item(kSeiPersons, Persons({{2, "x"}}))});
    // Person 2 alone still goes into slot 27: the lines are filled from the first one, not chosen
    // by the person's number.
    EXPECT_FALSE(pane().CopyTexts()[27].text.isEmpty());
    // A single zero byte is a valid list of nobody and clears the lines, whereas a list that is
    // cut short changes nothing.
    apply({Item(kSeiPersons, std::string(1, '\0'))});
    for (int n = 27; n <= 30; ++n) {
        EXPECT_TRUE(pane().CopyTexts()[n].text.isEmpty());
        EXPECT_FALSE(pane().CopyTexts()[n].visible);
    }
    apply({});  // the next frame shows every slot again
    EXPECT_TRUE(pane().CopyTexts()[27].visible);

    // The labels follow a language switch within the run.
    g_language = 0;
    const QString chinese = GetLangText("Car_speed");
    g_language = 1;
    // If both languages had the same label, the loop below could not tell a switch from a label
    // that stayed.
    ASSERT_NE(chinese, GetLangText("Car_speed"));
    // Goes there and back with the same run state, so a label remembered from an earlier frame
    // would show up.
    for (int language : {1, 0, 1}) {
        g_language = language;
        apply({Item(kSeiRmcSentence, kRmcNorthEast)});
        EXPECT_TRUE(pane().CopyTexts()[kOsdSpeedSlot].text.startsWith(GetLangText("Car_speed")))
            << language;
        EXPECT_TRUE(
            pane().CopyTexts()[kOsdLatitudeSlot].text.startsWith(GetLangText("Northern_latitude")))
            << language;
    }
}

// Random bytes in items of every type, over many frames: nothing is read past an item (the
// sanitizers watch), texts stay as short as their items allow, and the run state stays sane.
TEST_F(FrameTexts, RandomItemsStayWithinTheirBytes) {
    // The seed is fixed and the standard defines this generator's sequence, so a failing round
    // comes back on every run.
    std::mt19937 random(12);
    const std::uint8_t types[] = {kSeiCaretText, kSeiRmcSentence, kSeiOverlayLines, kSeiGSensor,
                                  kSeiPersons,   kSeiNumbers,     kSeiPlainText,    0};
    const std::string rmcStart = "$GPRMC,1,A,";
    OsdRunState state;
    for (int round = 0; round < 3000; ++round) {
        // Zero to three items, so frames without any are mixed in and the state has to carry
        // across them.
        std::vector<SeiItem> items(random() % 4);
        for (SeiItem& item : items) {
            item.type = types[random() % 8];
            item.length = static_cast<std::uint8_t>(random() % 256);
            for (int i = 0; i < item.length; ++i) {
                // Mostly digits, commas and separators, so that parsers get far.
                const char pool[] = "0123456789.,;:^NSEW-eAn\x01\xff";
                // Two bytes in three come from the pool, where the - 1 leaves out the literal's
                // closing NUL. The third may be any value, NUL included.
                item.data[i] = static_cast<std::uint8_t>(
                    random() % 3 ? pool[random() % (sizeof pool - 1)] : random() % 256);
            }
            // Random bytes would hardly ever form a sentence's start, so half of these items get
            // one. It is 11 bytes and the length stays as drawn: with length 4 only "$GPR" counts,
            // a start that is cut off.
            if (item.type == kSeiRmcSentence && random() % 2)
                std::copy(rmcStart.begin(), rmcStart.end(), item.data);
        }
        const int height = round % 2 ? 288 : 576;
        const OsdFrameResult r = ApplyFrameItems(pane(), items, 704, height, true, state);
        if (r.gpsAccepted) {
            EXPECT_TRUE(std::isfinite(r.longitude) && std::fabs(r.longitude) <= 180.0);
            EXPECT_TRUE(std::isfinite(r.latitude) && std::fabs(r.latitude) <= 90.0);
        }
        for (const OsdTextItem& t : pane().CopyTexts()) {
            // A persons item of 255 bytes has room for 14 whole entries, 1 + 14 * 17 = 239. At no
            // more than 29 characters each, written as in "ID:0 NAME:Zhang San ", that is 406.
            EXPECT_LE(t.text.size(), 600);
            EXPECT_GE(t.y, -200);
            EXPECT_LE(t.y, 576);
        }
        // Holds only if a NUL lies inside the array, so an overlong value must have been cut and
        // closed.
        EXPECT_LT(std::strlen(state.gsensor.x), sizeof state.gsensor.x);
    }
}

// Two consecutive fixes 1.5 degrees of longitude apart: the second is replaced by the first,
// until the new position holds for three fixes. A seek starts the filter again.
TEST(GpsJumpFilter, KeepsTheLastPositionUntilAJumpHolds) {
    GpsJumpFilter filter;
    struct Step {
        // Filter works in place: lon and lat go in, and the wanted pair is what it leaves in the
        // same variables.
        double lon, lat, wantLon, wantLat;
    } steps[] = {
        {114.0, 22.5, 114.0, 22.5}, {115.5, 22.5, 114.0, 22.5},  // jump: kept
        {114.2, 22.6, 114.2, 22.6},                              // near again: taken
        {118.0, 30.0, 114.2, 22.6}, {118.1, 30.0, 114.2, 22.6}, {118.2, 30.1, 118.2, 30.1},
        {118.3, 30.1, 118.3, 30.1}, {118.3, 32.5, 118.3, 30.1},  // latitude over 2 degrees
    };
    // One filter runs through all steps, so their order matters. 115.5 is one far fix, and the
    // near 114.2 after it starts the count again; otherwise 118.1 would already be the third. So
    // 118.0 and 118.1 still give 114.2, and 118.2 is the first one taken.
    for (const Step& s : steps) {
        double lon = s.lon, lat = s.lat;
        filter.Filter(&lon, &lat);
        // Exact comparison is right here, because the filter hands on one of the fixes it was
        // given and never a mean of them.
        EXPECT_EQ(lon, s.wantLon) << s.lon;
        EXPECT_EQ(lat, s.wantLat) << s.lat;
    }
    filter.Reset();
    double lon = 10.0, lat = 50.0;
    filter.Filter(&lon, &lat);
    // This is over 100 degrees from the last position, yet it is taken at once because Reset
    // forgot that position.
    EXPECT_EQ(lon, 10.0);
    EXPECT_EQ(lat, 50.0);
}

// The map track's gate over the fixes of successive pictures: a point passes for a new
// position or a new second of the sentence's time, not for the same fix again.
TEST_F(FrameTexts, EachFixPassesTheTrackGateOnce) {
    // Each row is judged against the rows before it. 083559.40 falls into the second already seen,
    // while a new date at the same time of day is a new second. "25x000" counts as no time, so
    // with an unchanged position it equals the fix without a time before it.
    struct Step {
        const char* rmc;
        bool passes;
    } steps[] = {
        {"$GPRMC,083559.00,A,3158.4608,N,11848.3737,E,10.0,0.0,091202,,,A", true},
        {"$GPRMC,083559.00,A,3158.4608,N,11848.3737,E,10.0,0.0,091202,,,A", false},  // again
        {"$GPRMC,083559.40,A,3158.4608,N,11848.3737,E,10.0,0.0,091202,,,A", false},  // same second
        {"$GPRMC,083600.00,A,3158.4608,N,11848.3737,E,0.0,0.0,091202,,,A", true},    // standing
        {"$GPRMC,083600.00,A,3158.4700,N,11848.3737,E,9.0,0.0,091202,,,A", true},    // moved
        {"$GPRMC,083600.00,A,3158.4700,N,11848.3737,E,9.0,0.0,101202,,,A", true},    // next day
        {"$GPRMC,,A,3158.4700,N,11848.3737,E,9.0,0.0,,,,A", true},  // no time: once
        {"$GPRMC,,A,3158.4700,N,11848.3737,E,9.0,0.0,,,,A", false},
        {"$GPRMC,25x000,A,3158.4700,N,11848.3737,E,9.0,0.0,,,,A", false},  // not a time
        {"$GPRMC,083601,A,3158.4700,N,11848.3737,E,9.0", true},            // short sentence
    };
    OsdRunState state;
    TrackPointGate gate;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.rmc);
        const OsdFrameResult r =
            ApplyFrameItems(pane(), {Item(kSeiRmcSentence, step.rmc)}, 352, 288, true, state);
        // Repeated fixes are accepted as well: the parser reports every valid position, and only
        // the gate drops repeats.
        ASSERT_TRUE(r.gpsAccepted);
        // The gate remembers a point it lets through, so it must be asked just once for each fix;
        // a second call would answer false.
        EXPECT_EQ(gate.IsNew(r.longitude, r.latitude, r.fixSecond), step.passes);
    }
    gate.Reset();
    const OsdFrameResult r =
        ApplyFrameItems(pane(), {Item(kSeiRmcSentence, kRmcNorthEast)}, 352, 288, true, state);
    EXPECT_TRUE(gate.IsNew(r.longitude, r.latitude, r.fixSecond));  // a new track takes it
}

}  // namespace
