// The log page's rows without widgets: the search of one log.bin by type and time, and the
// four cell texts of each hit (number, time, type text, the record's own text).
#pragma once

#include <QString>
#include <array>
#include <string>
#include <vector>

#include "media/disk/recorder_log.h"

struct LogRow {
    int number = 0;  // 1, 2, ... in result order
    DWORD time = 0;
    std::array<QString, 4> cells;
};

// The type byte the search uses for a log-type combo index; 0x40 (every type) for any
// other index.
BYTE GetLogTypeFilter(int comboIndex);

// The rows of `count` hits, in their order, in the program's language.
std::vector<LogRow> BuildLogRows(const LogRecord* records, int count, int programLanguage);

struct LogSearch {
    bool opened = false;  // the file could be opened and read
    std::vector<LogRow> rows;
};

// Loads the log file (a path as the file system's bytes), searches it with the query and
// frees it again before the rows are built.
LogSearch SearchLogFile(const std::string& path, const LogQuery& query, int programLanguage);

// Sorts the rows by the values of a column: 0 the number, 1 the time, 2 and 3 the texts.
// Equal values keep their order.
void SortLogRows(std::vector<LogRow>* rows, int column, bool ascending);
