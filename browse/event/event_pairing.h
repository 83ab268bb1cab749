// The recorder's events without widgets: where the event file lies, its type names, and the
// pairing of begin and end edges into the listed events of a time range.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "media/disk/recorder_events.h"

// The begin record of every listed event (element n: row number n + 1), newest first, and the
// record that ended it or one 60 seconds after its begin. Written by the event page on the UI
// thread; read by event play on the UI thread.
extern std::vector<EventRecord> g_eventStartRecords;
extern std::vector<EventRecord> g_eventEndRecords;

struct EventFileLocation {
    std::string path;  // event01.bin, the file system's bytes; empty when none was found
    std::string root;  // the drive root that holds it
};

// The first of `roots` that holds event00.bin and event01.bin, their names in any case.
EventFileLocation FindEventFile(const std::vector<std::string>& roots);

// The sixteen type names of a name block, converted from code page 936; the one conversion
// the combo, the list column and the type filter use.
std::vector<QString> EventTypeNames(const BYTE* names, std::size_t size);

struct ListedEvent {
    int index = 0;  // 0-based: the row number - 1 and the position in the two lists
    DWORD begin = 0;
    DWORD end = 0;
    int type = 0;  // 0..14
};

struct EventSearch {
    bool ok = false;  // false when a reader failed
    std::vector<ListedEvent> events;
    std::vector<EventRecord> starts;
    std::vector<EventRecord> ends;
};

// Pairs the records with time >= from (`followUp`, any order) into events begun in [from, to]:
// newest begin first, types in ascending order per record; only types whose name equals
// `typeName` when it is given. Each begin is ended by the first later record of the
// time-sorted list with its end bit; a record with its begin bit first, or no such record,
// ends it 60 seconds after the begin.
EventSearch PairEvents(std::vector<EventRecord> followUp, DWORD to,
                       const std::vector<QString>& names, const QString* typeName);

// Reads the names and the records since `from` of the event file and pairs them.
EventSearch SearchEventFile(const std::string& path, DWORD from, DWORD to, int typeFilter,
                            const QString& typeName, std::vector<QString>* names);
