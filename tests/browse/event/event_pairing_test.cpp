/*
 * Checks how the records of an event file become listed events, first on records in memory and
 * then through files on disk. A record carries a time and a word of bits, and PairEvents joins the
 * begin bit of a type to the end bit that follows it. The rows come out with the newest begin
 * first, with start and end records running parallel to them. The file tests write whole or
 * damaged event files and compare what SearchEventFile returns with the times that were written.
 */
#include "browse/event/event_pairing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "tests/fixtures/recorder_disk_builder.h"

namespace {

constexpr DWORD kTen = 1462096800;  // 2016-05-01 10:00:00

// Type k owns two neighbouring bits, so type 0 begins with bit 2 and ends with bit 3, and type 1
// uses bits 4 and 5. k may be 14 at most, which takes bits 30 and 31; 15 would shift a 32-bit
// value by 32, which is undefined.
DWORD Begin(int k) {
    return 1u << (2 * k + 2);
}
DWORD End(int k) {
    return 1u << (2 * k + 3);
}

struct Row {
    DWORD begin, end;
    int type;
};

// Slots 0 and 3 share a name so that a filter by name has two types to match, and slot 15 is named
// although the 32 bits have no room for it.
std::vector<QString> Names() {
    std::vector<QString> names(16);
    names[0] = "door";
    names[1] = "speed";
    names[3] = "door";
    names[15] = "panic";
    return names;
}

TEST(EventPairingTest, PairsBeginsWithTheirEnds) {
    struct Case {
        const char* what;
        std::vector<EventRecord> records;  // file order, time >= from
        // Limits the begins, not the ends: with to at kTen + 10, a begin at kTen still gets its
        // end at kTen + 400.
        DWORD to;
        const char* type;  // null: "All"
        std::vector<Row> rows;
    };
    // A begin followed by another begin of its type, or by nothing, lasts 60 seconds. With begins
    // at kTen and kTen + 120 and one end at kTen + 300, the later begin takes the end and the
    // earlier one closes at kTen + 60. Records of one second keep their file order: begin, end,
    // begin at kTen give a row of no length and a second one that runs to the end at kTen + 5.
    const Case cases[] = {
        {"end found",
         {{kTen, Begin(2), 0}, {kTen + 300, End(2), 0}},
         kTen + 3600,
         nullptr,
         {{kTen, kTen + 300, 2}}},
        {"second begin first",
         {{kTen, Begin(2), 0}, {kTen + 120, Begin(2), 0}, {kTen + 300, End(2), 0}},
         kTen + 3600,
         nullptr,
         {{kTen + 120, kTen + 300, 2}, {kTen, kTen + 60, 2}}},
        {"end after the range",
         {{kTen + 400, End(1), 0}, {kTen, Begin(1), 0}},
         kTen + 10,
         nullptr,
         {{kTen, kTen + 400, 1}}},
        {"two begin bits",
         {{kTen, Begin(0) | Begin(3), 0}},
         kTen,
         nullptr,
         {{kTen, kTen + 60, 0}, {kTen, kTen + 60, 3}}},
        {"bits 0 and 1", {{kTen, 1, 0}, {kTen + 5, 3, 0}}, kTen + 10, nullptr, {}},
        {"one name", {{kTen, Begin(0) | Begin(1), 0}}, kTen, "speed", {{kTen, kTen + 60, 1}}},
        {"two types of one name",
         {{kTen, Begin(0) | Begin(1) | Begin(3), 0}},
         kTen,
         "door",
         {{kTen, kTen + 60, 0}, {kTen, kTen + 60, 3}}},
        {"the sixteenth name has no bits", {{kTen, 0xFFFFFFFCu, 0}}, kTen, "panic", {}},
        {"start equal to end",
         {{kTen, Begin(4), 0}, {kTen + 1, Begin(5), 0}, {kTen + 2, End(4) | End(5), 0}},
         kTen,
         nullptr,
         {{kTen, kTen + 2, 4}}},
        {"several in one second, out of file order",
         {{kTen + 9, End(0), 0},
          {kTen, Begin(0), 0},
          {kTen, End(0), 0},
          {kTen, Begin(0), 0},
          {kTen + 5, End(0), 0}},
         kTen + 1,
         nullptr,
         {{kTen, kTen + 5, 0}, {kTen, kTen, 0}}},
        {"each begin ended later",
         {{kTen + 30, End(6), 0},
          {kTen, Begin(6), 0},
          {kTen + 10, End(6) | Begin(6), 0},
          {kTen + 90, End(7), 0},
          {kTen + 20, Begin(7), 0}},
         kTen + 3600,
         nullptr,
         {{kTen + 20, kTen + 90, 7}, {kTen + 10, kTen + 30, 6}, {kTen, kTen + 10, 6}}},
    };
    const std::vector<QString> names = Names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString type = c.type ? QString::fromLatin1(c.type) : QString();
        EventSearch s = PairEvents(c.records, c.to, names, c.type ? &type : nullptr);
        // The sizes are asserted first because the loop below indexes all three vectors by the
        // expected row.
        ASSERT_EQ(s.events.size(), c.rows.size());
        ASSERT_EQ(s.starts.size(), c.rows.size());
        ASSERT_EQ(s.ends.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(s.events[i].index, int(i));
            EXPECT_EQ(s.events[i].begin, c.rows[i].begin) << i;
            EXPECT_EQ(s.events[i].end, c.rows[i].end) << i;
            EXPECT_EQ(s.events[i].type, c.rows[i].type) << i;
            EXPECT_EQ(DWORD(s.starts[i].time), c.rows[i].begin);
            EXPECT_EQ(DWORD(s.ends[i].time), c.rows[i].end);
        }
    }
}

