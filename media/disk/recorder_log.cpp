#include "media/disk/recorder_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/disk_files.h"

LogBlock* logs = nullptr;
BYTE g_logLanguage = 1;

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

// The pieces of an insert's diagnostic line for one ring.
struct InsertLineText {
    std::string_view index, saved, length;
};
constexpr InsertLineText kAlarmLine = {
    "insert_log_item logs->index_alarm=", " logs->saved_alarm=", " logs->length_alarm="};
constexpr InsertLineText kNormalLine = {
    "insert_log_item logs->index_normal=", " logs->saved_normal=", " logs->length_normal="};
constexpr std::string_view kLognoLine = "\nthe logno is 0\n";

char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// While a file is read, the diagnostic lines of its records gather here and go out in large
// writes, in their order; outside a read each insert writes its own lines.
class InsertLineBatch {
  public:
    InsertLineBatch() { active_ = this; }
    ~InsertLineBatch() {
        Flush();
        active_ = nullptr;
    }
    static InsertLineBatch* Active() { return active_; }
    void Add(const char* text, std::size_t size) {
        if (used_ + size > sizeof(buffer_)) Flush();
        std::memcpy(buffer_ + used_, text, size);
        used_ += size;
    }

  private:
    void Flush() {
        if (used_ > 0) fwrite_unlocked(buffer_, 1, used_, stdout);
        used_ = 0;
    }
    static thread_local InsertLineBatch* active_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};
thread_local InsertLineBatch* InsertLineBatch::active_ = nullptr;

// The two diagnostic lines of every inserted record, as printf would print them, made by hand:
// a log of a million records prints two million lines.
void PrintInsertLines(bool alarm, WORD index, WORD saved, WORD length) {
    const InsertLineText& text = alarm ? kAlarmLine : kNormalLine;
    char line[160];
    char* out = Put(line, text.index);
    out = PutNumber(out, index);
    out = Put(out, text.saved);
    out = PutNumber(out, saved);
    out = Put(out, text.length);
    out = PutNumber(out, length);
    out = Put(out, kLognoLine);
    if (InsertLineBatch* batch = InsertLineBatch::Active())
        batch->Add(line, std::size_t(out - line));
    else
        fwrite_unlocked(line, 1, std::size_t(out - line), stdout);
}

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
    LogRecord record;
    {
        std::fflush(stdout);  // the lines printed before come first
        auto batch = std::make_unique<InsertLineBatch>();
        while (std::fread(&record, 1, sizeof(record), f.get()) == sizeof(record))
            insert_log_item(&record);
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
    LogRecord r = *record;
    r.text[sizeof(r.text) - 1] = 0;
    if (IsAlarm(r)) {
        PutInRing(logs->alarm, &logs->index_alarm, &logs->length_alarm, r);
        PrintInsertLines(true, logs->index_alarm, logs->saved_alarm, logs->length_alarm);
    } else {
        PutInRing(logs->normal, &logs->index_normal, &logs->length_normal, r);
        PrintInsertLines(false, logs->index_normal, logs->saved_normal, logs->length_normal);
    }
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
