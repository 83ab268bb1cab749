/*
 * Checks what an empty recording entry holds, how the path of a recorder file is formed, and which
 * entries the time predicate picks from a list. The predicate has two modes: collecting, it
 * accepts entries that touch a time range and copies them to a vector; finding, it accepts a row
 * number or, with row -1, a start after a limit. One table drives both modes over the same four
 * entries.
 */
#include "media/disk/recording_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "tests/fixtures/recorder_disk_builder.h"

namespace {

RecordingEntry MakeEntry(int row, DWORD start, DWORD end) {
    RecordingEntry e;
    e.rowNumber = row;
    e.result.start = start;
    e.result.end = end;
    e.path = "disk/zeb00001.qbv";
    return e;
}

TEST(RecordingEntry, EmptyEntry) {
    RecordingEntry e;
    EXPECT_EQ(e.rowNumber, 0);
    EXPECT_EQ(e.channel, -1);
    EXPECT_TRUE(e.path.empty() && e.startStamp.empty() && e.busNumber.empty());
}

TEST(RecordingEntry, RecorderFilePathWhateverTheCase) {
    fixtures::TempFolder dir;
    fixtures::WriteFileBytes(dir.File("ZEB00012.QBV"), {1});
    // A file on the disk is returned with its own spelling. Where there is none, the name is built
    // in lower case with at least five digits: 7 becomes 00007, and 123456 keeps all six.
    EXPECT_EQ(RecorderFilePath(dir.path(), 12), dir.File("ZEB00012.QBV"));
    EXPECT_EQ(RecorderFilePath(dir.path(), 7), dir.File("zeb00007.qbv"));
    EXPECT_EQ(RecorderFilePath(dir.path(), 123456), dir.File("zeb123456.qbv"));
}

TEST(RecordCoversTime, FindAndCollectModes) {
    // Rows 1 and 2 meet at 200, so a range of just 200 shows that both ends of a recording count.
    // Row 4 has the top bit set and would sort before the others if times were compared as signed.
    const std::vector<RecordingEntry> list = {MakeEntry(1, 100, 200), MakeEntry(2, 200, 300),
                                              MakeEntry(3, 300, 400),
                                              MakeEntry(4, 0x80000000u, 0x80000100u)};
    // No start is greater than the largest DWORD, so with this limit only the row number can
    // match.
    const DWORD kAll = std::numeric_limits<DWORD>::max();
    struct Case {
        const char* what;
        DWORD from, to;
        bool collect;
        int row;
        DWORD limit;
        std::vector<int> rows;  // rows answered true, in order
    } cases[] = {
        {"collect from = to = 200", 200, 200, true, 0, 0, {1, 2}},
        {"collect [250, 350]", 250, 350, true, 0, 0, {2, 3}},
        {"collect with a top-bit start", 0x80000000u, kAll, true, 0, 0, {4}},
        {"collect nothing", 401, 500, true, 0, 0, {}},
        {"find row 3", 0, 0, false, 3, kAll, {3}},
        {"find a missing row", 0, 0, false, 9, kAll, {}},
        {"find the first start after 200", 0, 0, false, -1, 200, {3, 4}},
        {"a start after the limit (unsigned)", 0, 0, false, -1, 0x7FFFFFFFu, {4}},
    };
    for (const auto& c : cases) {
        std::vector<RecordingEntry> collected;
        RecordCoversTime pred(c.from, c.to, c.collect ? &collected : nullptr, c.row, c.limit,
                              c.collect ? RecordCoversTime::kCollect : RecordCoversTime::kFind);
        std::vector<int> rows;
        // The loop asks about every entry, so matches after the first one show too: for a limit of
        // 200 it gathers rows 3 and 4, while find_if below stops at row 3.
        for (const auto& e : list)
            if (pred(e)) rows.push_back(e.rowNumber);
        EXPECT_EQ(rows, c.rows) << c.what;
        if (c.collect) {
            ASSERT_EQ(collected.size(), c.rows.size()) << c.what;
            for (size_t i = 0; i < collected.size(); ++i) {
                EXPECT_EQ(collected[i].rowNumber, c.rows[i]);
                EXPECT_EQ(collected[i].path, "disk/zeb00001.qbv");
            }
        } else {
            auto first = std::find_if(list.begin(), list.end(), pred);
            // Rows are numbered from 1, so 0 can stand for no match on both sides.
            EXPECT_EQ(first == list.end() ? 0 : first->rowNumber, c.rows.empty() ? 0 : c.rows[0])
                << c.what;
        }
    }
    // With a target vector held, find mode does not answer by row number.
    std::vector<RecordingEntry> held;
    EXPECT_FALSE(RecordCoversTime(0, 0, &held, 3, kAll, RecordCoversTime::kFind)(list[2]));
}

}  // namespace
