// The search page's work on the index search's results, without widgets: the records kept
// (inside the range, at most 4000), their newest-first order, the list rows and the
// recording entries made from them, and the column sort of the rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/disk/recorder_index.h"
#include "media/disk/recording_entry.h"

constexpr int kSearchResultSlots = 20000;  // the index search's buffer and limit
constexpr int kSearchListMax = 4000;       // rows the page lists

// A text held inline in a field of N characters and a terminating null; a longer text is cut
// to the field.
template <std::size_t N>
class FieldText {
  public:
    using value_type = wchar_t;

    FieldText() = default;
    FieldText(const std::wstring& text) { *this = text; }  // cut on the way in
    FieldText& operator=(const std::wstring& text) {
        size_ = static_cast<std::uint32_t>(std::min(text.size(), N));
        std::wmemcpy(text_, text.data(), size_);
        text_[size_] = 0;
        return *this;
    }
    void clear() { text_[size_ = 0] = 0; }
    void push_back(wchar_t c) {
        if (size_ == N) return;
        text_[size_++] = c;
        text_[size_] = 0;
    }
    std::size_t size() const { return size_; }
    const wchar_t* data() const { return text_; }
    std::wstring_view view() const { return {text_, size_}; }
    std::wstring str() const { return std::wstring(view()); }
    operator std::wstring() const { return str(); }  // read as a text

    friend bool operator==(const FieldText& a, std::wstring_view b) { return a.view() == b; }
    friend bool operator!=(const FieldText& a, std::wstring_view b) { return a.view() != b; }
    friend bool operator==(const FieldText& a, const std::wstring& b) { return a.view() == b; }
    friend bool operator==(const FieldText& a, const wchar_t* b) { return a.view() == b; }

  private:
    wchar_t text_[N + 1] = {};
    std::uint32_t size_ = 0;
};

// One row of the result list, its texts inline (a search fills 4000 without a heap text) but
// the bus number: a search cuts it to 12 characters, a folder's file name gives it whole.
struct RecordDisplayItem {
    std::uint32_t rowIndex = 0;
    FieldText<4> numberText;
    std::wstring busNumber;
    std::uint32_t sequence = 0;
    FieldText<2> channelText;
    FieldText<19> startText;
    FieldText<19> endText;
    FieldText<9> sizeText;
    FieldText<10> durationText;
    std::uint32_t lockState = 0;
    std::uint32_t channel = 0;  // 1-based
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t sizeKb = 0;
    std::uint32_t duration = 0;
};

struct TakenResults {
    std::vector<index_result> records;  // newest first
    bool overLimit = false;             // more than kSearchListMax inside the range
    std::vector<index_result> leftOut;  // the others inside the range, in the walk's order
};

// Walks the `filled` slots the search wrote (from the last to the first, so the oldest come
// first) and keeps the records wholly inside the query's range with a start or end and a
// valid byte, at most kSearchListMax of them; then orders them newest first by the recorder's
// exchange rule (equal starts exchanged on every pass). Those past the limit are left out.
TakenResults TakeSearchResults(const index_result* results, int filled, const index_query& query);

struct DiskSearch {
    int found = 0;  // the index search's result: a count, 0 for none, -1 over the limit
    TakenResults taken;
    std::vector<IndexRepairFailure> repairFailures;  // disks searched through copy B
};

// The index search of every disk root with the page's buffer and limit, then
// TakeSearchResults over the slots it filled. Writes the format byte into the query.
DiskSearch SearchRecorderDisks(const std::vector<std::string>& roots, index_query* query);

// The disk root of a listed recording's path: its folder ("." for a bare name).
std::string DiskRootOfPath(const std::string& path);

// A bus-number field as text: UTF-8 when it is well-formed UTF-8, else code page 936.
std::wstring BusNumberText(const index_result& result);

// "yyyy-MM-dd HH:mm:ss" of seconds since 1970, no time-zone shift.
std::wstring TimeText(std::uint32_t seconds);

struct SearchRows {
    std::vector<RecordDisplayItem> rows;
    std::vector<RecordingEntry> entries;      // one per row, row number = row's sequence
    std::vector<std::wstring> newBusNumbers;  // not yet in the known set, in order met
};

// Rows and entries of the taken records, newest first. `busFilter` empty takes every bus
// number; `roots` are the disks in the order the search was given them (a record's disk
// byte indexes it); `known` are the bus numbers already offered.
SearchRows BuildSearchRows(const std::vector<index_result>& records,
                           const std::vector<std::string>& roots, const std::wstring& busFilter,
                           bool lockSupported, const std::set<std::wstring>& known);

// True when both entries name one entry of one disk's index: the same recording file, place
// in it, start, end and channel.
bool SameIndexEntry(const RecordingEntry& a, const RecordingEntry& b);

// The lock bit that the index at `root` holds now for the entry's recording: 1 locked, 0 not,
// -1 when the index does not list it or carries no lock bits.
int IndexLockState(const std::string& root, const RecordingEntry& entry);

// The column sort: `column` 0..7 (row index, bus number, channel, start, end, size, duration,
// lock state), by the exchange rule of the recorder's passes (equal keys exchanged).
void SortDisplayRows(std::vector<RecordDisplayItem>& rows, int column, bool ascending);
