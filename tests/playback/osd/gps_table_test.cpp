// The GPS offset table file into the offset grids, and what a damaged file leaves.
#include "playback/osd/gps_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "media/stream/gps_offset.h"
#include "platform/program_dir.h"
#include "tests/fixtures/recording_builder.h"

namespace {

// Line i holds the numbers i and -i (the latitude grid gets the negative).
std::string Table(int lines, const std::function<void(int, std::string&)>& change = {}) {
    std::string text;
    // The longest line is "296999 -296999" plus its line feed, 15 bytes, so 16 a line holds a
    // plain table without growing the string.
    text.reserve(static_cast<std::size_t>(lines) * 16);
    for (int i = 0; i < lines; ++i) {
        std::string line = std::to_string(i) + " " + std::to_string(-i);
        // The change sees the line before its line feed is added, so even an emptied line keeps
        // its line break. The test is needed because calling an empty std::function throws.
        if (change) change(i, line);
        text += line + "\n";
    }
    return text;
}

std::string Write(const std::string& name, const std::string& text) {
    const std::string path = fixtures::TestFilePath(name);
    // Binary mode keeps the C library from translating line ends, so the "\r" of the CRLF text
    // reaches the loader exactly as built.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

TEST(GpsTable, IsLookedForBesideTheProgram) {
    EXPECT_EQ(GpsTablePath(), platform::ProgramDirUtf8() + "/table.txt");
}

TEST(GpsTable, AFullTableFillsBothGridsAndSetsTheFlag) {
    const std::string crlf = Table(kGpsTableLines, [](int i, std::string& line) {
        // Odd lines get blanks on both sides and a carriage return, even ones stay plain: one text
        // mixes both forms.
        if (i % 2) line = "  " + line + " \r";
    });
    const int last = kGpsTableLines - 1;
    const std::string noFinalLineFeed =
        Table(last) + std::to_string(last) + " " + std::to_string(-last);
    for (const std::string& text :
         {Table(kGpsTableLines), crlf, noFinalLineFeed, Table(kGpsTableLines + 5)}) {
        // No line of the table gives 7, so the values checked below must come from this round's
        // load and not from the text before it.
        g_gpsOffsetTableLon[0][1] = g_gpsOffsetTableLat[449][659] = 7;
        ASSERT_TRUE(LoadGpsTable(Write("table_full.txt", text)));
        EXPECT_TRUE(g_gpsOffsetTableLoaded);
        EXPECT_DOUBLE_EQ(g_gpsOffsetTableLon[0][1], 0.00001);
        EXPECT_DOUBLE_EQ(g_gpsOffsetTableLon[1][0], 660 * 0.00001);  // entry i: row i div 660
        // Row 449, column 659 is entry 449 * 660 + 659 = 296999, the last one. In the text with
        // five lines more, it still holds its own line's value.
        EXPECT_DOUBLE_EQ(g_gpsOffsetTableLat[449][659], -(kGpsTableLines - 1) * 0.00001);
    }
}

// A missing, short or garbled table leaves the correction off and the grids as they were.
TEST(GpsTable, ADamagedTableLeavesTheCorrectionOff) {
    const int last = kGpsTableLines - 1;
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one line short", Table(kGpsTableLines - 1)},
        {"a letter in a number", Table(kGpsTableLines,
                                       [](int i, std::string& l) {
                                           // The second number starts with a digit, so a parser
                                           // that stops at the first odd character would take it
                                           // as 3.
                                           if (i == 1000) l = "12 3x";
                                       })},
        {"one number", Table(kGpsTableLines,
                             [](int i, std::string& l) {
                                 if (i == 5) l = "12";
                             })},
        {"a number beyond an int", Table(kGpsTableLines,
                                         [](int i, std::string& l) {
                                             // The fault comes after 296999 good lines, and
                                             // 99999999999 is far above the 2147483647 a 32-bit
                                             // int can hold.
                                             if (i == last) l = "1 99999999999";
                                         })},
        {"an empty line", Table(kGpsTableLines,
                                [](int i, std::string& l) {
                                    if (i == 200) l = "";
                                })},
    };
    // A good load first turns the flag on and fills the grids, so the first failing load has
    // something to switch off and known values to leave alone.
    ASSERT_TRUE(LoadGpsTable(Write("table_ok.txt", Table(kGpsTableLines))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadGpsTable(Write("table_bad.txt", c.text)));
        EXPECT_FALSE(g_gpsOffsetTableLoaded);
        EXPECT_DOUBLE_EQ(g_gpsOffsetTableLon[1][0], 660 * 0.00001);
    }
    EXPECT_FALSE(LoadGpsTable(fixtures::TestFilePath("no_such_table.txt")));
    EXPECT_FALSE(g_gpsOffsetTableLoaded);
}

}  // namespace
