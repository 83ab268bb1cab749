#include "browse/search/search_results.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>

#include "media/core/str_convert.h"
#include "media/disk/recorder_index_sort.h"
#include "platform/disk_files.h"
#include "shell/lang_text.h"
#include "shell/time_helpers.h"

namespace {

std::wstring Cut(std::wstring text, std::size_t field) {
    if (text.size() > field) text.resize(field);
    return text;
}

std::wstring Format(const wchar_t* format, int a) {
    wchar_t text[32];
    std::swprintf(text, 32, format, a);
    return text;
}

std::string StartStamp(std::uint32_t seconds) {
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(seconds), &t);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return stamp;
}

// The recording file in a listed disk folder, whatever the case of its name.
std::string RecorderPath(const std::string& root, const platform::DiskFolder& folder,
                         unsigned fileNo) {
    char name[32];
    std::snprintf(name, sizeof(name), "zeb%05u.qbv", fileNo);
    std::string found = folder.Find(name);
    return found.empty() ? platform::JoinDiskPath(root, name) : found;
}

template <typename Order>
void Reorder(std::vector<RecordDisplayItem>& rows, const Order& order) {
    std::vector<RecordDisplayItem> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

}  // namespace

TakenResults TakeSearchResults(const index_result* results, int filled, const index_query& query) {
    TakenResults taken;
    filled = std::clamp(filled, 0, kSearchResultSlots);
    for (int i = filled - 1; i >= 0; --i) {
        const index_result& r = results[i];
        if ((r.start == 0 && r.end == 0) || r.valid == 0) continue;
        if (r.start < query.start || r.end > query.end) continue;
        if (static_cast<int>(taken.records.size()) == kSearchListMax) {
            taken.overLimit = true;
            break;
        }
        taken.records.push_back(r);
    }
    std::vector<DWORD> starts;
    starts.reserve(taken.records.size());
    for (const index_result& r : taken.records) starts.push_back(DWORD{r.start});
    std::vector<index_result> sorted;
    sorted.reserve(starts.size());
    for (std::size_t i : index_bubble_order(starts)) sorted.push_back(taken.records[i]);
    taken.records = std::move(sorted);
    return taken;
}

DiskSearch SearchRecorderDisks(const std::vector<std::string>& roots, index_query* query) {
    DiskSearch search;
    std::vector<index_result> results(kSearchResultSlots);
    search.found = index_search_all(roots.data(), static_cast<int>(roots.size()), query,
                                    results.data(), kSearchResultSlots);
    if (search.found != 0)
        search.taken = TakeSearchResults(
            results.data(), search.found < 0 ? kSearchResultSlots : search.found, *query);
    return search;
}

std::wstring BusNumberText(const index_result& result) {
    std::string bytes = index_bus_number(result);
    if (IsUtf8Text(bytes.data(), static_cast<std::int32_t>(bytes.size())))
        return Utf8ToWide(bytes.c_str());
    CStrConvert text;
    text.SetNarrow(bytes.c_str());
    return text.GetWide() ? text.GetWide() : L"";
}

std::wstring TimeText(std::uint32_t seconds) {
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(seconds), &t);
    wchar_t text[48];
    std::swprintf(text, 48, L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

SearchRows BuildSearchRows(const std::vector<index_result>& records,
                           const std::vector<std::string>& roots, const std::wstring& busFilter,
                           bool lockSupported, const std::set<std::wstring>& known) {
    SearchRows out;
    std::set<std::wstring> seen = known;
    // Each disk folder is listed once, each bus-number field converted once.
    std::vector<platform::DiskFolder> folders;
    for (const std::string& root : roots) folders.emplace_back(root);
    std::map<std::string, std::wstring> busTexts;
    for (const index_result& r : records) {
        const std::string busField(r.bus_number, sizeof r.bus_number);
        auto cached = busTexts.find(busField);
        if (cached == busTexts.end()) cached = busTexts.emplace(busField, BusNumberText(r)).first;
        const std::wstring& bus = cached->second;
        if (!busFilter.empty() && bus != busFilter) continue;
        if (seen.insert(bus).second) out.newBusNumbers.push_back(bus);

        const std::uint32_t n = static_cast<std::uint32_t>(out.rows.size());
        RecordDisplayItem row;
        row.rowIndex = n;
        row.numberText = Cut(Format(L"%d", int(n + 1)), 4);
        row.busNumber = Cut(bus, 12);
        row.sequence = n + 1;
        row.channel = r.channel;
        row.channelText = Cut(Format(L"%d", r.channel), 2);
        row.start = r.start;
        row.end = r.end;
        row.startText = Cut(TimeText(r.start), 19);
        row.endText = Cut(TimeText(r.end), 19);
        row.sizeKb = r.size >> 10;
        row.sizeText = Cut(Format(L"%d", int(row.sizeKb)), 9);
        row.duration = r.end - r.start;
        const std::int32_t d = static_cast<std::int32_t>(row.duration);
        wchar_t duration[48];
        std::swprintf(duration, 48, L"%02d:%02d:%02d", (d / 3600) % 24, (d / 60) % 60, d % 60);
        row.durationText = Cut(duration, 10);
        row.lockState = lockSupported ? (r.flags >> 7) & 1 : 0;
        out.rows.push_back(std::move(row));

        RecordingEntry entry;
        entry.rowNumber = static_cast<int>(n + 1);
        entry.path =
            r.disk < roots.size() ? RecorderPath(roots[r.disk], folders[r.disk], r.file_no) : "";
        entry.result = r;
        entry.startStamp = StartStamp(r.start);
        entry.sequence = static_cast<int>(n + 1);
        entry.channel = r.channel - 1;
        entry.busNumber = bus;
        out.entries.push_back(std::move(entry));
    }
    return out;
}

void SortDisplayRows(std::vector<RecordDisplayItem>& rows, int column, bool ascending) {
    // Ranks of the bus numbers stand in for their comparison.
    std::map<std::wstring, std::uint32_t> rank;
    if (column == 1) {
        for (const RecordDisplayItem& row : rows) rank[row.busNumber] = 0;
        std::uint32_t r = 0;
        for (auto& [text, value] : rank) value = r++;
    }
    std::vector<DWORD> keys;
    keys.reserve(rows.size());
    for (const RecordDisplayItem& row : rows) {
        std::int32_t key = 0;
        switch (column) {
            case 0:
                key = std::int32_t(row.rowIndex);
                break;
            case 1:
                key = std::int32_t(rank[row.busNumber]);
                break;
            case 2:
                key = std::int32_t(row.channel);
                break;
            case 3:
                key = std::int32_t(row.start);
                break;
            case 4:
                key = std::int32_t(row.end);
                break;
            case 5:
                key = std::int32_t(row.sizeKb);
                break;
            case 6:
                key = std::int32_t(row.duration);
                break;
            default:
                key = std::int32_t(row.lockState);
                break;
        }
        // Signed keys as unsigned ones in the same order; ascending is the reverse order.
        DWORD k = static_cast<DWORD>(key) ^ 0x80000000u;
        keys.push_back(ascending ? ~k : k);
    }
    Reorder(rows, index_bubble_order(keys));
}
