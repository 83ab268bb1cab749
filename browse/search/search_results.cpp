/*
 * Turns the raw slots of the index search into what the result list shows and what playback opens.
 * SearchRecorderDisks runs the search over the disk roots and hands the filled slots to
 * TakeSearchResults, which filters, limits and orders them; BuildSearchRows then makes a display
 * row and a recording entry from each record that passes the bus filter. A record's disk byte
 * indexes the roots, so both steps need the same roots in the same order. SortDisplayRows later
 * rearranges the rows alone, while IndexLockState asks one disk's index again about a single
 * recording.
 */
#include "browse/search/search_results.h"

#include <algorithm>
#include <map>
#include <memory>

#include "media/core/str_convert.h"
#include "media/disk/recorder_index_sort.h"
#include "platform/disk_files.h"
#include "shell/lang_text.h"
#include "shell/time_helpers.h"

namespace {

// What "%0<width>d" appends, without the cost of a formatted print (the rows make six
// numbers and two times each): the sign counts in the width, longer values are not cut.
template <typename Text>
void AppendNumber(Text& out, std::int64_t value, int width = 0) {
    // Digits are collected last one first and appended in reverse; a 64-bit magnitude has at most
    // 20 of them.
    typename Text::value_type digits[24];
    int n = 0;
    // Negating after the cast to unsigned keeps the smallest 64-bit value from overflowing.
    std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
    // The body runs once even for 0, which so gives one digit.
    do {
        digits[n++] = static_cast<typename Text::value_type>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) out.push_back('-');
    // With width 3, -5 has one digit and a sign, so one zero is added: "-05".
    for (int pad = width - n - (value < 0 ? 1 : 0); pad > 0; --pad) out.push_back('0');
    while (n > 0) out.push_back(digits[--n]);
}

template <typename Text>
void SetNumber(Text& text, std::int64_t value) {
    text.clear();
    AppendNumber(text, value);
}

// "yyyy-MM-dd HH:mm:ss", or with no separators "yyyyMMddHHmmss".
template <typename Text>
void SetStamp(Text& text, const SYSTEMTIME& t, bool separated) {
    text.clear();
    const WORD fields[6] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    // Each separator stands before the field of the same index; the 0 means none before the year.
    const char separators[6] = {0, '-', '-', ' ', ':', ':'};
    for (int i = 0; i < 6; ++i) {
        if (separated && separators[i]) text.push_back(separators[i]);
        AppendNumber(text, fields[i], i == 0 ? 4 : 2);
    }
}

SYSTEMTIME SystemTimeOf(std::uint32_t seconds) {
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(seconds), &t);
    return t;
}

// "%02d:%02d:%02d" of the hours (wrapped at 24), minutes and seconds of a signed duration.
template <typename Text>
void SetDuration(Text& text, std::int32_t d) {
    text.clear();
    // 90000 seconds are 25 hours, shown as "01:00:00"; only the text wraps, the row's duration
    // stays whole.
    AppendNumber(text, (d / 3600) % 24, 2);
    text.push_back(L':');
    AppendNumber(text, (d / 60) % 60, 2);
    text.push_back(L':');
    AppendNumber(text, d % 60, 2);
}

// The recording file in a listed disk folder, whatever the case of its name.
std::string RecorderPath(const std::string& root, const platform::DiskFolder& folder,
                         unsigned fileNo) {
    // File number 12 gives "zeb00012.qbv".
    std::string name = "zeb";
    AppendNumber(name, fileNo, 5);
    name += ".qbv";
    std::string found = folder.Find(name);
    // A file the folder does not list still gets the path it would have, so the row keeps a name
    // for it.
    return found.empty() ? platform::JoinDiskPath(root, name) : found;
}

