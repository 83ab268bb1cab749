// The PC's drives as the player sees them: mounted volumes plus the folders named in
// KORVANE_RECORDER_ROOTS, and which of them are recorder disks.
#pragma once

#include <QString>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// A drive is its root path and the volume it holds: the same mount point holding another card
// is another drive, and the same card put back there (under whatever device name the system
// gives it then) is the same drive. Drives are compared as whole paths, never as parts of a
// text.
struct LogicalDrive {
    QString root;    // absolute, without a trailing '/' (except "/" itself)
    QString device;  // the volume's device; for a named folder, the device of its volume
    // Tells another card at the same root apart, from the card's own marks (DriveIdentity).
    QString identity;
    bool operator==(const LogicalDrive& other) const {
        return root == other.root && identity == other.identity;
    }
    bool operator!=(const LogicalDrive& other) const { return !(*this == other); }
};

struct RecorderDrive {
    LogicalDrive drive;
    std::string rootUtf8;  // the root as the file system's bytes, for the disk readers
};

// True for a mounted volume that can hold a recorder card: not the root file system, not a
// pseudo, overlay, tmpfs or network file system.
bool IsDriveVolume(const QString& rootPath, const QString& fileSystemType);

// The folders of a KORVANE_RECORDER_ROOTS text (':'-separated; empty parts skipped), made
// canonical (cleaned only when the folder does not exist), each once.
std::vector<QString> ParseRecorderRoots(const QString& text);

// The mounted volumes that pass IsDriveVolume, sorted by root path, then the folders of
// KORVANE_RECORDER_ROOTS in their order; each place once, under the first of its names (a
// bind mount, a named folder that is also a mount point or the folder a bind mount shows are
// one drive). A volume that does not answer is left out after a short time (DriveProber).
std::vector<LogicalDrive> ListLogicalDrives();

// The drive at `root` as the system shows it now (root, device and identity); an empty
// record when no drive has that root. Probes the disks: call it outside any lock.
LogicalDrive DriveAt(const QString& root);

// One line per drive, "root<TAB>device", run together; keeps no state. For showing only: a
// root may hold a tab or a line feed, so code compares the records of ListLogicalDrives.
QString DriveListText(const std::vector<LogicalDrive>& drives);

// A recorder disk's root holds INDEX00.bin, INDEX01.bin and QUOBDVR (files or folders), their
// names matched in any case. `answers`, when given, counts the entries the disk gave.
bool IsRecorderRoot(const QString& root, std::atomic<unsigned>* answers = nullptr);

// The recorder drives among the PC's drives, in drive order; a drive that does not answer is
// left out after a short time. Probes the disks: call it outside any lock and, where a disk
// may hang, off the UI thread (DriveProber).
std::vector<RecorderDrive> ProbeRecorderDrives();

// The same two for a page's worker that means to read the disks it lists: the folders named
// in KORVANE_RECORDER_ROOTS are waited for however long they take, so a load from a named
// card that hangs ends with its rows once the card answers; other volumes as above.
std::vector<LogicalDrive> ListLogicalDrivesToRead();
std::vector<RecorderDrive> ProbeRecorderDrivesToRead();

// The main dialog's recorder drive list: rebuilt on the UI thread and on watch threads, read
// anywhere. The disks are probed outside the lock and the finished list swapped in under it,
// so a reader never sees a half-built list.
class RecorderDriveList {
  public:
    void Rebuild();
    // The drives a probe found on a worker, handed to the list on the UI thread.
    void Replace(std::vector<RecorderDrive> drives);
    std::vector<RecorderDrive> Snapshot() const;

  private:
    mutable std::mutex m_lock;
    std::vector<RecorderDrive> m_drives;
};
