/*
 * Checks that CDebugLog appends each message as one time-stamped line to log.txt in the program's
 * directory. The test writes through the log, then reads the file back with LinesWith, once while
 * the log is open and once after it is closed.
 */
#include "media/core/debug_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/program_dir.h"

namespace {

// Keeps the file's order; a file that cannot be opened gives an empty list.
std::vector<std::string> LinesWith(const std::string& path, const std::string& marker) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find(marker) != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(DebugLog, AppendsTimeStampedLinesBesideTheProgram) {
    EXPECT_EQ(CDebugLog::GetModuleDir(), platform::ProgramDirUtf8());
    // The log is appended to, so the process id keeps lines of earlier runs out of the count.
    std::string marker = "debug-log-test-" + std::to_string(getpid());
    {
        CDebugLog log;
        ASSERT_TRUE(log.IsOpen());
        log.Write((marker + " first").c_str());
        log.Write(nullptr);  // ignored
        log.Write((marker + " second").c_str());
        // Each line is on disk at once, before the log closes.
        EXPECT_EQ(LinesWith(CDebugLog::GetModuleDir() + "/log.txt", marker).size(), 2u);
        log.Close();
        log.Write((marker + " after close").c_str());
    }
    auto lines = LinesWith(CDebugLog::GetModuleDir() + "/log.txt", marker);
    ASSERT_EQ(lines.size(), 2u);
    const char* words[] = {" first ", " second "};
    for (size_t i = 0; i < 2; ++i) {
        std::string head = marker + words[i];
        ASSERT_EQ(lines[i].compare(0, head.size(), head), 0) << lines[i];
        std::string stamp = lines[i].substr(head.size());
        int y, mo, d, h, mi, s, used = 0;
        // %n stores the characters consumed and is not counted among the 6 results; "YYYY-MM-DD
        // hh:mm:ss" takes 19.
        ASSERT_EQ(std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s,
                              &used),
                  6)
            << lines[i];
        EXPECT_EQ(stamp.size(), 19u);
        EXPECT_EQ(used, 19);
    }
}

}  // namespace
