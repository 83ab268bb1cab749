// The GPS offset table: table.txt beside the program, one grid entry per line ("%d %d", the
// longitude and the latitude in units of 0.00001 degrees), into the two offset grids.
#pragma once

#include <string>

constexpr int kGpsTableLines = 450 * 660;

// table.txt in the program's folder.
std::string GpsTablePath();

// Clears the loaded flag, reads the file and fills both grids; the flag is set again only
// when every one of the 297000 lines parsed, so a missing, short or garbled file leaves the
// correction off (and the grids as they were).
bool LoadGpsTable(const std::string& pathUtf8 = GpsTablePath());