// The order must name each row index exactly once: rows are moved out, so a repeated index would
// yield an emptied row and a missing one would lose its row.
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
    // Bounds the walk to the buffer whatever count the caller passes.
    filled = std::clamp(filled, 0, kSearchResultSlots);
    for (int i = filled - 1; i >= 0; --i) {
        const index_result& r = results[i];
        if ((r.start == 0 && r.end == 0) || r.valid == 0) continue;
        // Both bounds are inclusive; a recording that reaches over either end of the range is
        // dropped.
        if (r.start < query.start || r.end > query.end) continue;
        // The limit counts kept records only, so exactly 4000 leave overLimit false. The walk goes
        // on past it so that leftOut gets every further match.
        if (static_cast<int>(taken.records.size()) == kSearchListMax) {
            taken.overLimit = true;
            taken.leftOut.push_back(r);
            continue;
        }
        taken.records.push_back(r);
    }
    std::vector<DWORD> starts;
    starts.reserve(taken.records.size());
    // The start is copied into a DWORD because a reference cannot bind to a packed field.
    for (const index_result& r : taken.records) starts.push_back(DWORD{r.start});
    std::vector<index_result> sorted;
    sorted.reserve(starts.size());
    for (std::size_t i : index_bubble_order(starts)) sorted.push_back(taken.records[i]);
    taken.records = std::move(sorted);
    return taken;
}

std::string DiskRootOfPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

DiskSearch SearchRecorderDisks(const std::vector<std::string>& roots, index_query* query) {
    DiskSearch search;
    // Left unfilled: only the slots the search wrote are read (all of them over the limit).
    std::unique_ptr<index_result[]> results(new index_result[kSearchResultSlots]);
    search.found = index_search_all(roots.data(), static_cast<int>(roots.size()), query,
                                    results.get(), kSearchResultSlots, &search.repairFailures);
    // A negative count means the limit was passed and every slot was written, so all are walked;
    // with 0 no slot is read.
    if (search.found != 0)
        search.taken = TakeSearchResults(
            results.get(), search.found < 0 ? kSearchResultSlots : search.found, *query);
    return search;
}

// The path tells apart disks that hold files of the same number. Size and flags are not compared,
// so an entry still matches after its lock bit changes.
bool SameIndexEntry(const RecordingEntry& a, const RecordingEntry& b) {
    return a.path == b.path && a.result.start == b.result.start && a.result.end == b.result.end &&
           a.result.channel == b.result.channel && a.result.start_offset == b.result.start_offset &&
           a.result.file_no == b.result.file_no;
}

int IndexLockState(const std::string& root, const RecordingEntry& entry) {
    const index_result& wanted = entry.result;
    // Keeps the shift below within the 16-bit mask: channel 1 sets bit 0, channel 16 sets bit 15.
    if (wanted.channel < 1 || wanted.channel > 16) return -1;
    index_query query{};
    query.channel_mask = WORD(1u << (wanted.channel - 1));
    query.event_mask = 0x1F;  // any type
    query.start = wanted.start;
    query.end = wanted.end;
    query.lock_filter = 2;  // locked and unlocked
    std::vector<index_result> results(kSearchListMax);
    const int found =
        index_search_all(&root, 1, &query, results.data(), static_cast<int>(results.size()));
    // The format byte is filled in by the search, so it can only be tested after the call.
    if (found == 0 || query.format != 1) return -1;
    const int filled = found < 0 ? static_cast<int>(results.size()) : found;
    // The range can bring other recordings too, so the exact one is picked by its fields; the path
    // is not needed, as only one disk was searched.
    for (int n = 0; n < filled; ++n) {
        const index_result& r = results[std::size_t(n)];
        if (r.start == wanted.start && r.end == wanted.end && r.channel == wanted.channel &&
            r.file_no == wanted.file_no && r.start_offset == wanted.start_offset)
            return (r.flags & 0x80) != 0 ? 1 : 0;
    }
    return -1;
}

std::wstring BusNumberText(const index_result& result) {
    std::string bytes = index_bus_number(result);
    // UTF-8 is tried first because the code page conversion would also accept many such bytes and
    // give wrong characters.
    if (IsUtf8Text(bytes.data(), static_cast<std::int32_t>(bytes.size())))
        return Utf8ToWide(bytes.c_str());
    CStrConvert text;
    text.SetNarrow(bytes.c_str());
    return text.GetWide() ? text.GetWide() : L"";
}

