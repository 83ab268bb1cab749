/*
 * Tests the readers of a recorder's event file against files made by a builder that can also
 * damage them. A reader checks the file, keeps the records whose time fits and hands back a result
 * to be released with free_event_result. That result is one shared object, so a later read
 * replaces what an earlier one returned. Null stands for a file that is missing or damaged, while
 * a sound file without records gives a count of 0.
 */
#include "media/disk/recorder_events.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using fixtures::EventFileSpec;

EventFileSpec SampleEvents() {
    EventFileSpec spec;
    spec.headerWord = 0x12345678;
    // The third name fills its 32-byte slot completely, leaving no room for a terminating zero.
    spec.names = {"Alarm in", "Motion", std::string(32, 'N'), "Door"};
    // Times 99 and 201 lie just outside the range 100 to 200 used below, and 0x80000000 would turn
    // negative in a signed comparison.
    spec.records = {{99, 1u << 2, 7},  {100, 1u << 3, 0}, {150, 1u << 4, 0},
                    {200, 1u << 5, 0}, {201, 1u << 2, 0}, {0x80000000u, 1u << 3, 0}};
    return spec;
}

// A null result gives an empty list, so a failed read shows up as a mismatch and not as a crash.
std::vector<DWORD> Times(const EventReadResult* r) {
    std::vector<DWORD> t;
    for (DWORD i = 0; r && i < r->count; ++i) t.push_back(+r->records[i].time);
    return t;
}

class RecorderEvents : public ::testing::Test {
  protected:
    std::string Write(const EventFileSpec& spec) {
        fixtures::WriteEventFiles(dir_.path(), spec);
        return dir_.File("event01.bin");
    }
    fixtures::TempFolder dir_;
};

TEST_F(RecorderEvents, RangeAndSinceReaders) {
    std::string path = Write(SampleEvents());
    BYTE names[kEventNamesSize] = {};
    EventReadResult* r = read_events_in_range(path.c_str(), names, sizeof(names), 100, 200);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->header_word, 0x12345678u);
    // Both ends of the range are included.
    EXPECT_EQ(Times(r), (std::vector<DWORD>{100, 150, 200}));
    EXPECT_EQ(event_type_name(names, sizeof(names), 0), "Alarm in");
    EXPECT_EQ(event_type_name(names, sizeof(names), 2), std::string(32, 'N'));
    EXPECT_EQ(event_type_name(names, sizeof(names), 3), "Door");
    // Name 2 starts at byte 64, so a 70-byte buffer holds 6 of its letters; the lookup must stop
    // there.
    EXPECT_EQ(event_type_name(names, 70, 2), std::string(6, 'N'));
    free_event_result(r);
    // Freeing releases the records but not the result object, which is why it can still be looked
    // at here.
    EXPECT_EQ(r->records, nullptr);

    r = read_events_since(path.c_str(), 100);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Times(r), (std::vector<DWORD>{100, 150, 200, 201, 0x80000000u}));
    free_event_result(r);
    // The start time itself is included, and the largest time is compared as unsigned.
    r = read_events_since(path.c_str(), 0x80000000u);
    EXPECT_EQ(Times(r), (std::vector<DWORD>{0x80000000u}));
    free_event_result(r);
}

TEST_F(RecorderEvents, SecondCallReplacesTheFirstResult) {
    std::string path = Write(SampleEvents());
    EventReadResult* first = read_events_in_range(path.c_str(), nullptr, 0, 0, 100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 2u);
    EventReadResult* second = read_events_in_range(path.c_str(), nullptr, 0, 150, 150);
    // Same address, new content: `first` no longer describes its own two records after this call.
    EXPECT_EQ(second, first);
    EXPECT_EQ(Times(second), (std::vector<DWORD>{150}));
    free_event_result(second);
}

TEST_F(RecorderEvents, DamagedFilesGiveNoResult) {
    struct Case {
        const char* what;
        void (*damage)(EventFileSpec&);
    } cases[] = {
        {"check sum off by one", [](EventFileSpec& s) { s.damageChecksum = true; }},
        {"ends inside its last record", [](EventFileSpec& s) { s.cutTail = 3; }},
        {"count one above the records", [](EventFileSpec& s) { s.countGiven = true, s.count = 7; }},
        {"huge count", [](EventFileSpec& s) { s.countGiven = true, s.count = 0xFFFFFFFFu; }},
        {"shorter than its header", [](EventFileSpec& s) { s.records.clear(), s.cutTail = 530; }},
    };
    // Each case starts from a fresh sound file, so one kind of damage is tested at a time.
    for (const auto& c : cases) {
        EventFileSpec spec = SampleEvents();
        c.damage(spec);
        std::string path = Write(spec);
        // The range covers all times, so null cannot be put down to records being filtered out.
        EXPECT_EQ(read_events_in_range(path.c_str(), nullptr, 0, 0, 0xFFFFFFFFu), nullptr)
            << c.what;
        EXPECT_EQ(read_events_since(path.c_str(), 0), nullptr) << c.what;
    }
    EXPECT_EQ(read_events_since(dir_.File("missing.bin").c_str(), 0), nullptr);
}

TEST_F(RecorderEvents, EmptyFileHasACountOfZero) {
    EventFileSpec spec;
    spec.names = {"only"};
    std::string path = Write(spec);
    EventReadResult* r = read_events_since(path.c_str(), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 0u);
    free_event_result(r);
}

TEST_F(RecorderEvents, HeaderCheckAndNames) {
    auto bytes = fixtures::MakeEventFile(SampleEvents());
    EXPECT_EQ(verify_event_header(bytes.data()), 1);
    // A single flipped bit has to be noticed. The check answers 0 for a wrong header and -1 for no
    // header at all.
    bytes[3] ^= 1;
    EXPECT_EQ(verify_event_header(bytes.data()), 0);
    EXPECT_EQ(verify_event_header(nullptr), -1);

    std::string path = Write(SampleEvents());
    BYTE names[kEventNamesSize];
    std::memset(names, 0xAB, sizeof(names));
    // 40 bytes cover the first 32-byte slot and 8 bytes of the second. The 0xAB filling reveals
    // any write beyond them.
    read_event_names(path.c_str(), names, 40);
    EXPECT_EQ(event_type_name(names, 40, 0), "Alarm in");
    EXPECT_EQ(names[40], 0xAB);  // nothing past the size it was given

    std::memset(names, 0xAB, sizeof(names));
    read_event_names(dir_.File("missing.bin").c_str(), names, sizeof(names));
    // A file that cannot be read leaves the caller's buffer as it was, without clearing it.
    EXPECT_EQ(names[0], 0xAB);
    auto shortFile = fixtures::MakeEventFile(SampleEvents());
    // The names start at byte 32, so 40 bytes of them remain. "Motion" takes bytes 32 to 37 of the
    // buffer, and the zeros at 38 and 39 end it before the old 0xAB filling.
    shortFile.resize(32 + 40);
    fixtures::WriteFileBytes(dir_.File("short.bin"), shortFile);
    read_event_names(dir_.File("short.bin").c_str(), names, sizeof(names));
    EXPECT_EQ(event_type_name(names, sizeof(names), 1), "Motion");
    EXPECT_EQ(names[40], 0xAB);
}

}  // namespace
