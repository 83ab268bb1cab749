/*
 * Exercises the recorder's log code from both ends: reading and searching log records, and turning
 * type codes and channel keys into text. The fixture joins built records into one log.bin in a
 * temporary folder, and load_logs fills the global block behind logs, which search_logs then reads
 * until free_logs drops it. The text tests need no file. They share the global shown language, so
 * each sets it first and then checks that lookups given their own language leave it alone.
 */
#include "media/disk/recorder_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>
#include <thread>

#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using fixtures::MakeLogRecord;
using Records = std::vector<std::vector<std::uint8_t>>;

class RecorderLog : public ::testing::Test {
  protected:
    // The loaded block is global, so it has to go after each test, or the next one would start
    // with this one's records.
    void TearDown() override { free_logs(); }

    // Bytes are taken off the joined tail, so a cut of 5 leaves the last record incomplete. The
    // ASSERT_EQ ends only this helper on failure, and the calling test carries on.
    void Load(const Records& records, size_t cut = 0) {
        std::vector<std::uint8_t> bytes;
        for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
        bytes.resize(bytes.size() - cut);
        fixtures::WriteFileBytes(dir_.File("log.bin"), bytes);
        ASSERT_EQ(load_logs(dir_.File("log.bin").c_str()), 0);
    }

    std::vector<DWORD> Search(BYTE mode, BYTE type, DWORD from, DWORD to) {
        LogQuery q{mode, type, from, to};
        auto result = std::make_unique<LogSearchResult>();
        // The result must start at zero, because search_logs can hand back the count it finds
        // there, as MissingFileAndMissingBlock shows.
        std::memset(result.get(), 0, sizeof(LogSearchResult));
        int n = search_logs(&q, result.get()) & 0xFFFF;
        std::vector<DWORD> times;
        // The unary plus makes a temporary copy of the value, so push_back does not bind a
        // reference to the record's own field.
        for (int i = 0; i < n; ++i) times.push_back(+result->records[i].time);
        return times;
    }

    fixtures::TempFolder dir_;
};

// With 600 alarms in 512 slots, the last 88 overwrite the first 88. The write index stops at 88
// and the oldest time left is 1000 + 88 = 1088. The 0x10 record goes to the normal ring and takes
// no alarm slot.
TEST_F(RecorderLog, RingKeepsTheLast512AndIsPutInTimeOrder) {
    Records records;
    for (DWORD t = 0; t < 600; ++t) records.push_back(MakeLogRecord(0x01, 1000 + t, "alarm"));
    records.push_back(MakeLogRecord(0x10, 5, "startup"));
    Load(records);
    ASSERT_NE(logs, nullptr);
    EXPECT_EQ(logs->length_alarm, 512);
    EXPECT_EQ(logs->index_alarm, 600 - 512);
    EXPECT_EQ(logs->saved_alarm, logs->index_alarm);
    EXPECT_EQ(logs->length_normal, 1);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(+logs->alarm[i].time, 1000u + 88 + i) << i;
}

// Of four records two survive: type 0xFF marks an empty slot, and the last record lacks 5 bytes. A
// text of 32 characters keeps 31, since the final byte is the terminator.
TEST_F(RecorderLog, EmptySlotsTruncatedTailAndLongTexts) {
    auto full = MakeLogRecord(0x12, 30, std::string(32, 'X'));
    Load({MakeLogRecord(0x11, 10, "a"), MakeLogRecord(0xFF, 20, "empty"), full,
          MakeLogRecord(0x13, 40, "cut")},
         5);
    EXPECT_EQ(logs->length_normal, 2);
    EXPECT_EQ(std::string(logs->normal[1].text), std::string(31, 'X'));
    EXPECT_EQ(Search(2, 0, 0, 100), (std::vector<DWORD>{30, 10}));
}

