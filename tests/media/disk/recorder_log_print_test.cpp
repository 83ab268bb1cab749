// The log reader's diagnostic lines of each record, asked for by their environment variable
// and written in batches, are the lines printf gives, in their order, also for a record
// inserted on its own; a log longer than one read (4096 records), with empty slots at a read's
// edge and a cut last record, is taken in whole. Not asked for, a read of many records writes
// a few lines only, and reads the same.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "media/disk/recorder_log.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

std::string InsertLines(const char* ring, int index, int saved, int length) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "insert_log_item logs->index_%s=%d logs->saved_%s=%d logs->length_%s=%d\n"
                  "the logno is 0\n",
                  ring, index, ring, saved, ring, length);
    return text;
}

// Sets the record lines' variable for one test and takes it away after.
class RecordLines {
  public:
    explicit RecordLines(const char* value) {
        if (value)
            setenv(kRecordLinesVariable, value, 1);
        else
            unsetenv(kRecordLinesVariable);
    }
    ~RecordLines() { unsetenv(kRecordLinesVariable); }
};

TEST(RecorderLogPrint, EveryRecordsLinesAsPrintfWritesThem) {
    RecordLines asked("1");
    fixtures::TempFolder dir;
    const std::string path = dir.File("log.bin");
    constexpr int kRecords = 9000;
    auto isEmpty = [](int i) { return i == 4095 || i == 4096 || i == 8191; };
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < kRecords; ++i)
        records.push_back(fixtures::MakeLogRecord(isEmpty(i)   ? 0xFF
                                                  : i % 3 == 0 ? 0x01
                                                               : 0x12,
                                                  100u + i, "x"));
    records.push_back(fixtures::MakeLogRecord(0x12, 1, "cut"));
    records.back().resize(20);
    fixtures::WriteLogFile(path, records);
    std::string expected = "the file name is " + path + "\n";
    int alarm = 0, normal = 0;
    for (int i = 0; i < kRecords; ++i) {
        if (isEmpty(i)) continue;
        if (i % 3 == 0) {
            ++alarm;
            expected += InsertLines("alarm", alarm % 512, 0, std::min(alarm, 512));
        } else {
            ++normal;
            expected += InsertLines("normal", normal % 512, 0, std::min(normal, 512));
        }
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(load_logs(path.c_str()), 0);
    const LogRecord newest = logs->normal[logs->length_normal - 1];
    LogRecord one{0x20, 5, "y"};
    insert_log_item(&one);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    free_logs();
    EXPECT_EQ(+newest.time, 100u + kRecords - 1);  // the last whole record, in time order
    ASSERT_EQ(printed.substr(0, expected.size()), expected);
    const std::string afterRead = "read_log_file index_alarm=" + std::to_string(alarm % 512);
    EXPECT_EQ(printed.compare(expected.size(), afterRead.size(), afterRead), 0);
    EXPECT_NE(printed.find(InsertLines("normal", normal % 512 + 1, normal % 512, 512)),
              std::string::npos);
}

TEST(RecorderLogPrint, ALongLogWritesAFewLinesUnlessItsRecordLinesAreAskedFor) {
    fixtures::TempFolder dir;
    const std::string path = dir.File("log.bin");
    constexpr int kRecords = 20000;
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < kRecords; ++i)
        records.push_back(fixtures::MakeLogRecord(i % 5 == 0 ? 0x01 : 0x12, 100u + i, "x"));
    fixtures::WriteLogFile(path, records);
    struct Read {
        std::string printed;
        LogRecord newestNormal, newestAlarm;
        int normal, alarm;
    };
    auto read = [&] {
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_logs(path.c_str()), 0);
        LogRecord one{0x20, 5, "y"};
        insert_log_item(&one);
        std::fflush(stdout);
        Read r{testing::internal::GetCapturedStdout(), logs->normal[logs->length_normal - 1],
               logs->alarm[logs->length_alarm - 1], logs->length_normal, logs->length_alarm};
        free_logs();
        return r;
    };
    struct Case {
        const char* value;  // of the variable, or none
        bool recordLines;
    };
    std::vector<Read> reads;
    for (const Case c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true},
                         Case{"yes", true}}) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        RecordLines set(c.value);
        reads.push_back(read());
        const std::string& printed = reads.back().printed;
        if (c.recordLines) {
            EXPECT_GT(printed.size(), kRecords * 80u);
            continue;
        }
        // The file's name, the two rings' counters: a few hundred bytes for 20,000 records.
        EXPECT_LT(printed.size(), 400u) << printed.substr(0, 400);
        EXPECT_EQ(printed.find("insert_log_item"), std::string::npos);
        EXPECT_EQ(printed.find("the logno is"), std::string::npos);
        EXPECT_NE(printed.find("the file name is " + path + "\n"), std::string::npos);
        EXPECT_NE(printed.find("read_log_file index_normal="), std::string::npos);
    }
    for (const Read& r : reads) {
        EXPECT_EQ(r.normal, 512);
        EXPECT_EQ(r.alarm, 512);
        EXPECT_EQ(+r.newestAlarm.time, 100u + kRecords - 5);
        EXPECT_EQ(std::memcmp(&r.newestNormal, &reads.front().newestNormal, sizeof(LogRecord)), 0);
    }
}

}  // namespace
