// Clearing a recorder disk: both index copies are rewritten as a fresh, empty index for the
// same number of recording files, and the first header object (68 bytes) of every
// recording file is zeroed, so the recorder treats the disk as empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

struct partition_index_header;

// How clearing a whole disk ended.
struct DiskClearResult {
    bool cleared = false;
    bool written = false;  // something was written before the failure (and then put back)
    std::string reason;    // the first reason it was not cleared: "<file>: <system text>"
    std::vector<std::string> unrestored;  // files that could not be put back, each with why
};

// Fills a fresh header for `nr_files` files; 0, or -1 for a null header or nr_files <= 0.
int fillindexfilehead(int nr_files, partition_index_header* header);

class CDiskFormatter {
  public:
    static constexpr int kModeSetIndex = 1;  // the counter follows the file index
    static constexpr int kModeAddOne = 2;    // the counter grows by one per file
    static constexpr int kClearedBytes = 68;

    CDiskFormatter() = default;
    ~CDiskFormatter() { nr_files_ = 0; }
    CDiskFormatter(const CDiskFormatter&) = delete;
    CDiskFormatter& operator=(const CDiskFormatter&) = delete;

    void SetDiskPath(const std::string& root) { root_ = root; }
    void SetMode(int mode) { mode_ = mode; }
    // The progress counter that ClearRecordFiles advances (the progress dialog's).
    void SetProgressCounter(std::atomic<int>* counter) { progress_ = counter; }
    // Told the work done as it goes: per index copy one step for each file's entry block
    // written, and per recording file one step as its header is read and kept (ClearDisk
    // only) and one as it is cleared.
    void SetStepHook(std::function<void(std::int64_t steps)> hook) { step_ = std::move(hook); }
    int GetFileCount() const { return nr_files_; }

    // 0 when both index copies were rewritten, -1 otherwise (copy B is left alone when
    // copy A fails).
    int FormatIndexFiles(const std::string& root);
    // Rewrites one index copy in place; 0 or -1 (also for a link in the copy's place).
    int ResetIndexFile(const std::string& root, const std::string& name);
    // Zeroes the first bytes of recording files 0 .. count-1 of the stored root; the
    // number of files present that could not be cleared (missing files are skipped, a link
    // in a file's place is not followed and counts as not cleared).
    int ClearRecordFiles(int count);

    // Both index copies and the recording files of the disk at `root`, as one change: every
    // file it will write is opened for writing and its bytes to be overwritten are read
    // before anything is written, so a file that refuses leaves the disk untouched; a write
    // that fails midway puts back what was already written. Missing recording files are
    // skipped; a link, folder or other non-file in a recording file's place refuses the disk.
    DiskClearResult ClearDisk(const std::string& root);

  private:
    void Advance(int index);

    std::string root_;
    int nr_files_ = 0;
    int mode_ = kModeSetIndex;
    std::atomic<int>* progress_ = nullptr;
    std::function<void(std::int64_t)> step_;
};