TEST_F(RecorderLog, FiltersByTypeAndTime) {
    Load({MakeLogRecord(0x00, 100, "in"), MakeLogRecord(0x03, 200, "md"),
          MakeLogRecord(0x10, 150, "on"), MakeLogRecord(0x22, 250, "remote"),
          MakeLogRecord(0x50, 300, "3g"), MakeLogRecord(0x5F, 350, "3g"),
          MakeLogRecord(0x31, 400, "loss"), MakeLogRecord(0xF0, 120, "odd")});
    // Mode 0 filters by type and time, mode 1 by type alone, and modes 2 and 7 by time alone.
    // Types match on the high nibble, so 0x2A finds 0x22, while 0x40 to 0x4F stand for any type.
    struct Case {
        const char* what;
        BYTE mode, type;
        DWORD from, to;
        std::vector<DWORD> times;
    } cases[] = {
        {"any type in range, bounds included", 0, 0x40, 150, 350, {350, 300, 250, 200, 150}},
        {"any type of 0x4F", 0, 0x4F, 0, 1000, {400, 350, 300, 250, 200, 150, 120, 100}},
        {"3G operations", 0, 0x50, 0, 1000, {350, 300}},
        {"alarms in range", 0, 0x07, 0, 150, {100}},
        {"type only", 1, 0x2A, 0, 0, {250}},
        {"type 0xF0 by its high nibble", 1, 0xF5, 0, 0, {120}},
        {"time only", 7, 0x00, 200, 300, {300, 250, 200}},
        {"one hit", 0, 0x30, 0, 1000, {400}},
        {"nothing", 0, 0x60, 0, 1000, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Search(c.mode, c.type, c.from, c.to), c.times) << c.what;
}

// The file holds n1 before a1, yet a1 comes out first of the two at time 50, so the sort has to
// keep equal times in the order they were found.
TEST_F(RecorderLog, NewestFirstWithEqualTimesInFoundOrder) {
    Load({MakeLogRecord(0x10, 50, "n1"), MakeLogRecord(0x01, 50, "a1"),
          MakeLogRecord(0x11, 70, "n2")});
    LogQuery q{2, 0, 0, 100};
    auto result = std::make_unique<LogSearchResult>();
    std::memset(result.get(), 0, sizeof(LogSearchResult));
    ASSERT_EQ(search_logs(&q, result.get()), 3);
    EXPECT_STREQ(result->records[0].text, "n2");
    EXPECT_STREQ(result->records[1].text, "a1");  // the alarm ring is searched first
    EXPECT_STREQ(result->records[2].text, "n1");
}

TEST_F(RecorderLog, MissingFileAndMissingBlock) {
    EXPECT_EQ(load_logs(dir_.File("log.bin").c_str()), -1);
    EXPECT_TRUE(Search(2, 0, 0, 0xFFFFFFFF).empty());
    free_logs();
    LogQuery q{2, 0, 0, 100};
    auto result = std::make_unique<LogSearchResult>();
    // With no block loaded, search_logs returns this count untouched, which is why the value is
    // something other than zero.
    result->count = 7;
    EXPECT_EQ(search_logs(&q, result.get()), 7);
    LogRecord r{0x10, 1, "x"};
    EXPECT_EQ(insert_log_item(&r), -1);
    EXPECT_EQ(sort_logs_ascending(&r, 1), -1);
    EXPECT_EQ(sort_logs_descending(nullptr, 5), -1);
}

TEST(RecorderLogTexts, TypeTextsPerLanguage) {
    // Codes without an entry, such as 1/10 or 4/0, give the "unknown" text of the requested
    // language, and language 4 gives the English texts.
    struct Case {
        int main, sub, language;
        const wchar_t* text;
    } cases[] = {
        {0, 2, 1, L"MTD. Begin"},    {0, 2, 0, L"移动侦测开始"},    {0, 2, 3, L"位移偵測開始"},
        {1, 13, 1, L"No Harddisk"},  {1, 10, 1, L"Unknown second"}, {2, 2, 4, L"Start Video"},
        {3, 6, 1, L"SD card error"}, {4, 0, 1, L"Unknown second"},  {5, 5, 0, L"下线"},
        {5, 6, 3, L"不明的次類型"},  {3, 0, 2, L"Потеря видео"},
    };
    set_log_language(2);  // the shown language: Russian
    for (const auto& c : cases) {
        wchar_t buffer[256] = L"untouched";
        get_log_type_texts(c.main, c.sub, buffer, 256, c.language);
        EXPECT_STREQ(buffer, c.text) << c.main << "/" << c.sub << " in " << c.language;
    }
    // Room for five characters means four of text plus the terminator, so the longer text is cut
    // to "Inpu".
    wchar_t small[5] = L"----";
    get_log_type_texts(0, 0, small, 5, 1);
    EXPECT_STREQ(small, L"Inpu");
    // The texts asked for in other languages leave the shown one as it was.
    EXPECT_EQ(g_logLanguage.load(), 3);
    EXPECT_STREQ(get_log_text(5), L"Начало детекции движения");
    EXPECT_EQ(get_log_text(7), nullptr);
}

TEST(RecorderLogTexts, ChannelNamesPerLanguage) {
    // A key without an entry comes back unchanged, and the match is exact: "Channel10" is
    // translated but "Channel1" is not, and "netset" differs from "NetSet".
    struct Case {
        const wchar_t* key;
        int language;
        const wchar_t* text;
    } cases[] = {
        {L"Channel10", 0, L"通道1"}, {L"Channel1", 0, L"Channel1"},   {L"Channel1", 1, L"Channel1"},
        {L"ChannelAll", 1, L"All"},  {L"Alarm0", 3, L"警報0"},        {L"Alarm4", 3, L"Alarm4"},
        {L"NOHDD", 3, L"无硬盘"},    {L"formatyes", 4, L"Formatted"}, {L"NetSet", 2, L"Сеть"},
        {L"netset", 1, L"netset"},   {L"Timing", 0, L"定时"},
    };
    set_log_language(1);
    for (const auto& c : cases)
        EXPECT_EQ(translate_channel_name(c.key, c.language), c.text) << c.language;
    EXPECT_EQ(g_logLanguage.load(), 1);
}

// A log search worker builds its texts in the language it was started with, also while the UI
// thread switches the shown language under it, and leaves the shown language to the UI.
TEST(RecorderLogTexts, WorkerTextsFollowTheLanguageTheyStartedWith) {
    const int workerLanguage = 0;  // started in Simplified Chinese
    auto workerTexts = [workerLanguage](int rounds) {
        int wrong = 0;
        for (int i = 0; i < rounds; ++i) {
            wchar_t buffer[256] = {};
            get_log_type_texts(0, 2, buffer, 256, workerLanguage);
            if (std::wcscmp(buffer, L"移动侦测开始") != 0) ++wrong;
            if (translate_channel_name(L"Timing", workerLanguage) != L"定时") ++wrong;
        }
        return wrong;
    };
    set_log_language(4);  // Spanish shows the English log texts
    int wrongTexts = 0;
    std::thread([&] { wrongTexts = workerTexts(1); }).join();
    EXPECT_EQ(wrongTexts, 0);
    EXPECT_EQ(g_logLanguage.load(), 1);
    EXPECT_STREQ(get_log_text(5), L"MTD. Begin");

    // Only this flag is shared while both threads run. wrongTexts is a plain int, and join makes
    // the worker's write visible before it is read.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        wrongTexts = workerTexts(2000);
        done = true;
    });
    // Neither language set here is the worker's Chinese, so a text taken from the shown language
    // would count as wrong.
    for (int flip = 0; !done; ++flip) set_log_language(flip % 2 ? 2 : 1);  // Russian, English
    worker.join();
    EXPECT_EQ(wrongTexts, 0);
}

}  // namespace