std::wstring TimeText(std::uint32_t seconds) {
    std::wstring text;
    SetStamp(text, SystemTimeOf(seconds), true);
    return text;
}

SearchRows BuildSearchRows(const std::vector<index_result>& records,
                           const std::vector<std::string>& roots, const std::wstring& busFilter,
                           bool lockSupported, const std::set<std::wstring>& known) {
    SearchRows out;
    out.rows.reserve(records.size());
    out.entries.reserve(records.size());
    // Starts from the known numbers and grows with each new one, so newBusNumbers names a number
    // once.
    std::set<std::wstring> seen = known;
    // Each disk folder is listed once, each bus-number field converted once.
    std::vector<platform::DiskFolder> folders;
    for (const std::string& root : roots) folders.emplace_back(root);
    std::map<std::string, std::wstring> busTexts;
    for (const index_result& r : records) {
        // The whole fixed-size field is the key, including bytes after a terminating null.
        const std::string busField(r.bus_number, sizeof r.bus_number);
        auto cached = busTexts.find(busField);
        if (cached == busTexts.end()) cached = busTexts.emplace(busField, BusNumberText(r)).first;
        const std::wstring& bus = cached->second;
        // Filtering comes before the row number is taken, so the numbering has no gaps, and a bus
        // number filtered out is not reported as new.
        if (!busFilter.empty() && bus != busFilter) continue;
        if (seen.insert(bus).second) out.newBusNumbers.push_back(bus);

        const std::uint32_t n = static_cast<std::uint32_t>(out.rows.size());
        const SYSTEMTIME start = SystemTimeOf(r.start);
        RecordDisplayItem& row = out.rows.emplace_back();
        row.rowIndex = n;
        SetNumber(row.numberText, int(n + 1));
        // Only the displayed text is cut; the filter above and the entry below use the full
        // number.
        row.busNumber = bus.size() > 12 ? bus.substr(0, 12) : bus;
        row.sequence = n + 1;
        row.channel = r.channel;
        SetNumber(row.channelText, r.channel);
        row.start = r.start;
        row.end = r.end;
        SetStamp(row.startText, start, true);
        SetStamp(row.endText, SystemTimeOf(r.end), true);
        // Whole units of 1024, rounded down: 5000 becomes 4.
        row.sizeKb = r.size >> 10;
        SetNumber(row.sizeText, int(row.sizeKb));
        row.duration = r.end - r.start;
        SetDuration(row.durationText, static_cast<std::int32_t>(row.duration));
        row.lockState = lockSupported ? (r.flags >> 7) & 1 : 0;

        RecordingEntry& entry = out.entries.emplace_back();
        entry.rowNumber = static_cast<int>(n + 1);
        // A disk byte beyond the roots gives an empty path instead of an access outside both
        // lists.
        entry.path =
            r.disk < roots.size() ? RecorderPath(roots[r.disk], folders[r.disk], r.file_no) : "";
        entry.result = r;
        SetStamp(entry.startStamp, start, false);
        entry.sequence = static_cast<int>(n + 1);
        // Counted from 0 here, while the row's channel and entry.result.channel stay counted from
        // 1.
        entry.channel = r.channel - 1;
        entry.busNumber = bus;
    }
    return out;
}

void SortDisplayRows(std::vector<RecordDisplayItem>& rows, int column, bool ascending) {
    // Ranks of the bus numbers stand in for their comparison.
    std::map<std::wstring, std::uint32_t> rank;
    // The map iterates in text order, so numbering its keys gives equal texts one rank and later
    // texts a higher one.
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
        // Larger keys come first in the order. Keys 1 and 2 become 0x80000001 and 0x80000002, so 2
        // leads; inverted they are 0x7FFFFFFE and 0x7FFFFFFD, so 1 leads.
        keys.push_back(ascending ? ~k : k);
    }
    // The entries do not move with the rows; rowIndex still holds a row's position at building,
    // and sorting ascending by column 0 restores that order.
    Reorder(rows, index_bubble_order(keys));
}
