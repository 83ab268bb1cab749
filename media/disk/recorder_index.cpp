/*
 * Opens a disk's index, searches it for recordings in a time window and flips the lock bit of a
 * chosen one. Opening verifies copy A, has it repaired from copy B if needed and loads the header,
 * whose counts bound the later offsets and loops. The search and the lock change each walk the
 * ring of descriptors first and the header's current-file records second, reading entries through
 * a shared window reader. The functions for several disks open, walk and close one root at a time;
 * a result carries its root's place in the list, by which the lock change recognises the disk.
 */
#include "media/disk/recorder_index.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "media/core/str_convert.h"
#include "media/disk/index_repair.h"
#include "media/disk/recorder_index_sort.h"
#include "platform/disk_files.h"

namespace {

constexpr int kFileBinNameBytes = 32;
constexpr WORD kNoFile = 0xFFFF;
// The top bit of an entry's flags. Event matching looks at the low four bits only, so a lock
// change does not alter which events an entry matches.
constexpr BYTE kLockedBit = 0x80;

// A name from the disk (code page 936) as the platform's path bytes, through the wide form.
std::string DiskNameToPath(const std::string& name) {
    CStrConvert convert;
    convert.SetNarrow(name.c_str());
    return WideToUtf8(convert.GetWide());
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A name taken from the disk may only name a file in the disk's root.
bool IsPlainIndexName(const std::string& name) {
    return StartsWith(name, "index") && EndsWith(name, ".bin") &&
           name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

// The field may fill its width without a NUL, so the length search stops at the width.
std::string FixedText(const char* bytes, size_t width) {
    return std::string(bytes, strnlen(bytes, width));
}

bool ChannelInMask(unsigned channel, WORD mask) {
    // Bit 0 stands for channel 1, so mask 0x0005 takes channels 1 and 3. The range test must come
    // first: channel 0 would otherwise shift by a wrapped, huge count.
    return channel >= 1 && channel <= 16 && ((mask >> (channel - 1)) & 1u) != 0;
}

unsigned EntryChannel(const index_entry& e) {
    // The channel is in the upper bits: a field of 0x30 gives 3, and the lower four bits are
    // dropped.
    return e.channel >> 4;
}

// Reads up to `size` bytes at `offset`; the count of bytes read.
size_t ReadAt(std::FILE* f, std::uint64_t offset, void* buffer, size_t size) {
    // A failed seek counts as nothing read, so callers need to test only the size that came back.
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, size, f);
}

bool WriteAt(std::FILE* f, std::uint64_t offset, const void* data, size_t size) {
    // The flush makes a failing write show here, while errno still tells why, and not later when
    // the stream is closed.
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0;
}

// Reads entry blocks through a window of the file: the blocks of consecutive recording
// files lie one after another, so most reads need no system call of their own.
class EntryReader {
  public:
    explicit EntryReader(index_handle* h) : h_(h), window_(kWindow) {}

    // Reads the entries 0 .. last of one recording file; the whole entries that came.
    size_t Read(DWORD file_no, WORD last, index_entry* out) {
        // `last` comes from the disk and is the number of the last entry, not a count: 4 asks for
        // 5 entries. The clamp keeps a wrong value from running past the caller's array.
        const size_t want =
            (std::min<size_t>(last, kIndexEntriesPerFile - 1) + 1) * sizeof(index_entry);
        const std::uint64_t offset = index_entry_offset(h_, file_no, 0);
        // The window is refilled from the wanted block onwards when that block does not lie wholly
        // inside it. It starts with length 0, so the first call fills it.
        if (offset < start_ || offset + want > start_ + length_) {
            start_ = offset;
            length_ = ReadAt(h_->copy_a.get(), offset, window_.data(), window_.size());
        }
        // At the end of the file or after a read error the window holds less than was wanted; only
        // that much is copied, and the division drops an entry that came in part.
        const size_t got =
            static_cast<size_t>(std::min<std::uint64_t>(want, start_ + length_ - offset));
        std::memcpy(out, window_.data() + (offset - start_), got);
        return got / sizeof(index_entry);
    }

  private:
    // Must be at least as large as the entries of one recording file, or Read would cut them short
    // without an error.
    static constexpr size_t kWindow = 256 * 1024;
    index_handle* h_;
    std::vector<std::uint8_t> window_;
    std::uint64_t start_ = 0;
    std::uint64_t length_ = 0;
};

// The used descriptors in ring order, read a run of slots at a time.
class DescriptorRing {
  public:
    explicit DescriptorRing(index_handle* h) : h_(h) {}

    // Descriptor i of the ring; false after a short read.
    bool Get(DWORD i, file_use_info* out) {
        // The divisor below, so the header must have passed HeaderCountsSound, which refuses 0.
        const DWORD n = h_->header.nr_files;
        // The sum is made in 64 bits so that it cannot wrap before the division. With 1000 files
        // and a ring start of 990, descriptor 15 is in slot 1005 % 1000 = 5.
        DWORD slot =
            static_cast<DWORD>((static_cast<std::uint64_t>(h_->header.ring_start) + i) % n);
        if (slot < first_ || slot >= first_ + cached_.size()) {
            // A run ends with the last slot, because the ring goes on at slot 0 and not at the
            // bytes that follow: from slot 990 of 1000 only 10 are read.
            size_t want = std::min<std::uint64_t>(kRun, n - slot);
            cached_.resize(want);
            size_t got = ReadAt(h_->copy_a.get(), kIndexHeaderSize + kIndexDescriptorSize * slot,
                                cached_.data(), want * sizeof(file_use_info));
            cached_.resize(got / sizeof(file_use_info));
            first_ = slot;
            // The wanted slot is the first of the run, so a run that came short still serves it
            // unless nothing whole was read.
            if (cached_.empty()) return false;
        }
        *out = cached_[slot - first_];
        return true;
    }

  private:
    static constexpr size_t kRun = 512;
    index_handle* h_;
    std::vector<file_use_info> cached_;
    DWORD first_ = 0;
};

// The counts that bound every walk of the header's descriptors.
bool HeaderCountsSound(const partition_index_header& h) {
    // A full ring is allowed, so nr_used may equal nr_files; ring_start is a slot number and must
    // stay below it.
    return h.nr_files != 0 && h.nr_used <= h.nr_files && h.nr_count <= h.nr_files &&
           h.ring_start < h.nr_files;
}

bool WindowOverlaps(DWORD start, DWORD end, const index_query& q) {
    // The ends are open: a recording from 10 to 20 does not meet a query from 20 to 30.
    return start < q.end && end > q.start;
}

// Skip tests shared by both walks: an empty or backward recording, or an end before the query.
bool EntryUsable(const index_entry& e, const index_query& q) {
    // A start at or past the query's end is not tested here, because the walks use it to leave the
    // file and not merely to skip the entry.
    if (e.end <= q.start || e.end < e.start) return false;
    if (e.end_offset <= e.start_offset) return false;
    return index_match_event(e.flags, q.event_mask) != 0;
}

// Lock filter: true when the entry is filtered out.
bool LockFiltered(const index_entry& e, BYTE filter) {
    // Filter 0 leaves the locked recordings, 1 the unlocked ones, and other values leave both.
    if (filter == 0) return (e.flags & kLockedBit) == 0;
    if (filter == 1) return (e.flags & kLockedBit) != 0;
    return false;
}

index_result MakeResult(const index_entry& e, BYTE channel, BYTE tag, BYTE disk, DWORD file_no) {
    index_result r{};
    r.channel = channel;
    r.flags = e.flags;
    r.start = e.start;
    r.end = e.end;
    r.valid = e.valid;
    r.byte2 = e.byte2;
    // Cannot go below zero, since EntryUsable has already refused entries whose end offset is not
    // past the start offset.
    r.size = e.end_offset - e.start_offset;
    r.start_offset = e.start_offset;
    r.tag = tag;
    r.disk = disk;
    // Cut to 16 bits, so file 65,541 is stored as 5. ToggleWalk::IsTarget cuts its number the same
    // way before comparing, and the two must stay alike.
    r.file_no = static_cast<WORD>(file_no & 0xFFFF);
    std::memcpy(r.bus_number, e.bus_number, sizeof(r.bus_number));
    return r;
}

// A current-file record that a walk visits: a channel of the mask, a file inside the
// header's count, and a time window meeting the query's.
bool CurrentRecordWanted(const index_handle& h, int k, const index_query& q) {
    const current_file_info& c = h.header.current[k];
    // k is both the place in the header's array and the channel number, which is why it is tested
    // against the mask.
    return ChannelInMask(static_cast<unsigned>(k), q.channel_mask) && c.file_no != kNoFile &&
           c.file_no < h.header.nr_files && WindowOverlaps(c.start, c.end, q);
}

// Copies the entries that match a query into the caller's array. In format 1 the channel comes
// from the entry and the lock filter applies; in other formats the channel comes from the
// descriptor or the current record's place, and the lock bit is not looked at. The query is held
// by reference and must outlive the walk.
class SearchWalk {
  public:
    SearchWalk(index_handle* h, const index_query& q, index_result* out, int limit, BYTE tag,
               BYTE disk)
        : h_(h), q_(q), out_(out), limit_(limit), tag_(tag), disk_(disk), reader_(h) {}

    int Run() {
        const partition_index_header& hd = h_->header;
        const bool entryChannels = hd.format == 1;
        DescriptorRing ring(h_);
        for (DWORD i = 0; i < hd.nr_used; ++i) {
            file_use_info d{};
            // A short read ends only the ring's part; the current-file records below are still
            // visited.
            if (!ring.Get(i, &d)) break;
            // A descriptor outside the query window is skipped, or (format 1) its walk
            // stops at the first entry: either way no entry needs reading.
            if (d.file_no >= hd.nr_files || !WindowOverlaps(d.start, d.end, q_)) continue;
            if (!entryChannels && !ChannelInMask(d.channel, q_.channel_mask)) continue;
            size_t n = reader_.Read(d.file_no, d.last_entry, entries_);
            for (size_t j = 0; j < n; ++j) {
                const index_entry& e = entries_[j];
                if (entryChannels) {
                    // Leaves the whole file at the first entry of an unwanted channel, so a
                    // complete search relies on a file not mixing wanted and unwanted channels.
                    if (!ChannelInMask(EntryChannel(e), q_.channel_mask)) break;
                    if (LockFiltered(e, q_.lock_filter)) continue;
                }
                // Entries are taken to lie in order of their start, so nothing after this one can
                // begin inside the query.
                if (e.start >= q_.end) break;
                if (!EntryUsable(e, q_)) continue;
                BYTE channel = entryChannels ? static_cast<BYTE>(EntryChannel(e)) : d.channel;
                // -1 means that one more match was found than fits; the array is then full up to
                // the limit.
                if (!Add(e, channel, d.file_no)) return -1;
            }
        }
        // Place 0 is passed over, because channels count from 1.
        for (int k = 1; k <= 16; ++k) {
            if (!CurrentRecordWanted(*h_, k, q_)) continue;
            const current_file_info& c = hd.current[k];
            size_t n = reader_.Read(c.file_no, c.last_entry, entries_);
            for (size_t j = 0; j < n; ++j) {
                const index_entry& e = entries_[j];
                if (e.start >= q_.end) break;
                if (entryChannels && LockFiltered(e, q_.lock_filter)) continue;
                if (!EntryUsable(e, q_)) continue;
                BYTE channel =
                    entryChannels ? static_cast<BYTE>(EntryChannel(e)) : static_cast<BYTE>(k);
                if (!Add(e, channel, c.file_no)) return -1;
            }
        }
        return count_;
    }

  private:
    bool Add(const index_entry& e, BYTE channel, DWORD file_no) {
        if (count_ >= limit_) return false;
        out_[count_++] = MakeResult(e, channel, tag_, disk_, file_no);
        return true;
    }

    index_handle* h_;
    const index_query& q_;
    index_result* out_;
    int limit_;
    BYTE tag_;
    BYTE disk_;
    int count_ = 0;
    EntryReader reader_;
    index_entry entries_[kIndexEntriesPerFile];
};

// Walks the index again to find the entry a search result came from and flips its lock bit on the
// disk. Run gives 1 when the bit was flipped, 0 when the entry was not found, -1 when more than
// `limit` usable entries came before it, and kIndexWriteFailed when the write failed. The query's
// lock filter plays no part here.
class ToggleWalk {
  public:
    ToggleWalk(index_handle* h, const index_query& q, const index_result& target, int limit,
               BYTE disk)
        : h_(h), q_(q), target_(target), limit_(limit), disk_(disk), reader_(h) {}

    int Run() {
        const partition_index_header& hd = h_->header;
        DescriptorRing ring(h_);
        for (DWORD i = 0; i < hd.nr_used; ++i) {
            file_use_info d{};
            if (!ring.Get(i, &d)) break;
            if (d.file_no >= hd.nr_files || !WindowOverlaps(d.start, d.end, q_)) continue;
            size_t n = reader_.Read(d.file_no, d.last_entry, entries_);
            for (size_t j = 0; j < n; ++j) {
                const index_entry& e = entries_[j];
                if (!ChannelInMask(EntryChannel(e), q_.channel_mask)) break;
                int step = Visit(e, d.file_no, j);
                if (step == kStop) break;
                // What is neither "next" nor "stop" is a final result and goes straight to the
                // caller.
                if (step != kNext) return step;
            }
        }
        for (int k = 1; k <= 16; ++k) {
            if (!CurrentRecordWanted(*h_, k, q_)) continue;
            const current_file_info& c = hd.current[k];
            size_t n = reader_.Read(c.file_no, c.last_entry, entries_);
            for (size_t j = 0; j < n; ++j) {
                int step = Visit(entries_[j], c.file_no, j);
                if (step == kStop) break;
                if (step != kNext) return step;
            }
        }
        return 0;
    }

  private:
    // These two steer the loops in Run and share an int with the final results, so they must
    // differ from 1, -1 and kIndexWriteFailed.
    static constexpr int kNext = 2;
    static constexpr int kStop = 3;

    // The entry the result came from: same disk, file, container offset, times and channel.
    bool IsTarget(const index_entry& e, DWORD file_no) const {
        return target_.disk == disk_ && target_.file_no == static_cast<WORD>(file_no & 0xFFFF) &&
               target_.start_offset == e.start_offset && target_.start == e.start &&
               target_.end == e.end && target_.channel == EntryChannel(e);
    }

    int Visit(const index_entry& e, DWORD file_no, size_t j) {
        // Tested before the query's end and the usability checks, so the target is found even
        // where its entry would be skipped or end the file's walk.
        if (IsTarget(e, file_no)) {
            index_entry flipped = e;
            // An exclusive or, so the same call locks and unlocks: flags 0x81 become 0x01, and
            // 0x01 becomes 0x81 again.
            flipped.flags ^= kLockedBit;
            std::uint64_t offset = index_entry_offset(h_, file_no, j);
            // Only this entry in copy A is rewritten. The header's checksum covers header bytes
            // alone, so the copy still verifies afterwards.
            if (!WriteAt(h_->copy_a.get(), offset, &flipped, sizeof(flipped))) {
                std::printf("lock write error at %llu\n", static_cast<unsigned long long>(offset));
                return kIndexWriteFailed;
            }
            // The walk ends here, so the reader's window, which still holds the old flags, is not
            // used again.
            return 1;
        }
        if (e.start >= q_.end) return kStop;
        if (!EntryUsable(e, q_)) return kNext;
        if (++count_ > limit_) return -1;
        return kNext;
    }

    index_handle* h_;
    const index_query& q_;
    const index_result& target_;
    int limit_;
    BYTE disk_;
    int count_ = 0;
    EntryReader reader_;
    index_entry entries_[kIndexEntriesPerFile];
};

// A file that does not open counts as unsound. The stream is closed on return, so it is not held
// open while a repair writes to the same path.
bool VerifyPath(const std::string& path) {
    FilePtr f = platform::OpenDiskFileForReading(path);
    return f && index_verify_file(f.get()) == 1;
}

}  // namespace

DWORD index_header_checksum(const partition_index_header& header) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&header);
    DWORD sum = 0;
    // The sum stops before the checksum field, which therefore must stay behind the fields it
    // covers.
    for (size_t i = 0; i < offsetof(partition_index_header, checksum); ++i) sum += bytes[i];
    return sum;
}

