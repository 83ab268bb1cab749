/*
 * Searches a log file and turns the hits into rows of text that can be sorted. SearchLogFile loads
 * the file, searches it and frees it, then hands the hits to BuildLogRows, which gets the cell
 * texts from TimeText, TypeText and OptionText. Each row keeps its number and raw time beside the
 * texts, so SortLogRows can compare these two as numbers.
 */
#include "browse/log/log_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "media/core/str_convert.h"
#include "shell/time_helpers.h"

namespace {

constexpr BYTE kTypeBytes[] = {0x40, 0x00, 0x30, 0x10, 0x20, 0x50};
constexpr int kTypeTextChars = 256;
constexpr qsizetype kOptionMaxChars = 255;

bool IsLineEnd(QChar c) {
    return c == u'\r' || c == u'\n';
}

void TrimTrailing(QString* text, bool (*drop)(QChar)) {
    qsizetype n = text->size();
    while (n > 0 && drop(text->at(n - 1))) --n;
    text->truncate(n);
}

void TrimLeading(QString* text, bool (*drop)(QChar)) {
    qsizetype n = 0;
    while (n < text->size() && drop(text->at(n))) ++n;
    text->remove(0, n);
}

bool IsSpace(QChar c) {
    return c == u' ';
}

QString TimeText(DWORD seconds) {
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(seconds), &t);
    char text[48];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d ", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return QString::fromLatin1(text);
}

// The high and the low four bits go to the lookup separately: 0x35 is passed as 3 and 5.
QString TypeText(BYTE type, int language) {
    wchar_t buffer[kTypeTextChars] = {};
    get_log_type_texts(type >> 4, type & 0x0F, buffer, kTypeTextChars, language);
    QString text = QString::fromWCharArray(buffer);
    // One pass for spaces, then one for line ends: a text followed by CR LF and a space loses all
    // three, but one followed by a space and then CR LF keeps the space.
    TrimTrailing(&text, IsSpace);
    TrimTrailing(&text, IsLineEnd);
    return text;
}

QString OptionText(const LogRecord& record, int language) {
    // The extra zero byte ends the string even when the record's text fills its whole field.
    char narrow[sizeof(record.text) + 1] = {};
    std::memcpy(narrow, record.text, sizeof(record.text));
    CStrConvert convert;
    convert.SetNarrow(narrow);
    std::wstring wide = convert.GetWide() ? convert.GetWide() : L"";
    // The cut comes before the translation, so it does not bound the length of the translated
    // text.
    if (wide.size() > std::size_t(kOptionMaxChars)) wide.resize(std::size_t(kOptionMaxChars));
    QString text = QString::fromStdWString(translate_channel_name(wide, language));
    TrimLeading(&text, IsSpace);
    TrimLeading(&text, IsLineEnd);
    TrimTrailing(&text, IsSpace);
    TrimTrailing(&text, IsLineEnd);
    return text;
}

}  // namespace

BYTE GetLogTypeFilter(int comboIndex) {
    if (comboIndex < 0 || comboIndex >= int(std::size(kTypeBytes))) return 0x40;
    return kTypeBytes[comboIndex];
}

std::vector<LogRow> BuildLogRows(const LogRecord* records, int count, int programLanguage) {
    std::vector<LogRow> rows;
    rows.reserve(std::size_t(std::max(count, 0)));
    for (int h = 0; h < count; ++h) {
        const LogRecord& r = records[h];
        LogRow row;
        row.number = h + 1;
        row.time = r.time;
        row.cells = {QString::number(h + 1), TimeText(r.time), TypeText(r.type, programLanguage),
                     OptionText(r, programLanguage)};
        rows.push_back(std::move(row));
    }
    return rows;
}

LogSearch SearchLogFile(const std::string& path, const LogQuery& query, int programLanguage) {
    LogSearch search;
    const bool opened = load_logs(path.c_str()) == 0;
    auto result = std::make_unique<LogSearchResult>();  // zeroed: room for both rings
    // Only the low 16 bits are taken as the number of hits, which is capped at kLogResultCapacity
    // before the records are read.
    const int n = search_logs(&query, result.get()) & 0xFFFF;
    // The hits lie in result, not in the loaded log, so the rows can still be built after this.
    free_logs();
    search.opened = opened;
    if (opened)
        search.rows =
            BuildLogRows(result->records, std::min(n, kLogResultCapacity), programLanguage);
    return search;
}

void SortLogRows(std::vector<LogRow>* rows, int column, bool ascending) {
    auto less = [column](const LogRow& a, const LogRow& b) {
        switch (column) {
            case 0:
                return a.number < b.number;
            case 1:
                return a.time < b.time;
            case 2:
            case 3:
                return a.cells[std::size_t(column)] < b.cells[std::size_t(column)];
            default:
                return false;
        }
    };
    // Descending swaps the arguments instead of negating less: equal rows then compare false both
    // ways, as stable_sort needs, and keep their order.
    if (ascending)
        std::stable_sort(rows->begin(), rows->end(), less);
    else
        std::stable_sort(rows->begin(), rows->end(),
                         [&less](const LogRow& a, const LogRow& b) { return less(b, a); });
}
