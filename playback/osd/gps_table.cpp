/*
 * Reads the whole file into memory, parses it line by line into temporary arrays and copies those
 * into the global grids at the end. Any failure returns before the copy, with the loaded flag
 * already cleared.
 */
#include "playback/osd/gps_table.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "media/stream/gps_offset.h"
#include "platform/program_dir.h"

static_assert(kGpsTableLines == kGpsGridRows * kGpsGridColumns, "one line per grid entry");

namespace {

constexpr double kUnit = 0.00001;
// A table far larger than its lines can be is no table.
constexpr long kMaxFileBytes = 64L * 1024 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// "%d %d" with blanks around: the whole line must be the two numbers.
bool ParseLine(const char* begin, const char* end, int* first, int* second) {
    const char* p = begin;
    while (p < end && IsBlank(*p)) ++p;
    auto r1 = std::from_chars(p, end, *first);
    // A blank must follow the first number, so "12" alone or "12,5" is refused. from_chars also
    // reports a number too large for int through ec.
    if (r1.ec != std::errc() || r1.ptr == end || !IsBlank(*r1.ptr)) return false;
    p = r1.ptr;
    while (p < end && IsBlank(*p)) ++p;
    auto r2 = std::from_chars(p, end, *second);
    if (r2.ec != std::errc()) return false;
    // Carriage return counts as a blank, so lines ending in CR LF pass.
    for (p = r2.ptr; p < end; ++p)
        if (!IsBlank(*p)) return false;
    return true;
}

bool ReadFile(const std::string& path, std::vector<char>* bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(size));
        // fread returns 0 for a zero-sized item, so an empty file is let through here;
        // LoadGpsTable then refuses it at its first line.
        ok = size == 0 || std::fread(bytes->data(), bytes->size(), 1, file) == 1;
    }
    std::fclose(file);
    return ok;
}

}  // namespace

std::string GpsTablePath() {
    return platform::ProgramDirUtf8() + "/table.txt";
}

bool LoadGpsTable(const std::string& pathUtf8) {
    g_gpsOffsetTableLoaded = false;
    std::vector<char> bytes;
    if (!ReadFile(pathUtf8, &bytes)) return false;
    std::vector<double> lon(kGpsTableLines), lat(kGpsTableLines);
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (int i = 0; i < kGpsTableLines; ++i) {
        // The last line may lack its newline, and whatever follows the last expected line is not
        // looked at.
        if (p >= end) return false;
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        int a = 0, b = 0;
        if (!ParseLine(p, lineEnd, &a, &b)) return false;
        // A line "610 -245" becomes longitude 0.0061 and latitude -0.00245.
        lon[i] = a * kUnit;
        lat[i] = b * kUnit;
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    for (int i = 0; i < kGpsTableLines; ++i) {
        // Lines fill the grid row by row: counting from 0, line kGpsGridColumns is the first entry
        // of row 1.
        g_gpsOffsetTableLon[i / kGpsGridColumns][i % kGpsGridColumns] = lon[i];
        g_gpsOffsetTableLat[i / kGpsGridColumns][i % kGpsGridColumns] = lat[i];
    }
    g_gpsOffsetTableLoaded = true;
    return true;
}
