#include "media/disk/recorder_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/disk_files.h"

LogBlock* logs = nullptr;
std::atomic<BYTE> g_logLanguage{1};

namespace {

constexpr BYTE kEmptyType = 0xFF;

bool IsAlarm(const LogRecord& r) {
    return (r.type >> 4) == 0;
}

bool TypeMatches(BYTE queryType, BYTE recordType) {
    if (queryType >= 0x40 && queryType <= 0x4F) return true;
    return (static_cast<signed char>(queryType) >> 4) ==
           (static_cast<signed char>(recordType) >> 4);
}

bool InRange(const LogRecord& r, const LogQuery& q) {
    return q.from <= r.time && r.time <= q.to;
}

// Puts `r` into a ring at its write index, counting up to the ring's size.
void PutInRing(LogRecord* ring, WORD* index, WORD* length, const LogRecord& r) {
    ring[*index] = r;
    if (*length < kLogRingSize) ++*length;
    *index = static_cast<WORD>((*index + 1) % kLogRingSize);
}

// Appends the decimal digits of a ring counter.
char* PutNumber(char* out, unsigned value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// The digits of 0..999, which every ring counter of a file's read is: three characters and
// their count, so that a counter is one fixed-size copy.
struct SmallNumbers {
    char text[1000][4] = {};
    constexpr SmallNumbers() {
        for (unsigned v = 0; v < 1000; ++v) {
            const int n = v >= 100 ? 3 : v >= 10 ? 2 : 1;
            unsigned rest = v;
            for (int i = n - 1; i >= 0; --i, rest /= 10) text[v][i] = char('0' + rest % 10);
            text[v][3] = char(n);
        }
    }
};
constexpr SmallNumbers kSmallNumbers;

inline char* PutCounter(char* out, unsigned value) {
    if (value >= 1000) return PutNumber(out, value);
    const char* digits = kSmallNumbers.text[value];
    std::memcpy(out, digits, 3);
    return out + digits[3];
}

template <std::size_t N>
inline char* Put(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + (N - 1);
}

// The pieces of an insert's diagnostic line for one ring.
struct AlarmLine {
    static constexpr char kIndex[] = "insert_log_item logs->index_alarm=";
    static constexpr char kSaved[] = " logs->saved_alarm=";
    static constexpr char kLength[] = " logs->length_alarm=";
};
struct NormalLine {
    static constexpr char kIndex[] = "insert_log_item logs->index_normal=";
    static constexpr char kSaved[] = " logs->saved_normal=";
    static constexpr char kLength[] = " logs->length_normal=";
};
constexpr char kLognoLine[] = "\nthe logno is 0\n";
constexpr std::size_t kLongestLines = 160;

// The two diagnostic lines of an inserted record, as printf would print them, made by hand:
// a log of a million records prints two million lines. Gives the end of the text.
template <typename Line>
char* PutInsertLines(char* out, WORD index, WORD saved, WORD length) {
    out = Put(out, Line::kIndex);
    out = PutCounter(out, index);
    out = Put(out, Line::kSaved);
    out = PutCounter(out, saved);
    out = Put(out, Line::kLength);
    out = PutCounter(out, length);
    return Put(out, kLognoLine);
}

// Where the diagnostic lines of inserted records go: gathered here and written to standard
// output in large writes, in their order.
class InsertLines {
  public:
    ~InsertLines() { Flush(); }
    // Room for one record's lines.
    char* Room() {
        if (used_ + kLongestLines > sizeof(buffer_)) Flush();
        return buffer_ + used_;
    }
    void Used(char* end) { used_ = std::size_t(end - buffer_); }
    void Flush() {
        if (used_ > 0) fwrite_unlocked(buffer_, 1, used_, stdout);
        used_ = 0;
    }

  private:
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// Puts a record that is not empty into its ring, with its diagnostic lines when asked for.
void InsertRecord(LogBlock* block, const LogRecord& record, InsertLines* lines) {
    LogRecord* slot;
    char* out = lines ? lines->Room() : nullptr;
    if (IsAlarm(record)) {
        slot = &block->alarm[block->index_alarm];
        PutInRing(block->alarm, &block->index_alarm, &block->length_alarm, record);
        if (out)
            out = PutInsertLines<AlarmLine>(out, block->index_alarm, block->saved_alarm,
                                            block->length_alarm);
    } else {
        slot = &block->normal[block->index_normal];
        PutInRing(block->normal, &block->index_normal, &block->length_normal, record);
        if (out)
            out = PutInsertLines<NormalLine>(out, block->index_normal, block->saved_normal,
                                             block->length_normal);
    }
    slot->text[sizeof(slot->text) - 1] = 0;
    if (lines) lines->Used(out);
}

// A year's log holds some 400,000 records: their two lines each (tens of megabytes, seconds
// on a terminal) are written only when the variable is set to anything but 0.
bool RecordLinesWanted() {
    const char* wanted = std::getenv(kRecordLinesVariable);
    return wanted && *wanted && std::strcmp(wanted, "0") != 0;
}

// Records taken from the file per read: whole records, about 150 KB.
constexpr std::size_t kRecordsPerRead = 4096;

// A ring whose slot order is not time order (it wrapped) is put in time order.
void OrderRing(LogRecord* ring, WORD length) {
    for (WORD i = 1; i < length; ++i) {
        if (ring[i].time < ring[i - 1].time) {
            sort_logs_ascending(ring, length);
            return;
        }
    }
}

}  // namespace

int load_logs(const char* name) {
    free_logs();
    logs = static_cast<LogBlock*>(std::malloc(sizeof(LogBlock)));
    if (!logs) {
        std::printf("### malloc logs fail\n");
        return -1;
    }
    init_logs();
    int result = read_log_file(name);
    if (result != 0) std::printf("read log error\n");
    return result;
}

void init_logs() {
    if (!logs) return;
    logs->index_normal = logs->saved_normal = logs->length_normal = 0;
    logs->index_alarm = logs->saved_alarm = logs->length_alarm = 0;
    for (int i = 0; i < kLogRingSize; ++i) {
        logs->normal[i] = LogRecord{};
        logs->alarm[i] = LogRecord{};
        logs->normal[i].type = kEmptyType;
        logs->alarm[i].type = kEmptyType;
    }
}

int read_log_file(const char* name) {
    if (!logs || !name) return -1;
    std::printf("the file name is %s\n", name);
    FilePtr f = platform::OpenDiskFileForReading(name);  // the log is only read
    if (!f) {
        std::perror("fopen");
        return -1;
    }
    {
        std::fflush(stdout);  // the lines printed before come first
        std::unique_ptr<InsertLines> lines;
        if (RecordLinesWanted()) lines = std::make_unique<InsertLines>();
        // Records in file order, read many at a time; a partial record at the end is not one.
        std::unique_ptr<LogRecord[]> chunk(new LogRecord[kRecordsPerRead]);
        std::size_t got;
        while ((got = std::fread(chunk.get(), sizeof(LogRecord), kRecordsPerRead, f.get())) > 0) {
            for (std::size_t i = 0; i < got; ++i)
                if (chunk[i].type != kEmptyType) InsertRecord(logs, chunk[i], lines.get());
            if (got < kRecordsPerRead) break;
        }
    }
    f.reset();
    std::printf("read_log_file index_alarm=%d saved_alarm=%d length_alarm=%d\n", logs->index_alarm,
                logs->saved_alarm, logs->length_alarm);
    std::printf("read_log_file index_normal=%d saved_normal=%d length_normal=%d\n",
                logs->index_normal, logs->saved_normal, logs->length_normal);
    OrderRing(logs->normal, logs->length_normal);
    OrderRing(logs->alarm, logs->length_alarm);
    logs->saved_alarm = logs->index_alarm;
    logs->saved_normal = logs->index_normal;
    return 0;
}

int insert_log_item(const LogRecord* record) {
    if (!record || record->type == kEmptyType) return -1;
    if (!logs) {
        std::printf("logs is nul\n");
        return -1;
    }
    if (!RecordLinesWanted()) {
        InsertRecord(logs, *record, nullptr);
        return 0;
    }
    InsertLines lines;
    InsertRecord(logs, *record, &lines);
    return 0;
}

// Both sorts keep records of equal time in their order, as the recorder's bubble sorts do.
int sort_logs_ascending(LogRecord* records, WORD count) {
    if (!records || count <= 1) return -1;
    std::stable_sort(records, records + count,
                     [](const LogRecord& a, const LogRecord& b) { return a.time < b.time; });
    return 0;
}

int sort_logs_descending(LogRecord* records, WORD count) {
    if (!records || count <= 1) return -1;
    std::stable_sort(records, records + count,
                     [](const LogRecord& a, const LogRecord& b) { return a.time > b.time; });
    return 0;
}

int search_logs(const LogQuery* query, LogSearchResult* result) {
    if (!logs) {
        std::printf("logs is null\n");
        return result ? result->count : 0;
    }
    result->count = 0;
    filter_logs(query, result, logs->alarm, logs->length_alarm);
    filter_logs(query, result, logs->normal, logs->length_normal);
    if (result->count >= 2) {
        std::printf("before resort!\n");
        sort_logs_descending(result->records, result->count);
    }
    return result->count;
}

int filter_logs(const LogQuery* query, LogSearchResult* result, const LogRecord* records,
                int count) {
    if (count > kLogRingSize) std::printf("warning:log num err:%d\n", count);
    for (int i = 0; i < count && result->count < kLogResultCapacity; ++i) {
        const LogRecord& r = records[i];
        if (r.type == kEmptyType) continue;
        bool keep;
        if (query->mode == 0)
            keep = TypeMatches(query->type, r.type) && InRange(r, *query);
        else if (query->mode == 1)
            keep = TypeMatches(query->type, r.type);
        else
            keep = InRange(r, *query);
        if (keep) result->records[result->count++] = r;
    }
    return result->count;
}

void free_logs() {
    std::free(logs);
    logs = nullptr;
}