bool index_read_names(const std::string& root, std::string* name_a, std::string* name_b) {
    std::string path = platform::FindDiskFile(root, "file.bin");
    if (path.empty()) return false;
    FilePtr f = platform::OpenDiskFileForReading(path);
    char bytes[2 * kFileBinNameBytes];
    // The file starts with two 32-byte name fields, copy A's first and copy B's second.
    if (!f || std::fread(bytes, 1, sizeof(bytes), f.get()) != sizeof(bytes)) return false;
    const std::string a = DiskNameToPath(FixedText(bytes, kFileBinNameBytes));
    const std::string b = DiskNameToPath(FixedText(bytes + kFileBinNameBytes, kFileBinNameBytes));
    // Both names are checked before either is stored, so the caller gets a new pair or keeps the
    // one it had.
    if (!IsPlainIndexName(a) || !IsPlainIndexName(b)) return false;
    *name_a = a;
    *name_b = b;
    return true;
}

int index_open(index_handle* handle, const std::string& root, IndexAccess access) {
    std::string nameA = "index00.bin", nameB = "index01.bin";
    // The result is not needed: when it is false, the two default names still stand.
    index_read_names(root, &nameA, &nameB);
    const std::string pathA = platform::DiskFilePath(root, nameA);
    const std::string pathB = platform::DiskFilePath(root, nameB);

    // Lets a handle be used again: after a failed open it carries no stream, header or repair
    // failure of the disk before.
    index_close(handle);
    handle->header = partition_index_header{};
    handle->repair_failure.reset();

    std::string readPath = pathA;
    if (!VerifyPath(pathA)) {
        // With neither copy sound there is nothing to repair from, and repair_failure stays empty.
        if (!VerifyPath(pathB)) return 0;
        IndexRepairFailure failure;
        const bool repaired = RepairIndexCopy(pathB, pathA, &failure);
        // Verified again after the repair, because copy B was checked through a stream that has
        // since been closed.
        if (!repaired || !VerifyPath(pathA)) {
            // Copy A cannot be mended (a write-protected card, a link in its place, a write
            // that failed and was undone): the disk is searched through its sound copy B.
            if (repaired) failure.error = EIO;  // copy B changed under the repair
            handle->repair_failure = failure;
            // A lock change is written to copy A, which is not sound here, so only a search may go
            // on with copy B.
            if (access == IndexAccess::Update) return 0;
            readPath = pathB;
        }
    }
    if (access == IndexAccess::Update)
        handle->copy_a = platform::OpenDiskFileForUpdate(pathA);
    else
        handle->copy_a = platform::OpenDiskFileForReading(readPath);
    if (!handle->copy_a) return 0;
    handle->copy_b = platform::OpenDiskFileForReading(pathB);
    // The handle counts as open only with both files, so copy A is given back when copy B fails.
    if (!handle->copy_b) {
        handle->copy_a.reset();
        return 0;
    }
    // Set before the header is read, because index_read_header refuses a handle that is not open.
    handle->open = true;
    // The header is read anew through this stream and its counts checked again, as the file could
    // have changed since it was verified.
    if (!index_read_header(handle) || !HeaderCountsSound(handle->header)) {
        index_close(handle);
        return 0;
    }
    return 1;
}

