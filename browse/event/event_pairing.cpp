/*
 * Finds the event file among the drive roots, reads its type names and records, and turns begin
 * and end bits into listed events. SearchEventFile reads the names first, since a type filter is
 * matched by name, then the records, which PairEvents sorts, cuts at the range's end and pairs.
 * For type k the begin bit is 2k + 2 and the end bit 2k + 3, so type 0 uses bits 2 and 3 and type
 * 14 bits 30 and 31. The three result lists grow together, one element per event.
 */
#include "browse/event/event_pairing.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "media/core/str_convert.h"

std::vector<EventRecord> g_eventStartRecords;
std::vector<EventRecord> g_eventEndRecords;

namespace {

constexpr DWORD kUnendedSeconds = 60;
constexpr int kPairedTypes = 15;  // name 15 has no bits

// The name of the root's entry that equals `name` in any case; empty when there is none.
std::string FindName(const std::string& root, const char* name) {
    std::string found;
    if (DIR* dir = opendir(root.c_str())) {
        while (const dirent* item = readdir(dir))
            if (strcasecmp(item->d_name, name) == 0) {
                // Copied before closedir, after which the entry is no longer valid.
                found = item->d_name;
                break;
            }
        closedir(dir);
    }
    return found;
}

}  // namespace

EventFileLocation FindEventFile(const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        if (FindName(root, "event00.bin").empty()) continue;
        const std::string name = FindName(root, "event01.bin");
        if (name.empty()) continue;
        // The name is used as the disk spells it, which a case-sensitive file system needs; a root
        // that already ends in a slash gets no second one.
        return {root + (root.empty() || root.back() != '/' ? "/" : "") + name, root};
    }
    return {};
}

std::vector<QString> EventTypeNames(const BYTE* names, std::size_t size) {
    std::vector<QString> out;
    CStrConvert convert;
    for (int k = 0; k < kEventTypeCount; ++k) {
        const std::string name = event_type_name(names, size, k);
        convert.SetNarrow(name.c_str());
        // A name that does not convert stays as an empty entry, so that position k remains type k.
        out.push_back(convert.GetWide() ? QString::fromWCharArray(convert.GetWide()) : QString());
    }
    return out;
}

EventSearch PairEvents(std::vector<EventRecord> followUp, DWORD to,
                       const std::vector<QString>& names, const QString* typeName) {
    EventSearch out;
    out.ok = true;
    const auto earlier = [](const EventRecord& a, const EventRecord& b) { return a.time < b.time; };
    // A recorder writes its events in time order: most files need no sort.
    if (!std::is_sorted(followUp.begin(), followUp.end(), earlier))
        std::stable_sort(followUp.begin(), followUp.end(), earlier);
    // The records of the range are the first of the sorted list.
    const std::size_t inRange = static_cast<std::size_t>(
        std::upper_bound(followUp.begin(), followUp.end(), to,
                         [](DWORD t, const EventRecord& r) { return t < r.time; }) -
        followUp.begin());
    DWORD wantedBegins = 0;  // the begin bits of the types listed
    // Types that share the wanted name are all listed.
    for (int k = 0; k < kPairedTypes; ++k)
        if (!typeName || (std::size_t(k) < names.size() && names[k] == *typeName))
            wantedBegins |= 1u << (2 * k + 2);

    std::size_t rows = 0;
    for (std::size_t i = 0; i < inRange; ++i)
        rows += std::size_t(__builtin_popcount(followUp[i].bits & wantedBegins));
    out.events.reserve(rows);
    out.starts.reserve(rows);
    out.ends.reserve(rows);
    // Only records up to and including `to` may begin an event: times 10, 20, 20, 30 with to = 20
    // give inRange 3, and i runs 2, 1, 0.
    for (std::size_t i = inRange; i-- > 0;) {
        const EventRecord begin = followUp[i];
        // The begin bits in ascending order of their types.
        for (DWORD begins = begin.bits & wantedBegins; begins != 0; begins &= begins - 1) {
            const int bit = __builtin_ctz(begins);
            const DWORD beginBit = 1u << bit, endBit = beginBit << 1;
            EventRecord end{};
            end.time = begin.time + kUnendedSeconds;
            // The search runs on past inRange, so an event begun in the range may end after it.
            // For a begin at 100, an end bit at 130 gives 130; another begin at 130, or nothing
            // later, leaves 160. A record with both bits counts as an end.
            for (std::size_t j = i + 1; j < followUp.size(); ++j) {
                const DWORD bits = followUp[j].bits;
                if (!(bits & (beginBit | endBit))) continue;
                if (bits & endBit) end = followUp[j];
                break;
            }
            // `starts` still has its old size here, which is the position this event's records are
            // about to take; bit 6 gives type 2.
            out.events.push_back(
                {static_cast<int>(out.starts.size()), begin.time, end.time, (bit - 2) / 2});
            out.starts.push_back(begin);
            out.ends.push_back(end);
        }
    }
    return out;
}

EventSearch SearchEventFile(const std::string& path, DWORD from, DWORD to, int typeFilter,
                            const QString& typeName, std::vector<QString>* names) {
    BYTE block[kEventNamesSize] = {};
    read_event_names(path.c_str(), block, sizeof block);
    std::vector<QString> typeNames = EventTypeNames(block, sizeof block);
    EventReadResult* read = read_events_since(path.c_str(), from);
    // A failed read leaves ok false and *names untouched.
    if (!read) return {};
    std::vector<EventRecord> followUp(read->records, read->records + read->count);
    free_event_result(read);
    EventSearch out =
        PairEvents(std::move(followUp), to, typeNames, typeFilter > 0 ? &typeName : nullptr);
    if (names) *names = std::move(typeNames);
    return out;
}
