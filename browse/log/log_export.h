// The log page's export: the header, a rule and one line per row, each cell filled with
// spaces to its column's width and followed by a tab, written as UTF-16LE with a byte-order
// mark. The file goes through the one output writer (output_files): it takes the target's
// place only when every byte was written and synced, so a failure leaves no partial file and
// keeps an earlier one; a replaced file keeps its mode.
#pragma once

#include <QString>
#include <array>
#include <vector>

#include "browse/log/log_rows.h"

// One line of four cells without its line end: each cell padded to 4, 20, 20 and 20
// characters (a longer one whole) and followed by a tab.
QString LogExportLine(const std::array<QString, 4>& cells);

// 0 when the whole file was written and put in place, else the system's error of the call
// that failed (EISDIR for a folder of that name).
int WriteLogExport(const QString& path, const std::array<QString, 4>& header,
                   const std::vector<LogRow>& rows);

// The reason of a system error in the program's language.
QString LogExportReason(int systemError);