// May be called repeatedly. The header's values stay in the handle, so `open` is what tells
// whether they may be used.
int index_close(index_handle* handle) {
    handle->copy_a.reset();
    handle->copy_b.reset();
    handle->open = false;
    return 1;
}

int index_read_header(index_handle* handle) {
    if (!handle->open) return 0;
    partition_index_header header{};
    // Read into a local first, so a short read leaves the handle's header as it was.
    if (ReadAt(handle->copy_a.get(), 0, &header, sizeof(header)) != sizeof(header)) return 0;
    handle->header = header;
    return 1;
}

int index_verify_file(std::FILE* stream) {
    partition_index_header h{};
    if (ReadAt(stream, 0, &h, sizeof(h)) != sizeof(h)) {
        std::printf("read file error\n");
        return 0;
    }
    // The counts are checked before the length, because the expected length is worked out from
    // nr_files.
    if (!HeaderCountsSound(h)) {
        std::printf("count file error\n");
        return 0;
    }
    // The length must match exactly; a longer file is refused as well as a shorter one.
    if (fseeko(stream, 0, SEEK_END) != 0 ||
        static_cast<std::uint64_t>(ftello(stream)) != index_file_length(h.nr_files)) {
        std::printf("file len error\n");
        return 0;
    }
    if (index_header_checksum(h) != h.checksum) {
        std::printf("verify error\n");
        return 0;
    }
    return 1;
}

