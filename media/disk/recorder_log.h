// The recorder's log.bin: operation and alarm records read into two rings of 512 records,
// searched by type and time, and turned into display texts in one of four log languages.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/win_types.h"

constexpr int kLogRingSize = 512;
constexpr int kLogResultCapacity = 2 * kLogRingSize;

#pragma pack(push, 1)

struct LogRecord {
    BYTE type;  // 0xFF empty; high nibble main type, low nibble sub kind
    DWORD time;
    char text[32];  // code page text; the last byte is forced to 0 when taken in
};

struct LogBlock {
    WORD index_normal;
    WORD saved_normal;
    WORD length_normal;
    WORD index_alarm;
    WORD saved_alarm;
    WORD length_alarm;
    LogRecord normal[kLogRingSize];
    LogRecord alarm[kLogRingSize];
};

struct LogQuery {
    BYTE mode;  // 0 type and time, 1 type only, other time only
    BYTE type;  // 0x40..0x4F any type, otherwise its high nibble
    DWORD from;
    DWORD to;
};

struct LogSearchResult {
    WORD count;
    LogRecord records[kLogResultCapacity];
};

#pragma pack(pop)

static_assert(sizeof(LogRecord) == 37, "log record is 37 bytes");
static_assert(sizeof(LogQuery) == 10, "log query is 10 bytes");

// The block of the last load (null until a load, and after free_logs).
extern LogBlock* logs;
// The log language of the shown program language: 0 Simplified Chinese, 1 English, 2 Traditional
// Chinese, 3 Russian. Written only through set_log_language, by the UI thread at start and on a
// language change; read by get_log_text on any thread. The log search worker does not read it:
// its texts follow the program language it was started with.
extern std::atomic<BYTE> g_logLanguage;

// The environment variable that asks for the two diagnostic lines of every record read or
// inserted ("insert_log_item ..." and "the logno is 0"); without it only the lines of the file
// as a whole and of the search reach standard output.
constexpr char kRecordLinesVariable[] = "KORVANE_LOG_RECORD_LINES";

int load_logs(const char* name);
void init_logs();
int read_log_file(const char* name);
int insert_log_item(const LogRecord* record);
int sort_logs_ascending(LogRecord* records, WORD count);
int sort_logs_descending(LogRecord* records, WORD count);
int search_logs(const LogQuery* query, LogSearchResult* result);
int filter_logs(const LogQuery* query, LogSearchResult* result, const LogRecord* records,
                int count);
void free_logs();

// The log language of a program language index (0..4).
BYTE log_language_of(int programLanguage);
// Sets g_logLanguage from the program language (0..4); UI thread only.
void set_log_language(int programLanguage);
// The text of a log code in g_logLanguage; null when the code has none.
const wchar_t* get_log_text(int code);
// Writes the type text of a record (main type, sub kind) in `programLanguage`'s log language
// into `buffer` of `bufferChars` wide characters, always NUL-terminated. Leaves g_logLanguage
// as it is, so a worker may call it.
void get_log_type_texts(int mainType, int subKind, wchar_t* buffer, std::size_t bufferChars,
                        int programLanguage);
// A channel or item name of a record's text in the program's language; unknown texts are
// returned unchanged. Leaves g_logLanguage as it is, so a worker may call it.
std::wstring translate_channel_name(const std::wstring& text, int programLanguage);
