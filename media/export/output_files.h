// The one writer of every output file (back-up, export, cut, the converter's AVI, the log
// export, snapshots and saved pictures), and what those outputs share: the free-space test of
// the target folder and the cleaning of disk texts that go into names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The folder part of a path ("." without one).
std::string FolderOf(const std::string& path);

// A target that is a device, a fifo or a socket: not an errno (Linux has none for it), so
// the callers that show a failure's reason tell it by this value.
constexpr int kTargetNotFileError = -2;

// What a target names before an output takes its place; a link counts as what it points to.
enum class OutputTargetKind { Missing, File, Folder, Other };
OutputTargetKind TargetKindOf(const std::string& target);

// Removes the hidden temporaries of outputs (OutputFile) in the folder that no writer holds
// now: a writer holds its temporary by a lock on the open file, which the system drops when
// the writer ends, however it ends. Every other file stays.
void RemoveStaleTemporaries(const std::string& folder);

// True when a writer (of any process, or of this one) holds a temporary of `target` now,
// other than the temporary `own`.
bool IsTargetBeingWritten(const std::string& target, const std::string& own = std::string());

// One output written under a hidden temporary beside its target and renamed over the target
// only when whole. Create makes the temporary exclusively and holds it by a lock; the writer
// then writes TemporaryName() (by its own descriptor, closed before PutInPlace), calling
// WriteBack as it goes; PutInPlace syncs the data, renames the temporary over the target
// (keeping the replaced file's mode) and syncs the folder, so that a success told is a file
// on the disk. Until then, and after any failure, the target is what it was before; the
// destructor removes a temporary left.
class OutputFile {
  public:
    explicit OutputFile(const std::string& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Target() const { return target_; }
    // Empty until Create succeeds.
    const std::string& TemporaryName() const { return temp_; }
    // Refuses a folder (EISDIR) or a device, fifo or socket (kTargetNotFileError) as target;
    // removes the folder's stale temporaries (unless the caller, writing many outputs into
    // one folder, has just done so); makes the temporary, empty and locked, so that a folder
    // that takes no file says why before anything is written. False with the reason in
    // *systemError.
    bool Create(int* systemError, bool removeStale = true);
    // Sends what the writer has written so far to the disk, waiting for all but the last
    // few megabytes: the writer's progress then follows what the disk has taken, and the
    // sync at the end is short. Cheap to call often (after each chunk or frame).
    void WriteBack();
    // Syncs the temporary, renames it over the target (a link of that name is replaced
    // itself, never the file it points to) and syncs the folder. False with the system's
    // error in *systemError when a step fails; before the rename the target stays as it was.
    bool PutInPlace(int* systemError);

  private:
    void Release();

    std::string target_;
    std::string temp_;
    int fd_ = -1;                  // the temporary, locked while it is written
    std::uint64_t sentBytes_ = 0;  // the temporary's bytes WriteBack has sent to the disk
    bool placed_ = false;
};

// Writes a whole output of the bytes through OutputFile. False with the reason in
// *systemError (kTargetNotFileError for a device or fifo named as target).
bool WriteOutputFile(const std::string& target, const void* bytes, std::size_t size,
                     int* systemError, bool removeStale = true);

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