int index_copy_file(const std::string& source, const std::string& target) {
    IndexRepairFailure failure;
    return RepairIndexCopy(source, target, &failure) ? 1 : 0;
}

std::uint64_t index_entry_offset(const index_handle* handle, std::uint64_t file_no,
                                 std::uint64_t entry) {
    if (!handle->open) return 0;
    // The descriptor area is sized by nr_files and not by nr_used, so a file's entry block stays
    // in place however many descriptors are in use.
    return kIndexHeaderSize + kIndexDescriptorSize * handle->header.nr_files +
           kIndexEntryBlockSize * file_no + sizeof(index_entry) * entry;
}

int index_match_event(BYTE flags, BYTE event_mask) {
    if ((flags & 0x0F) == 0) return 0;
    if ((event_mask & 0x1F) == 0) return 0;
    // Mask bit 0x10 takes any entry that has an event bit. Otherwise a shared bit is needed: flags
    // 0x05 match mask 0x04 but not 0x02, and flags 0x80 alone match nothing.
    if (event_mask & 0x10) return 1;
    return (flags & event_mask & 0x0F) != 0 ? 1 : 0;
}

int index_search(index_handle* handle, index_query* query, index_result* results, int limit,
                 BYTE tag, BYTE disk) {
    if (!handle->open) return 0;
    // The caller's query is changed: it carries the format of the disk searched last, by which the
    // results can be read.
    if (handle->header.nr_files != 0) query->format = handle->header.format;
    if (!HeaderCountsSound(handle->header)) return 0;
    auto walk =
        std::make_unique<SearchWalk>(handle, *query, results, std::max(limit, 0), tag, disk);
    return walk->Run();
}

