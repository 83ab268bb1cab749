// Hostile recorder disks: thousands of deterministic mutations of the index copies,
// file.bin, log.bin and the event files, each followed by the operations that read or
// rewrite them. Nothing may crash, read stale bytes into results, write anywhere but the
// bytes an operation owns, or grow a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "media/disk/disk_formatter.h"
#include "media/disk/recorder_events.h"
#include "media/disk/recorder_index.h"
#include "media/disk/recorder_log.h"
#include "platform/disk_files.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

// The thread clock stands still while the thread waits, so the difference between two readings is
// the work done by a round and not the load of the machine.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;  // file name in the root -> contents

// Base time of the records on both disks. Mutator::Hostile also returns it and values near it, so
// damaged times often still fall among real ones.
constexpr DWORD kT = 1600000000;
constexpr int kIterations = 1000;

// The two disks every round starts from: disk 0 names its copies through file.bin, disk 1
// has none and its copy A is upper case.
Files PristineDisk(int disk) {
    using fixtures::MakeEntry;
    fixtures::IndexImage image(4);
    // Bit 0x80 in the flags is the lock. Files 0 and 1 each mix locked and unlocked entries, so
    // the lock filter has something to separate.
    image.SetEntries(0, {MakeEntry(0x01, 1, kT, kT + 60, 0, 5000),
                         MakeEntry(0x81, 1, kT + 60, kT + 120, 5000, 5000),
                         MakeEntry(0x02, 1, kT + 120, kT + 180, 10000, 5000)});
    image.SetEntries(1, {MakeEntry(0x04, 2, kT + 30, kT + 90, 0, 4000),
                         MakeEntry(0x88, 2, kT + 90, kT + 150, 4000, 4000)});
    image.SetEntries(2, {MakeEntry(0x01, 3, kT + 10, kT + 70, 0, 3000),
                         MakeEntry(0x03, 3, kT + 70, kT + 130, 3000, 3000)});
    image.SetEntries(3, {MakeEntry(0x09, 4, kT + 200, kT + 260, 0, 2000)});
    // Files 0, 1 and 3 go into the ring of used files, while file 2 is the one channel 3 is
    // currently recording. A search therefore has to walk both lists to find everything.
    image.AddUsedFile(0, 1);
    image.AddUsedFile(1, 2);
    image.AddUsedFile(3, 4);
    image.SetCurrentFile(3, 2);
    Files files;
    const Bytes index = image.Bytes();
    if (disk == 0) {
        files["file.bin"] = fixtures::MakeFileBin("indexa.bin", "indexb.bin");
        // Both copies start out identical, so a repair of copy A from copy B gives back the
        // pristine index unless B was mutated too.
        files["indexa.bin"] = files["indexb.bin"] = index;
    } else {
        files["INDEX00.BIN"] = files["index01.bin"] = index;
    }
    for (std::uint32_t n = 0; n < 4; ++n) {
        Bytes zeb(n == 3 ? 40 : 300);  // file 3 is shorter than the header object
        for (size_t i = 0; i < zeb.size(); ++i) zeb[i] = static_cast<std::uint8_t>(n + i + 1);
        files[fixtures::ZebFileName(n)] = zeb;
    }
    Bytes log;
    for (int i = 0; i < 40; ++i) {
        // High nibbles run from 0 to 5 and low nibbles from 0 to 4, which spreads the 40 records
        // over several types. They lie 7 seconds apart.
        Bytes r = fixtures::MakeLogRecord(static_cast<std::uint8_t>((i % 6) << 4 | (i % 5)),
                                          kT + 7 * i, "Channel" + std::to_string(i % 9));
        log.insert(log.end(), r.begin(), r.end());
    }
    files["log.bin"] = log;
    fixtures::EventFileSpec events;
    events.headerWord = 7;
    // The 32 X's fill a whole name slot and leave no room for a terminator, so a reader has to
    // stop at the slot's end by itself.
    events.names = {"Alarm", std::string(32, 'X'), "Door"};
    for (int i = 0; i < 20; ++i)
        events.records.push_back({kT + 11 * static_cast<DWORD>(i), 1u << (2 + i % 30), 0});
    files["event00.bin"] = files["event01.bin"] = fixtures::MakeEventFile(events);
    return files;
}

// Reads each file of the root in full. Comparing two of these maps shows a file that was created,
// removed, resized or changed by a single byte.
Files Snapshot(const std::string& root) {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(root))
        files[e.path().filename().string()] = fixtures::ReadFileBytes(e.path().string());
    return files;
}

// Makes the root hold exactly these files: strangers are removed first, then each file is written
// anew. It serves both to reset a disk and to put mutated contents on it.
void Restore(const std::string& root, const Files& files) {
    for (const auto& e : std::filesystem::directory_iterator(root))
        if (!files.count(e.path().filename().string())) std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : files) fixtures::WriteFileOrThrow(root + "/" + name, bytes);
}

// Gives 0 when the four bytes do not all lie inside the buffer, so callers can ask for header
// fields of a file that was cut short. The copy avoids an unaligned read.
DWORD U32At(const Bytes& b, size_t at) {
    DWORD v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
    return v;
}