// Folder a has event01.bin without event00.bin and is passed over; b has both in mixed case and
// wins over c by standing earlier in the list.
TEST(EventPairingTest, FindsTheFileInAnyCaseAndReadsItsNames) {
    fixtures::TempFolder a, b, c;
    fixtures::EventFileSpec spec;
    spec.names = {"door", std::string(32, 'N'), "\xc3\xc5"};  // 门 in code page 936
    spec.records = {{kTen - 10, Begin(0), 0}, {kTen, Begin(1), 0}, {kTen + 5, End(1), 0}};
    fixtures::WriteFileOrThrow(a.File("event01.bin"), fixtures::MakeEventFile(spec));
    fixtures::WriteFileOrThrow(b.File("EVENT00.BIN"), fixtures::MakeEventFile(spec));
    fixtures::WriteFileOrThrow(b.File("Event01.Bin"), fixtures::MakeEventFile(spec));
    fixtures::WriteEventFiles(c.path(), spec);
    const EventFileLocation found = FindEventFile({a.path(), b.path(), c.path()});
    EXPECT_EQ(found.path, b.File("Event01.Bin"));
    EXPECT_EQ(found.root, b.path());
    EXPECT_TRUE(FindEventFile({a.path()}).path.empty());

    std::vector<QString> names;
    EventSearch s = SearchEventFile(found.path, kTen, kTen + 60, 0, QString(), &names);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], "door");
    EXPECT_EQ(names[1], QString(32, 'N'));  // not run into the next name
    EXPECT_EQ(names[2], QString::fromUtf8("\xe9\x97\xa8"));
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].end, kTen + 5);
    // Starting ten seconds earlier brings the "door" begin into the range, so the name filter has
    // something to drop.
    s = SearchEventFile(found.path, kTen - 10, kTen + 60, 2, QString(32, 'N'), nullptr);
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].type, 1);
}

// Damaged files: a failed read, or rows whose every time comes from the file.
TEST(EventPairingTest, DamagedFilesGiveAFailureOrRowsOfTheFilesTimes) {
    fixtures::TempFolder folder;
    const std::string path = folder.File("event01.bin");
    fixtures::EventFileSpec base;
    for (int k = 0; k < 16; ++k) base.names.push_back(std::string(32, char('A' + k)));
    // A fixed seed gives the same records and the same damage on each run, so a failing file
    // number can be looked at again.
    std::mt19937 random(24);
    for (int i = 0; i < 200; ++i)
        base.records.push_back({DWORD(kTen + random() % 500), DWORD(random()), std::uint16_t(i)});
    std::vector<fixtures::EventFileSpec> specs;
    for (int i = 0; i < 4; ++i) specs.push_back(base);
    specs[0].damageChecksum = true;
    specs[1].countGiven = true, specs[1].count = 0xFFFFFFFFu;
    specs[2].countGiven = true, specs[2].count = 201;
    specs[3].cutTail = 3;
    std::vector<std::vector<std::uint8_t>> files;
    for (const auto& spec : specs) files.push_back(fixtures::MakeEventFile(spec));
    for (int i = 0; i < 60; ++i) {  // byte flips anywhere, the header kept valid or not
        std::vector<std::uint8_t> bytes = fixtures::MakeEventFile(base);
        for (int n = 0; n < 8; ++n) bytes[random() % bytes.size()] ^= std::uint8_t(random());
        if (i % 2) bytes.resize(random() % bytes.size());
        files.push_back(std::move(bytes));
    }
    files.push_back({});
    int failed = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(f);
        fixtures::WriteFileOrThrow(path, files[f]);
        std::set<DWORD> times;
        // Records start at byte 544 and take 10 bytes: time, bits and a 16-bit number. A tail
        // shorter than a record is not counted, so the file cut by 3 bytes has 199 whole records.
        const std::size_t count = files[f].size() > 544 ? (files[f].size() - 544) / 10 : 0;
        for (std::size_t i = 0; i < count; ++i) {
            DWORD t;
            // The times are read from the damaged bytes, since a flip may have changed one; memcpy
            // is used because a 10-byte step leaves them unaligned.
            std::memcpy(&t, &files[f][544 + 10 * i], 4);
            times.insert(t);
        }
        std::vector<QString> names;
        EventSearch s = SearchEventFile(path, kTen, kTen + 400, 3, QString(32, 'D'), &names);
        if (!s.ok) {
            ++failed;
            EXPECT_TRUE(s.events.empty());
            continue;
        }
        for (const QString& name : names) EXPECT_LE(name.size(), 32);
        for (const ListedEvent& e : s.events) {
            EXPECT_TRUE(times.count(e.begin));
            // An end not found in the file must be the 60 seconds given to a begin without one.
            EXPECT_TRUE(times.count(e.end) || e.end == e.begin + 60);
            EXPECT_GE(e.begin, kTen);
            EXPECT_LE(e.begin, kTen + 400);
        }
    }
    // Whether a flipped file still reads depends on where the flips fell, so the count has a lower
    // bound and no exact value.
    EXPECT_GE(failed, 4);
}

}  // namespace