int index_search_all(const std::string* roots, int count, index_query* query, index_result* results,
                     int limit, std::vector<IndexRepairFailure>* repair_failures) {
    if (count <= 0) return 0;
    limit = std::max(limit, 0);
    int total = 0;
    for (int i = 0; i < count; ++i) {
        index_handle handle;
        const int opened = index_open(&handle, roots[i]);
        // Passed on even when the open succeeded, since the search may be running on copy B while
        // copy A stays damaged.
        if (handle.repair_failure && repair_failures) {
            repair_failures->push_back(*handle.repair_failure);
            repair_failures->back().disk = i;
        }
        if (!opened) continue;
        // Each disk writes behind the results of those before it and gets only the room that is
        // left.
        int found =
            index_search(&handle, query, results + total, limit - total, 0, static_cast<BYTE>(i));
        index_close(&handle);
        if (found == -1) {
            // On -1 the array has been filled up to the limit, so all of it is sorted, results of
            // earlier disks included.
            index_sort_results(results, limit);
            return -1;
        }
        total += found;
    }
    if (total != 0) index_sort_results(results, total);
    return total;
}

int index_sort_results(index_result* results, int count) {
    if (count < 2) return 1;
    std::vector<DWORD> starts(static_cast<size_t>(count));
    for (size_t i = 0; i < starts.size(); ++i) starts[i] = results[i].start;
    const std::vector<size_t> order = index_bubble_order(starts);
    std::vector<index_result> sorted(order.size());
    // Built in a second array, because `order` holds places in the old one and writing there
    // directly would overwrite results not yet moved.
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = results[order[i]];
    std::copy(sorted.begin(), sorted.end(), results);
    return 1;
}