// Deterministic mutations (the generator's sequence is fixed by the standard).
class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}

    // Uses a plain remainder, because the standard fixes the engine's output but not that of its
    // distributions. A bound of 0 gives 0 and draws nothing.
    std::uint32_t Below(std::uint32_t n) { return n ? static_cast<std::uint32_t>(rng_() % n) : 0; }
    bool Chance(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }

    // One time in four the value is the old one minus 1, unchanged or plus 1, which wraps for 0.
    // One time in four it is random, and otherwise it comes from the table of boundary values.
    DWORD Hostile(DWORD near) {
        static const DWORD kValues[] = {
            0,      1,       2,          15,         16, 17,      255,          256,
            0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, kT, kT + 60, kT + 1000000, 0xFFFFFFFF};
        switch (Below(4)) {
            case 0:
                return near + Below(3) - 1;
            case 1:
                return static_cast<DWORD>(rng_());
            default:
                return kValues[Below(sizeof(kValues) / sizeof(kValues[0]))];
        }
    }

    // Writes the low byte first and stops at the buffer's end, so a field beyond a truncated file
    // is dropped and the buffer never grows. For example, 0x0102 with width 2 becomes 02 01.
    void Put(Bytes& b, size_t at, int width, DWORD v) {
        for (int i = 0; i < width && at + i < b.size(); ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    void Flip(Bytes& b, std::string* what) {
        int n = 1 + static_cast<int>(Below(8));
        // XOR with 1 to 255 changes the byte on each hit, though two hits on the same byte may
        // cancel out. C++17 evaluates the right side of ^= first, so the two draws have a fixed
        // order.
        for (int i = 0; i < n && !b.empty(); ++i)
            b[Below(static_cast<std::uint32_t>(b.size()))] ^= 1 + Below(255);
        *what += " flips";
    }

    void Truncate(Bytes& b, std::string* what) {
        // Half the time any length from 0 to the full size is possible; otherwise only 1 to 40
        // bytes go from the tail. The min keeps the subtraction from wrapping: a 30 byte file with
        // a cut of 37 becomes empty.
        b.resize(Chance(50) ? Below(static_cast<std::uint32_t>(b.size() + 1))
                            : b.size() - std::min<size_t>(b.size(), 1 + Below(40)));
        *what += " cut to " + std::to_string(b.size());
    }

    void Append(Bytes& b, std::string* what) {
        size_t n = 1 + Below(64);
        for (size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(rng_()));
        *what += " append";
    }

    // A hostile value in a field of the index: header counts, current-file records,
    // format byte, descriptors or entries.
    void IndexField(Bytes& b, std::string* what) {
        // The file's own count places the descriptors and entries, unless it is above 8. Then 4,
        // the pristine count, is used, so that an already damaged count does not push later
        // mutations far outside the file.
        const std::uint64_t n = U32At(b, 16) <= 8 ? U32At(b, 16) : 4;
        const std::uint64_t entries = kIndexHeaderSize + kIndexDescriptorSize * n;
        size_t at;
        int width;
        switch (Below(5)) {
            case 0:
                at = 16 + 4 * Below(4), width = 4;
                break;
            case 1: {
                static const int kParts[][2] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}};
                const auto& p = kParts[Below(4)];
                // There are 18 current-file records of 12 bytes from offset 32. ReferenceSearch
                // reads only slots 1 to 16, so slots 0 and 17 check that a walk stays within those
                // bounds.
                at = 32 + 12 * Below(18) + p[0], width = p[1];
                break;
            }
            case 2:
                at = 428, width = 1;
                break;
            case 3: {
                static const int kParts[][2] = {{0, 4}, {4, 1}, {6, 2}, {8, 4}, {12, 4}};
                const auto& p = kParts[Below(5)];
                // With n + 2 as the bound, the index may lie one or two past the table, which then
                // hits the start of the entry area instead.
                at = kIndexHeaderSize +
                     kIndexDescriptorSize * Below(static_cast<std::uint32_t>(n + 2)) + p[0];
                width = p[1];
                break;
            }
            default: {
                static const int kParts[][2] = {{0, 1},  {3, 1},  {5, 11}, {16, 4},
                                                {20, 4}, {24, 4}, {28, 4}};
                const auto& p = kParts[Below(7)];
                // Mostly one of the first four entries, where the pristine disks keep their data,
                // and otherwise 255, the last slot of a block.
                const std::uint32_t j = Chance(80) ? Below(4) : 255;
                // The block number may equal n, one past the last block. In a file of the right
                // length Put then writes nothing.
                at = entries + kIndexEntryBlockSize * Below(static_cast<std::uint32_t>(n + 1)) +
                     sizeof(index_entry) * j + p[0];
                width = std::min(p[1], 4);
                break;
            }
        }
        // The old value is read as four bytes whatever the field's width, and Put keeps only the
        // low bytes of the new one.
        Put(b, at, width, Hostile(U32At(b, at)));
        *what += " field@" + std::to_string(at);
    }

    // A header claiming another number of files, with the file cut or padded to match.
    void Reshape(Bytes& b, std::string* what) {
        const DWORD n = 1 + Below(6);
        // The length fits the claimed count, so a size check alone does not reject the file. The
        // descriptor table changes length with the count, so old bytes are read at shifted places,
        // such as entries taken for descriptors.
        b.resize(index_file_length(n), static_cast<std::uint8_t>(Chance(50) ? 0 : rng_()));
        Put(b, 16, 4, n);
        *what += " reshape N=" + std::to_string(n);
    }

    // Without a matching checksum a changed header would be turned away at once. Redoing it lets
    // the damage reach the code that uses the fields.
    void FixIndexSum(Bytes& b) {
        if (b.size() < sizeof(partition_index_header)) return;
        partition_index_header h;
        std::memcpy(&h, b.data(), sizeof(h));
        Put(b, 508, 4, index_header_checksum(h));
    }

    // The header's sum covers bytes 0 to 27 and is stored at 28. The record count at offset 12 is
    // inside that range, so a changed count needs a new sum to get past the check.
    void FixEventSum(Bytes& b) {
        if (b.size() < kEventHeaderSize) return;
        DWORD sum = 0;
        for (int i = 0; i < 28; ++i) sum += b[i];
        Put(b, 28, 4, sum);
    }

    std::mt19937& rng() { return rng_; }

  private:
    std::mt19937 rng_;
};

