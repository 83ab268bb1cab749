// What every writer of output files (back-up, export, cut, the converter's AVI, the log
// export) shares about the files it makes: the hidden temporary name beside the target that a
// finished output is renamed from, the free-space test of the target folder and the cleaning
// of disk texts that go into names.
#pragma once

#include <cstdint>
#include <string>

// The folder part of a path ("." without one).
std::string FolderOf(const std::string& path);

// A hidden name beside the target that no other job of this process uses:
// ".<name>.<process id>.<counter>.part".
std::string TemporaryPath(const std::string& target);

// Removes the hidden temporaries (TemporaryPath) that processes no longer running left in
// the folder; those of running processes and every other file stay.
void RemoveStaleTemporaries(const std::string& folder);

// True when a running process (this one included) writes a temporary of `target` now, other
// than the temporary `own`.
bool IsTargetBeingWritten(const std::string& target, const std::string& own = std::string());

// What a target names before an output takes its place; a link counts as what it points to.
enum class OutputTargetKind { Missing, File, Folder, Other };
OutputTargetKind TargetKindOf(const std::string& target);

// One output written under a hidden temporary beside its target and renamed over the target
// only when whole: the writer makes TemporaryName(), then PutInPlace. Until then, and after
// any failure, the target is what it was before; the destructor removes a temporary left.
class OutputFile {
  public:
    explicit OutputFile(const std::string& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Target() const { return target_; }
    const std::string& TemporaryName() const { return temp_; }
    // Makes the temporary, empty, so that a target folder that takes no file says why before
    // anything is written. False with the system's error in *systemError.
    bool Create(int* systemError);
    // Renames the temporary over the target: a link of that name is replaced itself, never
    // the file it points to. False with the system's error in *systemError when it fails.
    bool PutInPlace(int* systemError);

  private:
    std::string target_;
    std::string temp_;
    bool placed_ = false;
};

// True when the folder lacks room for `bytes` plus one MiB; false when it cannot be asked.
bool IsDiskSpaceShort(const std::string& folder, std::uint64_t bytes);

// A text made fit for one file name (UTF-8): separators, control characters and the
// characters reserved on common file systems become "_", and so does a leading ".".
std::string CleanFileNameText(const std::string& text);

// True when both paths name one file (or would, once made).
bool IsSameFilePath(const std::wstring& a, const std::wstring& b);

// Stored bytes of a recording: `recordingBytes` when given (the index's size on a recorder
// disk), else the file's length from `base`; 0 when neither is known.
std::uint64_t StoredRecordingBytes(const std::wstring& source, std::int64_t base,
                                   std::uint64_t recordingBytes);

// A file-size limit must end a write with an error, not end the program.
void IgnoreFileSizeSignal();
