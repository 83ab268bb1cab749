// The PC's drives looked at without waiting on any one of them. The mount table comes from the
// system's own list (reading it never waits on a disk); each volume and named folder is then
// asked on a thread of its own, so one whose calls stop answering neither holds up the others
// nor the caller: after a time without an answer it is left out of the round and named as not
// answering, and its thread is left to end when its call returns.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/recorder_drives.h"

// One line of the mount table.
struct MountedVolume {
    QString root;  // the mount point, without a trailing '/'
    QString device;
    QString type;
};

// The mounts of a /proc/self/mountinfo text in its order; a later mount at the same point
// replaces the one it hides. Damaged lines are skipped.
std::vector<MountedVolume> ParseMountInfo(const QByteArray& text);
// The mount table of this process's mount namespace.
std::vector<MountedVolume> ReadMountTable();

// The folders named in KORVANE_RECORDER_ROOTS, made absolute and clean without asking the
// disk (a named card that hangs must not hold up the round), each once: the roots as a round
// is given them.
std::vector<QString> NamedRecorderFolders();

// What one round found.
struct DriveRound {
    std::vector<LogicalDrive> drives;      // as ListLogicalDrives gives them
    std::vector<RecorderDrive> recorders;  // the recorder drives among them, when asked for
    std::vector<QString> unanswered;       // roots of the volumes and folders that did not answer
};

// Looks at the drives round after round. A volume still not answering from an earlier round is
// not asked again: it counts as not answering until its call has returned (then the round
// waits for it as for a new one). Rounds may come
// from any thread, one at a time.
class DriveProber {
  public:
    // How long a volume may leave one call unanswered before the round goes on without it.
    static constexpr int kStallMs = 3000;

    // `recorders`: also tell which drives are recorder disks. The roots in `waitFor` are
    // waited for however long their calls take (a recorder disk the caller means to read);
    // every other volume within `stallMs` of its last answer.
    DriveRound Round(bool recorders, const std::vector<QString>& waitFor = {},
                     int stallMs = kStallMs);

    struct Probe;

  private:
    std::mutex m_lock;  // one round at a time
    // By the root it was given, with the answers it had given when the round left it.
    std::map<QString, std::pair<std::shared_ptr<Probe>, unsigned>> m_pending;
};