// Sends standard output (the modules' diagnostics) to /dev/null for a scope.
class QuietStdout {
  public:
    QuietStdout() {
        // Text already buffered must go out before descriptor 1 is switched, or it would end up in
        // /dev/null.
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        // The reverse order matters here: the buffered diagnostics are flushed while descriptor 1
        // still points to /dev/null, and only then is the saved output put back.
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

  private:
    int saved_;
};

// State handed through the steps of a round. The mutators append to what, and Fail puts it in
// front of each error, so a message lists the damage that led to it. The counts in seen add up
// over all rounds.
struct Round {
    std::vector<std::string> roots;
    std::vector<Files> pristine;
    Mutator* m;
    std::string what;
    std::vector<std::string>* errors;
    std::map<std::string, int> seen;  // how often each path was taken, for the summary

    void Fail(const std::string& text) {
        // The main loop stops at the same number, so one broken rule cannot flood the report.
        if (errors->size() < 40) errors->push_back(what + ": " + text);
    }
    void Check(bool ok, const std::string& text) {
        if (!ok) Fail(text);
    }
};

// Copy A and B of a root as the index code names them.
std::pair<std::string, std::string> CopyNames(const std::string& root,
                                              const char* a = "index00.bin",
                                              const char* b = "index01.bin") {
    std::string nameA = a, nameB = b;
    // The given names are only defaults, which file.bin may replace. DiskFilePath then finds the
    // name as stored, so index00.bin on disk 1 becomes INDEX00.BIN and can be used as a key into a
    // Snapshot.
    index_read_names(root, &nameA, &nameB);
    return {std::filesystem::path(platform::DiskFilePath(root, nameA)).filename().string(),
            std::filesystem::path(platform::DiskFilePath(root, nameB)).filename().string()};
}

// True when `index` holds an entry of file `fileNo` (low 16 bits) with the result's fields.
bool ResultInIndex(const Bytes& index, const index_result& r) {
    const std::uint64_t n = U32At(index, 16);
    // The exact length also keeps the reads below inside the buffer, whatever count the header
    // claims.
    if (index.size() != index_file_length(n)) return false;
    for (std::uint64_t f = 0; f < n; ++f) {
        // A result carries only 16 bits of the file number, so files 65536 apart look alike and
        // each candidate has to be tried.
        if ((f & 0xFFFF) != r.file_no) continue;
        for (std::uint64_t j = 0; j < kIndexEntriesPerFile; ++j) {
            index_entry e;
            std::memcpy(&e,
                        &index[kIndexHeaderSize + kIndexDescriptorSize * n +
                               kIndexEntryBlockSize * f + sizeof(e) * j],
                        sizeof(e));
            if (e.start == r.start && e.end == r.end && e.start_offset == r.start_offset &&
                e.end_offset - e.start_offset == r.size && e.flags == r.flags)
                return true;
        }
    }
    return false;
}

void MutateRoot(Round& round, int disk) {
    Mutator& m = *round.m;
    const std::string& root = round.roots[disk];
    // Starts from the pristine contents and not from what is on the disk, so the mutations of one
    // call are the only damage the root gets.
    Files files = round.pristine[disk];
    auto [nameA, nameB] = CopyNames(root);
    round.what += " disk" + std::to_string(disk);
    // Six draws in ten damage the index, one file.bin, one log.bin and two event01.bin.
    switch (m.Below(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {                    // the index copies
            int which = m.Below(5);  // 0-2 A, 3 B, 4 both alike
            Bytes& target = files[which == 3 ? nameB : nameA];
            round.what += which == 3 ? " B" : which == 4 ? " AB" : " A";
            int steps = 1 + m.Below(3);
            for (int s = 0; s < steps; ++s) {
                switch (m.Below(8)) {
                    case 0:
                    case 1:
                        m.Flip(target, &round.what);
                        break;
                    case 2:
                        m.Truncate(target, &round.what);
                        break;
                    case 3:
                        m.Append(target, &round.what);
                        break;
                    case 4:
                        m.Reshape(target, &round.what);
                        break;
                    default:
                        m.IndexField(target, &round.what);
                        break;
                }
            }
            // One time in four the sum is left as the mutations made it, so the rejection path is
            // used as well.
            if (m.Chance(75)) m.FixIndexSum(target);
            // With the same damage in both copies, a repair from copy B cannot bring the pristine
            // index back.
            if (which == 4) files[nameB] = target;
            break;
        }
        case 6:
            if (disk == 0) {  // file.bin
                Bytes& fb = files["file.bin"];
                // Names with folder parts, a backslash, other letter case or bytes outside ASCII,
                // next to names that do or do not exist on disk 0. Choosing indexb.bin for the
                // first slot makes both copies the same file.
                static const char* kNames[] = {"index/../x.bin", "index\\b.bin",     "indexb.bin",
                                               "index00.bin",    "INDEXA.BIN",       "index..bin",
                                               "indexa.bin",     "index\xB5\xC4.bin"};
                if (m.Chance(50)) {
                    const char* name = kNames[m.Below(8)];
                    size_t at = m.Chance(50) ? 0 : 32;
                    // file.bin holds two names in slots of 32 bytes. Clearing the slot first keeps
                    // the tail of a longer old name from joining the new one.
                    std::fill(fb.begin() + at, fb.begin() + at + 32, 0);
                    std::memcpy(&fb[at], name, std::strlen(name));
                    round.what += std::string(" filebin ") + name;
                } else {
                    m.Chance(70) ? m.Flip(fb, &round.what) : m.Truncate(fb, &round.what);
                }
                break;
            }
            // Disk 1 has no file.bin, so its draw is spent on log.bin instead.
            [[fallthrough]];
        case 7: {  // log.bin
            Bytes& log = files["log.bin"];
            round.what += " log";
            switch (m.Below(3)) {
                case 0:
                    m.Flip(log, &round.what);
                    break;
                case 1:
                    m.Truncate(log, &round.what);
                    break;
                default:
                    m.Append(log, &round.what);
                    break;
            }
            break;
        }
        default: {  // event01.bin
            Bytes& ev = files["event01.bin"];
            round.what += " event";
            switch (m.Below(4)) {
                case 0:
                    m.Flip(ev, &round.what);
                    break;
                case 1:
                    m.Truncate(ev, &round.what);
                    break;
                case 2:
                    m.Append(ev, &round.what);
                    break;
                default:
                    m.Put(ev, 12, 4, m.Hostile(U32At(ev, 12)));
                    round.what += " count " + std::to_string(U32At(ev, 12));
                    break;
            }
            if (m.Chance(80)) m.FixEventSum(ev);
            break;
        }
    }
    Restore(root, files);
}

index_query RandomQuery(Mutator& m) {
    index_query q{};
    static const WORD kMasks[] = {0xFFFF, 0x0001, 0x0002, 0x0004, 0x0008, 0x000F, 0x8000, 0};
    static const BYTE kEvents[] = {0x10, 0x01, 0x02, 0x04, 0x08, 0x0F, 0x00, 0xFF};
    q.channel_mask = m.Chance(20) ? static_cast<WORD>(m.rng()()) : kMasks[m.Below(8)];
    q.event_mask = kEvents[m.Below(8)];
    // Seven times in ten the window starts between kT - 10 and kT + 189, close to the entries,
    // which reach to kT + 260. The end then lies 0 to 399 seconds later, and 0 gives an empty
    // window.
    q.start = m.Chance(70) ? kT - 10 + m.Below(200) : m.Hostile(kT);
    q.end = m.Chance(70) ? q.start + m.Below(400) : m.Hostile(kT + 100);
    q.lock_filter = static_cast<BYTE>(m.Below(3));
    return q;
}

// The search as the index format describes it, straight over copy A's bytes: the model the
// walks are checked against. -1 when a match found the results full.
int ReferenceSearch(const Bytes& a, const index_query& q, int limit,
                    std::vector<index_result>* out) {
    // The reads below have no bounds checks of their own. The caller must pass only an index that
    // index_open accepted, whose length fits its file count.
    partition_index_header h;
    std::memcpy(&h, a.data(), sizeof(h));
    const std::uint64_t n = h.nr_files;
    auto entry = [&](std::uint64_t file, std::uint64_t j) {
        index_entry e;
        std::memcpy(&e,
                    &a[kIndexHeaderSize + kIndexDescriptorSize * n + kIndexEntryBlockSize * file +
                       sizeof(e) * j],
                    sizeof(e));
        return e;
    };
    // Channel c is bit c - 1 of the mask, so channel 3 is 0x0004. Channel 0 and numbers above 16
    // never match.
    auto inMask = [&](unsigned c) { return c >= 1 && c <= 16 && (q.channel_mask >> (c - 1) & 1); };
    // Filter 0 keeps only locked entries, filter 1 only unlocked ones, and other values keep both.
    auto lockSkips = [&](const index_entry& e) {
        return (q.lock_filter == 0 && !(e.flags & 0x80)) ||
               (q.lock_filter == 1 && (e.flags & 0x80));
    };
    // Returns 1 when the entry was added, 0 when it was passed over and -1 when there was no room.
    // Room is tested last, so results that are exactly full are an error only once another match
    // turns up.
    auto add = [&](const index_entry& e, unsigned channel, std::uint64_t file) {
        // Touching the window's start is not enough: an entry ending exactly at q.start is left
        // out, as are entries that end before they start or hold no bytes.
        if (e.end <= q.start || e.end < e.start || e.end_offset <= e.start_offset) return 0;
        if (!index_match_event(e.flags, q.event_mask)) return 0;
        if (static_cast<int>(out->size()) == limit) return -1;
        index_result r{};
        r.channel = static_cast<BYTE>(channel);
        r.flags = e.flags, r.start = e.start, r.end = e.end, r.valid = e.valid, r.byte2 = e.byte2;
        r.size = e.end_offset - e.start_offset, r.start_offset = e.start_offset;
        r.file_no = static_cast<WORD>(file);
        std::memcpy(r.bus_number, e.bus_number, sizeof(r.bus_number));
        out->push_back(r);
        return 1;
    };
    for (std::uint64_t i = 0; i < h.nr_used; ++i) {
        file_use_info d;
        // The walk starts at ring_start and wraps at n: with 4 files and a start of 3 it visits
        // descriptors 3, 0, 1 and so on.
        std::memcpy(&d, &a[kIndexHeaderSize + kIndexDescriptorSize * ((h.ring_start + i) % n)],
                    sizeof(d));
        if (d.file_no >= n) continue;
        // Outside format 1 the descriptor gives the channel, so a whole file can be passed over
        // here. In format 1 each entry names its own channel, and the test has to wait for the
        // loop.
        if (h.format != 1 && !(inMask(d.channel) && d.start < q.end && d.end > q.start)) continue;
        // last_entry is inclusive, and a damaged value is held to 255, the last slot of a block.
        for (std::uint64_t j = 0; j <= std::min<std::uint64_t>(d.last_entry, 255); ++j) {
            const index_entry e = entry(d.file_no, j);
            if (h.format == 1) {
                // A foreign channel ends the file's walk and does not merely skip the entry. The
                // model has to do the same to agree on damaged blocks.
                if (!inMask(e.channel >> 4) || d.start >= q.end || d.end <= q.start) break;
                if (lockSkips(e)) continue;
            }
            // The entries are taken to be in time order, so the first one starting at or after the
            // window's end stops the walk. In a damaged block, later entries that would fit are
            // not seen.
            if (e.start >= q.end) break;
            if (add(e, h.format == 1 ? e.channel >> 4 : d.channel, d.file_no) < 0) return -1;
        }
    }
    for (unsigned k = 1; k <= 16; ++k) {
        // Each channel has one slot for the file it is recording, and 0xFFFF means it has none.
        const current_file_info& c = h.current[k];
        if (!inMask(k) || c.file_no == 0xFFFF || c.file_no >= n || c.start >= q.end ||
            c.end <= q.start)
            continue;
        for (std::uint64_t j = 0; j <= std::min<std::uint64_t>(c.last_entry, 255); ++j) {
            const index_entry e = entry(c.file_no, j);
            if (e.start >= q.end) break;
            // Here the time test comes before the lock filter, while the ring walk filters first.
            // On entries out of order this decides whether a filtered one ends the walk, so the
            // two loops cannot simply be merged.
            if (h.format == 1 && lockSkips(e)) continue;
            // The mask was tested against slot k, but in format 1 the reported channel is the
            // entry's own, which may differ on a damaged disk.
            if (add(e, h.format == 1 ? e.channel >> 4 : k, c.file_no) < 0) return -1;
        }
    }
    return static_cast<int>(out->size());
}

// One disk searched alone gives what the model gives from its (repaired) copy A.
void CompareWithModel(Round& round, int disk) {
    const std::string& root = round.roots[disk];
    index_handle handle;
    // Opening comes first because it repairs copy A, and the model then reads the repaired bytes.
    // A refused disk must give a count of 0.
    const bool sound = index_open(&handle, root) == 1;
    index_close(&handle);
    index_query q = RandomQuery(*round.m);
    const int limit = static_cast<int>(round.m->Below(12));
    std::vector<index_result> got(12), want;
    const int n = index_search_all(&root, 1, &q, got.data(), limit);
    int expected = 0;
    if (sound) {
        expected = ReferenceSearch(Snapshot(root).at(CopyNames(root).first), q, limit, &want);
        if (expected == -1) want.resize(static_cast<size_t>(limit));
        // Both sides have to use the same sort, or entries with equal times could come out in
        // another order and fail the byte comparison. On overflow, the matches kept are the first
        // ones in walk order.
        index_sort_results(want.data(), static_cast<int>(want.size()));
    }
    ++round.seen[sound ? "model compared" : "model disk refused"];
    round.Check(n == expected,
                "model count " + std::to_string(n) + " vs " + std::to_string(expected));
    got.resize(want.size());
    // The contents are compared only when the counts agree, so a wrong count is reported once and
    // not a second time as differing results.
    round.Check(n != expected || want.empty() ||
                    std::memcmp(got.data(), want.data(), want.size() * sizeof(index_result)) == 0,
                "results differ from the model");
}

// Searches, checks the results against the index they came from, toggles one result's lock
// twice and checks that exactly its flags byte changed and came back.
void SearchAndToggle(Round& round) {
    Mutator& m = *round.m;
    const int disks = static_cast<int>(round.roots.size());
    index_query q = RandomQuery(m);
    static const int kLimits[] = {0, 1, 2, 3, 5, 64};
    const int limit = kLimits[m.Below(6)];
    // Sized for the largest limit in the table, so index_search_all is never given a limit beyond
    // the buffer.
    std::vector<index_result> results(64);
    std::vector<Files> searched;
    for (const auto& root : round.roots) searched.push_back(Snapshot(root));
    const int got = index_search_all(round.roots.data(), disks, &q, results.data(), limit);
    // The search writes nothing but a damaged copy A, which its repair makes copy B or leaves.
    for (int d = 0; d < disks; ++d) {
        const auto [nameA, nameB] = CopyNames(round.roots[d]);
        const Files now = Snapshot(round.roots[d]);
        Files expected = searched[d];
        if (now.count(nameA) && searched[d].count(nameB) && now.at(nameA) == searched[d].at(nameB))
            expected[nameA] = now.at(nameA);
        round.Check(now == expected, "the search changed more than copy A's repair");
    }
    round.Check(got == -1 || (got >= 0 && got <= limit), "count " + std::to_string(got));
    // A return of -1 still leaves limit results in the buffer, and they have to pass the same
    // checks as a complete list.
    const int n = got == -1 ? limit : std::max(got, 0);
    ++round.seen[got == -1 ? "search over limit" : got > 0 ? "search found" : "search empty"];
    // A disk the search did not reach (limit) is repaired by the toggle's open: repair
    // every disk first, so that the toggle's own writes stand alone.
    std::vector<Files> after;
    for (const auto& root : round.roots) {
        index_handle handle;
        index_open(&handle, root);
        index_close(&handle);
        after.push_back(Snapshot(root));
    }
    for (int i = 0; i < n; ++i) {
        const index_result& r = results[i];
        if (i > 0) round.Check(results[i - 1].start >= r.start, "not newest first");
        round.Check(r.disk < disks, "disk number");
        // Results must overlap the window and not merely touch it, the same rule that
        // ReferenceSearch applies.
        round.Check(r.start < q.end && r.end > q.start && r.end >= r.start, "time window");
        round.Check(index_match_event(r.flags, q.event_mask) == 1, "event filter");
        if (r.disk < disks) {
            const std::string nameA = CopyNames(round.roots[r.disk]).first;
            round.Check(ResultInIndex(after[r.disk][nameA], r), "result not in copy A");
        }
    }
    if (n == 0) return;
    const index_result target = results[m.Below(static_cast<std::uint32_t>(n))];
    // The query is narrowed to the target's own times but keeps the masks and the lock filter.
    // Together with a small limit the toggle may still be refused, which is counted and not
    // treated as an error.
    index_query tq = q;
    tq.start = target.start;
    tq.end = target.end;
    const int tlimit = static_cast<int>(m.Below(8));
    const int first = index_toggle_lock_all(round.roots.data(), disks, &tq, target, tlimit);
    ++round.seen[first == 1 ? "toggled" : "toggle refused"];
    for (int d = 0; d < disks; ++d) {
        const Files now = Snapshot(round.roots[d]);
        const std::string nameA = CopyNames(round.roots[d]).first;
        for (const auto& [name, before] : after[d]) {
            const Bytes& cur = now.at(name);
            // Only copy A of the target's disk may differ, and only after a toggle that reported
            // success. A refused toggle must leave both disks byte for byte the same.
            if (name != nameA || first != 1 || d != target.disk) {
                round.Check(cur == before, "toggle changed " + name);
                continue;
            }
            round.Check(cur.size() == before.size(), "toggle resized copy A");
            size_t diffs = 0;
            const std::uint64_t entries =
                kIndexHeaderSize + kIndexDescriptorSize * U32At(before, 16);
            for (size_t p = 0; p < std::min(cur.size(), before.size()); ++p) {
                if (cur[p] == before[p]) continue;
                ++diffs;
                // The lock bit is 0x80 in the first byte of an entry, so the changed byte must lie
                // on an entry boundary. The p >= entries test precedes the subtraction, which
                // would wrap for unsigned values.
                const bool flags = (cur[p] ^ before[p]) == 0x80 && p >= entries &&
                                   (p - entries) % sizeof(index_entry) == 0 &&
                                   p + sizeof(index_entry) <= before.size();
                index_entry e{};
                if (flags) std::memcpy(&e, &before[p], sizeof(e));
                // The place alone is not enough: the entry there must also have the target's
                // times, offset and channel, or a neighbour was locked instead.
                round.Check(flags && e.start == target.start && e.end == target.end &&
                                e.start_offset == target.start_offset &&
                                (e.channel >> 4) == target.channel,
                            "toggle wrote byte " + std::to_string(p));
            }
            round.Check(diffs == 1, "toggle changed " + std::to_string(diffs) + " bytes");
        }
    }
    // The same target is passed again, still carrying the flags it had before the first toggle,
    // and the lock has to be found and flipped back all the same.
    if (first == 1) {
        round.Check(index_toggle_lock_all(round.roots.data(), disks, &tq, target, tlimit) == 1,
                    "second toggle failed");
        for (int d = 0; d < disks; ++d)
            round.Check(Snapshot(round.roots[d]) == after[d], "second toggle did not restore");
    }
}

bool Eligible(const Bytes& b) {
    if (b.size() < sizeof(partition_index_header)) return false;
    // Read as a signed number, so a claimed count of 0x80000000 or more is negative and makes the
    // copy ineligible.
    const int n = static_cast<int>(U32At(b, 16));
    return n > 0 && b.size() == index_file_length(static_cast<std::uint64_t>(n));
}

bool IsFresh(const Bytes& b) {
    const int n = static_cast<int>(U32At(b, 16));
    partition_index_header h{};
    if (n <= 0 || fillindexfilehead(n, &h) != 0 || b.size() != index_file_length(n)) return false;
    if (std::memcmp(b.data(), &h, sizeof(h)) != 0) return false;
    for (int s = 0; s < n; ++s) {
        const size_t at = kIndexHeaderSize + kIndexDescriptorSize * s;
        // In a fresh index descriptor s names file s, and the two bytes after the number are 0xFF.
        if (U32At(b, at) != static_cast<DWORD>(s) || b[at + 4] != 0xFF || b[at + 5] != 0xFF)
            return false;
    }
    const size_t entries = kIndexHeaderSize + kIndexDescriptorSize * n;
    return std::all_of(b.begin() + entries, b.end(), [](std::uint8_t c) { return c == 0; });
}

// Formats a mutated disk and checks that only eligible copies were rewritten, in place.
void Format(Round& round, int disk) {
    const std::string& root = round.roots[disk];
    const Files before = Snapshot(root);
    // The defaults are upper case here, and CopyNames still resolves them to the names as stored
    // on the disk.
    auto [nameA, nameB] = CopyNames(root, "INDEX00.BIN", "INDEX01.BIN");
    const bool a = before.count(nameA) && Eligible(before.at(nameA));
    // file.bin may give both copies the same name, and then one file decides for both.
    const bool b = nameA == nameB ? a : before.count(nameB) && Eligible(before.at(nameB));
    CDiskFormatter formatter;
    std::atomic<int> progress{0};
    formatter.SetProgressCounter(&progress);
    const int result = formatter.FormatIndexFiles(root);
    ++round.seen[result == 0 ? "formatted" : "format refused"];
    round.Check(result == (a && b ? 0 : -1), "format result " + std::to_string(result));
    const Files after = Snapshot(root);
    round.Check(after.size() == before.size(), "format made or removed files");
    for (const auto& [name, bytes] : before) {
        const Bytes& cur = after.at(name);
        // Copy A is handled first and copy B only if A was eligible. With a good A and a bad B the
        // result is -1, yet A is already fresh, while a bad A leaves both untouched.
        const bool rewritten = (name == nameA && a) || (name == nameB && a && b);
        if (rewritten)
            round.Check(IsFresh(cur) && cur.size() == bytes.size(), "copy not fresh: " + name);
        else
            round.Check(cur == bytes, "format changed " + name);
    }
    if (result != 0) return;
    // A query for all channels over the whole time range must find nothing, since the new index
    // has no entries.
    index_query q{0xFFFF, 0x10, 0, 0xFFFFFFFF, 2, 0, {}};
    std::vector<index_result> results(8);
    round.Check(index_search_all(&root, 1, &q, results.data(), 8) == 0, "formatted disk lists");
    const int count = formatter.GetFileCount();
    round.Check(count > 0 && count <= 6, "file count " + std::to_string(count));
    formatter.ClearRecordFiles(count);
    // Progress has to reach the full count even when the index claims more files than the disk
    // holds: after a reshape to 6, files 4 and 5 do not exist.
    round.Check(progress.load() == count, "progress");
    const Files cleared = Snapshot(root);
    for (const auto& [name, bytes] : after) {
        const Bytes& cur = cleared.at(name);
        round.Check(cur.size() == bytes.size(), "clearing resized " + name);
        bool zeb = false;
        for (int i = 0; i < count; ++i) zeb = zeb || name == fixtures::ZebFileName(i);
        for (size_t p = 0; p < cur.size(); ++p) {
            // Only the first kClearedBytes of a record file may turn to zero. File 3 has just 40
            // bytes, and the size check above makes sure that clearing did not lengthen it.
            const bool zeroed = zeb && p < CDiskFormatter::kClearedBytes;
            if (cur[p] != (zeroed ? 0 : bytes[p])) {
                round.Fail("clearing wrote " + name + " byte " + std::to_string(p));
                break;
            }
        }
    }
}

void ReadLog(Round& round, int disk, LogSearchResult* result) {
    const std::string path = platform::DiskFilePath(round.roots[disk], "log.bin");
    const Bytes before = fixtures::ReadFileBytes(path);
    // The return value is ignored, because a damaged log may load or fail, and the searches below
    // must cope with either.
    load_logs(path.c_str());
    for (int s = 0; s < 2; ++s) {
        // Values in braces are evaluated from left to right, so the random draws keep their order
        // and a seed gives the same queries each time.
        LogQuery q{static_cast<BYTE>(round.m->Below(3)),
                   static_cast<BYTE>(round.m->Chance(30) ? 0x40 : round.m->Below(256)),
                   round.m->Chance(70) ? kT + round.m->Below(200) : round.m->Hostile(kT),
                   round.m->Chance(70) ? kT + round.m->Below(400) : round.m->Hostile(kT)};
        std::memset(result, 0, sizeof(*result));
        const int n = search_logs(&q, result) & 0xFFFF;
        // A record takes 37 bytes, so the file's length limits how many hits are possible,
        // whatever its bytes say.
        round.Check(n <= kLogResultCapacity && n <= static_cast<int>(before.size() / 37),
                    "log count");
        for (int i = 0; i < n && i < kLogResultCapacity; ++i) {
            const LogRecord& r = result->records[i];
            round.Check(r.type != 0xFF && r.text[31] == 0, "log record");
            if (i > 0) round.Check(result->records[i - 1].time >= r.time, "log order");
            wchar_t text[256] = {};
            // Goes through languages 0 to 4 with type codes from damaged records, so many pairs
            // have no text of their own and must still fit the buffer.
            get_log_type_texts(r.type >> 4, r.type & 0x0F, text, 256, static_cast<int>(i % 5));
            round.Check(std::wcslen(text) < 256, "log text");
        }
    }
    free_logs();
    round.Check(fixtures::ReadFileBytes(path) == before, "log.bin changed");
}

void ReadEvents(Round& round, int disk) {
    const std::string path = platform::DiskFilePath(round.roots[disk], "event01.bin");
    const Bytes file = fixtures::ReadFileBytes(path);
    // The records start at offset 544 and take 10 bytes each. The size test keeps the subtraction
    // from wrapping for a file cut shorter than that.
    const std::uint64_t room = file.size() > 544 ? (file.size() - 544) / 10 : 0;
    // The reader is told only kEventNamesSize, and the 16 bytes behind it hold 0xAB, so a write
    // past the end shows up in the check below.
    BYTE names[kEventNamesSize + 16];
    std::memset(names, 0xAB, sizeof(names));
    const DWORD from = round.m->Chance(70) ? kT + round.m->Below(200) : round.m->Hostile(kT);
    const DWORD to = round.m->Chance(70) ? from + round.m->Below(200) : round.m->Hostile(kT);
    EventReadResult* r = read_events_in_range(path.c_str(), names, kEventNamesSize, from, to);
    ++round.seen[r ? "events read" : "events refused"];
    if (r) {
        // Besides the returned count, the one claimed in the header must fit the file. A header
        // that claims too many has to be refused, not trimmed.
        round.Check(r->count <= room && U32At(file, 12) <= room, "event count beyond the file");
        // The second bound stops the loop near the file's real capacity, should the count be
        // wrong.
        for (DWORD i = 0; i < r->count && i <= room; ++i)
            round.Check(from <= r->records[i].time && r->records[i].time <= to, "event range");
        free_event_result(r);
    }
    for (size_t i = kEventNamesSize; i < sizeof(names); ++i)
        round.Check(names[i] == 0xAB, "event names overran");
    // A name may fill its 32 bytes without a terminator, so the length has to be limited by the
    // slot. This runs for refused files too, whatever the buffer then holds.
    for (int k = 0; k < kEventTypeCount; ++k)
        round.Check(event_type_name(names, kEventNamesSize, k).size() <= 32, "event name");
    r = read_events_since(path.c_str(), from);
    if (r) {
        round.Check(r->count <= room, "since count");
        free_event_result(r);
    }
    read_event_names(path.c_str(), names, kEventNamesSize);
    round.Check(fixtures::ReadFileBytes(path) == file, "event file changed");
}

TEST(RecorderRobust, HostileDisksNeitherCrashNorWriteOutOfPlace) {
    fixtures::TempFolder disk0, disk1;
    Round round;
    round.roots = {disk0.path(), disk1.path()};
    round.pristine = {PristineDisk(0), PristineDisk(1)};
    // One generator runs through all rounds, so a failing round cannot be replayed alone. Repeat
    // the whole run with the same KV_ROBUST_SEED to reach it again.
    Mutator mutator(std::getenv("KV_ROBUST_SEED") ? std::atoi(std::getenv("KV_ROBUST_SEED"))
                                                  : 20261215);
    round.m = &mutator;
    std::vector<std::string> errors;
    round.errors = &errors;
    auto log = std::make_unique<LogSearchResult>();
    const auto begin = std::chrono::steady_clock::now();
    // A round's own CPU time holds the limit; its wall time may also wait for a busy machine's
    // CPU, so it gets a wider one that still catches a round that blocks.
    double slowest = 0, slowestCpu = 0;
    {
        // The inner scope ends before the summary is printed, since the summary would otherwise go
        // to /dev/null too.
        QuietStdout quiet;
        for (int it = 0; it < kIterations && errors.size() < 40; ++it) {
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = ThreadCpuSeconds();
            // Both disks are reset each time, so no round inherits the damage, repairs or
            // formatting of the one before.
            Restore(round.roots[0], round.pristine[0]);
            Restore(round.roots[1], round.pristine[1]);
            const int disk = static_cast<int>(mutator.Below(2));
            round.what = "#" + std::to_string(it);
            MutateRoot(round, disk);
            if (mutator.Chance(30)) MutateRoot(round, 1 - disk);
            SearchAndToggle(round);
            CompareWithModel(round, disk);
            ReadLog(round, disk, log.get());
            ReadEvents(round, disk);
            // Formatting comes last because it wipes the index and clears the record files, which
            // would leave the searches nothing to find.
            if (mutator.Chance(15)) Format(round, disk);
            slowest = std::max(
                slowest,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            // The time of a round includes resetting both disks, since both clocks are read before
            // Restore.
            slowestCpu = std::max(slowestCpu, ThreadCpuSeconds() - cpu0);
        }
    }
    for (const auto& e : errors) ADD_FAILURE() << e;
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%d rounds in %.1f s, slowest %.3f s (CPU %.3f s)\n", kIterations, total, slowest,
                slowestCpu);
    for (const auto& [path, times] : round.seen) std::printf("  %s: %d\n", path.c_str(), times);
    EXPECT_LT(slowestCpu, 2.0);
    EXPECT_LT(slowest, 10.0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024);  // KiB: no allocation sized by a hostile count
}

}  // namespace