// The handle must have been opened for update, or the write of the flipped entry fails. The
// results are those of ToggleWalk::Run, with 0 also for a handle that is not open or has unsound
// counts.
int index_toggle_lock(index_handle* handle, const index_query* query, index_result result,
                      int limit, BYTE /*tag*/, BYTE disk) {
    if (!handle->open || !HeaderCountsSound(handle->header)) return 0;
    auto walk = std::make_unique<ToggleWalk>(handle, *query, result, limit, disk);
    return walk->Run();
}

// The roots must be in the order the search had, because the result's disk number is compared with
// the place in this list. Gives 1 once the bit is flipped and 0 otherwise, with errno telling a
// failed write from an entry not found.
int index_toggle_lock_all(const std::string* roots, int count, const index_query* query,
                          index_result result, int limit,
                          std::vector<IndexRepairFailure>* repair_failures) {
    int earlier = 0;
    for (int i = 0; i < count; ++i) {
        index_handle handle;
        const int opened = index_open(&handle, roots[i], IndexAccess::Update);
        if (handle.repair_failure && repair_failures) {
            repair_failures->push_back(*handle.repair_failure);
            repair_failures->back().disk = i;
        }
        if (!opened) continue;
        int r = index_toggle_lock(&handle, query, result, limit - earlier, 0, static_cast<BYTE>(i));
        const int error = errno;  // why the write failed, before the close can change it
        index_close(&handle);
        if (r == 1) return 1;
        // A failed write means the entry was found on this disk, so the remaining disks are not
        // tried.
        if (r == kIndexWriteFailed) {
            errno = error;
            return 0;
        }
        earlier += r;
    }
    errno = 0;  // not found, or refused: no system error to tell
    return 0;
}

std::string index_bus_number(const index_result& result) {
    return FixedText(result.bus_number, sizeof(result.bus_number));
}
