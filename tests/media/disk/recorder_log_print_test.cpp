// The log reader's diagnostic lines of each record, written in batches, are the lines printf
// gives, in their order, also for a record inserted on its own; a log longer than one read
// (4096 records), with empty slots at a read's edge and a cut last record, is taken in whole.
#include <gtest/gtest.h>

#include <cstdio>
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

TEST(RecorderLogPrint, EveryRecordsLinesAsPrintfWritesThem) {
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

}  // namespace
