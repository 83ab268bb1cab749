// The work of clearing recorder disks, without widgets: what the question shows of each disk,
// and the job that clears exactly those disks. A disk is cleared only when it is still the
// disk the question described (same root, same device, same index headers) and both of its
// index copies can be rewritten; otherwise it is left as it was and reported.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/progress/job_state.h"
#include "shell/recorder_drives.h"

constexpr std::size_t kIndexHeaderBytes = 512;

// One disk as the question saw it.
struct ClearDisk {
    RecorderDrive drive;
    QString label;        // the volume's label; empty for none
    bool folder = false;  // a folder named in KORVANE_RECORDER_ROOTS, not a volume's root
    int nrFiles = 0;      // recording files of index copy A's header; 0 when unreadable
    // The two index headers as read for the question; empty when a copy could not be read.
    std::vector<std::uint8_t> headerA, headerB;
};

// The disks to ask about, in drive order, read from `drives` (ProbeRecorderDrives).
std::vector<ClearDisk> DescribeClearDisks(const std::vector<RecorderDrive>& drives);

// The job's counter: per disk one step for each file in each index copy, and per recording
// file one as its header is read and kept and one as it is cleared.
constexpr std::int64_t kClearStepsPerFile = 4;
std::int64_t DiskClearTotal(const std::vector<ClearDisk>& disks);

// Why a disk was not cleared (in the order checked).
enum class ClearRefusal {
    None,
    Replaced,  // another card or folder now stands at the root
    BadIndex,  // a copy is missing, not a regular file, unreadable, or not its own length
    Refused,   // a file it would write refused, or a write failed: see the reason
};

// A disk the job did not clear.
struct ClearFailure {
    std::size_t disk = 0;  // its index in the job's list
    ClearRefusal refusal = ClearRefusal::None;
    std::string reason;                   // Refused: "<file>: <system text>"
    bool written = false;                 // a write failed midway and what it wrote was put back
    std::vector<std::string> unrestored;  // files that could not be put back, each with why
};

// The checks made before anything of a disk is written; None when it may be cleared.
ClearRefusal CheckClearDisk(const ClearDisk& disk);

// Clears each disk in turn, advancing the job; the disks not cleared go to `failed` (owned
// by the caller, read once the job has ended). Done only when every disk was cleared; a
// disk not cleared is left as it was (but for the files `unrestored` names). The job ends
// Aborted when any disk failed: its starter tells the user which and why.
shell::JobOutcome RunDiskClear(shell::JobState& job, const std::vector<ClearDisk>& disks,
                               std::vector<ClearFailure>* failed);
