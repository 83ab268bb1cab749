#include "shell/drive_probe.h"

#include <sys/vfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <set>
#include <thread>

#include "shell/drive_identity.h"

namespace {

using Clock = std::chrono::steady_clock;

QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

// A mount table field: spaces, tabs, line feeds and backslashes come as octal escapes.
QString Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3') {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

// Mount points under the system's own trees hold no card (a desktop's removable media may sit
// under /run/media, which stays).
bool UnderSystemTree(const QString& root) {
    for (const char* tree : {"/dev", "/proc", "/sys", "/var/run", "/var/lock"}) {
        const QString t = QString::fromLatin1(tree);
        if (root == t || root.startsWith(t + u'/')) return true;
    }
    return false;
}

}  // namespace

std::vector<QString> NamedRecorderFolders() {
    std::vector<QString> roots;
    const QString text = QString::fromLocal8Bit(std::getenv("KORVANE_RECORDER_ROOTS"));
    for (const QString& part : text.split(u':', Qt::SkipEmptyParts)) {
        const QString root = WithoutTrailingSlash(QDir::cleanPath(QDir(part).absolutePath()));
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    return roots;
}

namespace {

// Wakes the round that asked when one of its probes is done.
struct Wake {
    std::mutex lock;
    std::condition_variable changed;
};

}  // namespace

// One volume or named folder being asked, shared by its thread and the rounds that wait for it.
struct DriveProber::Probe {
    // Given by the round.
    QString given;  // the volume's mount point, or the named folder as written
    QString device;
    bool named = false;
    bool recorders = false;
    std::map<QString, QString> uuids;

    std::shared_ptr<Wake> wake;

    std::atomic<unsigned> answers{0};  // calls the disk has answered
    std::atomic<bool> done{false};     // the results below are written before it is set

    bool present = false;  // a volume that can be used, or any named folder
    LogicalDrive drive;
    QString place;
    bool recorder = false;

    void Run() {
        QString root = given;
        if (named) {
            // The folder as the file system knows it, so one disk named two ways counts once.
            const QString canonical = QFileInfo(given).canonicalFilePath();
            ++answers;
            if (!canonical.isEmpty()) root = WithoutTrailingSlash(canonical);
            device = QString::fromUtf8(QStorageInfo(root).device());
            ++answers;
            present = true;
        } else {
            // As the system's volume list shows them: one that answers, and holds blocks.
            struct statfs fs {};
            present = ::statfs(root.toStdString().c_str(), &fs) == 0 && fs.f_blocks > 0;
            ++answers;
        }
        if (present) {
            drive = {root, device, {}};
            place = DrivePlace(root);
            ++answers;
            drive.identity = DriveIdentity(root, device, uuids, &answers);
            if (recorders) recorder = IsRecorderRoot(root, &answers);
        }
        std::lock_guard<std::mutex> hold(wake->lock);
        done = true;
        wake->changed.notify_all();
    }
};

std::vector<MountedVolume> ParseMountInfo(const QByteArray& text) {
    std::vector<MountedVolume> volumes;
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super
        const QList<QByteArray> fields = line.split(' ');
        const int dash = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 7 || dash < 0 || dash + 2 >= fields.size()) continue;
        MountedVolume volume;
        volume.root = WithoutTrailingSlash(Unescape(fields[4]));
        volume.type = Unescape(fields[dash + 1]);
        volume.device = Unescape(fields[dash + 2]);
        if (!volume.root.startsWith(u'/')) continue;
        auto same = std::find_if(volumes.begin(), volumes.end(),
                                 [&](const MountedVolume& v) { return v.root == volume.root; });
        if (same != volumes.end()) volumes.erase(same);  // hidden by the later mount
        volumes.push_back(volume);
    }
    return volumes;
}

std::vector<MountedVolume> ReadMountTable() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    return ParseMountInfo(table.readAll());
}

DriveRound DriveProber::Round(bool recorders, const std::vector<QString>& waitFor, int stallMs) {
    std::lock_guard<std::mutex> round(m_lock);
    const std::map<QString, QString> uuids = DeviceUuids();

    // Each probe of the round, watched together: one still out from an earlier round is not
    // asked again, and counts as not answering unless the caller waits for it. Every bound
    // runs from the round's start, so any number of hanging volumes cost one bound.
    struct Watched {
        std::shared_ptr<Probe> probe;
        bool asked = true;
        bool always = false;
        unsigned seen = 0;
        Clock::time_point lastAnswer;
        bool answered = false;
    };
    std::vector<Watched> watched;
    auto wake = std::make_shared<Wake>();
    const Clock::time_point start = Clock::now();
    auto ask = [&](const QString& given, const QString& device, bool named) {
        Watched w;
        w.always = std::find(waitFor.begin(), waitFor.end(), given) != waitFor.end();
        w.lastAnswer = start;
        auto pending = m_pending.find(given);
        if (pending != m_pending.end() && !pending->second.first->done) {
            w.probe = pending->second.first;
            // Answering again since: waited for as a new one is; else not waited for at all.
            w.asked = w.probe->answers != pending->second.second;
            watched.push_back(w);
            return;
        }
        auto probe = std::make_shared<Probe>();
        probe->given = given;
        probe->device = device;
        probe->named = named;
        probe->recorders = recorders;
        probe->uuids = uuids;
        probe->wake = wake;
        std::thread([probe] { probe->Run(); }).detach();
        w.probe = probe;
        watched.push_back(w);
    };
    std::vector<MountedVolume> volumes;
    for (const MountedVolume& v : ReadMountTable())
        if (IsDriveVolume(v.root, v.type) && !UnderSystemTree(v.root) && v.type != "rootfs")
            volumes.push_back(v);
    std::sort(volumes.begin(), volumes.end(),
              [](const MountedVolume& a, const MountedVolume& b) { return a.root < b.root; });
    for (const MountedVolume& v : volumes) ask(v.root, v.device, false);
    for (const QString& folder : NamedRecorderFolders()) ask(folder, {}, true);

    // Until every probe is done, or has gone its bound without an answer. Probes notify only
    // when done: their answers are looked at a few times a bound.
    const auto slice = std::chrono::milliseconds(std::max(stallMs / 8, 10));
    std::vector<Watched*> open;
    for (Watched& w : watched) open.push_back(&w);
    while (!open.empty()) {
        const Clock::time_point now = Clock::now();
        for (auto it = open.begin(); it != open.end();) {
            Watched& w = **it;
            const unsigned answers = w.probe->answers;
            if (answers != w.seen) {
                w.seen = answers;
                w.lastAnswer = now;
            }
            const int bound = w.asked ? stallMs : 0;
            if (w.probe->done) {
                w.answered = true;
                it = open.erase(it);
            } else if (!w.always && now - w.lastAnswer >= std::chrono::milliseconds(bound)) {
                it = open.erase(it);
            } else {
                ++it;
            }
        }
        if (open.empty()) break;
        std::unique_lock<std::mutex> hold(wake->lock);
        wake->changed.wait_for(hold, slice, [&] {
            return std::any_of(open.begin(), open.end(),
                               [](Watched* w) { return w->asked && w->probe->done; });
        });
    }

    DriveRound found;
    std::set<QString> places;
    for (const Watched& w : watched) {
        const std::shared_ptr<Probe>& probe = w.probe;
        if (!w.answered) {
            m_pending[probe->given] = {probe, probe->answers};
            if (std::find(found.unanswered.begin(), found.unanswered.end(), probe->given) ==
                found.unanswered.end())
                found.unanswered.push_back(probe->given);
            continue;
        }
        m_pending.erase(probe->given);
        if (!probe->present) continue;
        const LogicalDrive& drive = probe->drive;
        // One place once, under the first of its names; a folder that cannot be looked at
        // has no place to share and is kept by its root alone.
        if (!probe->place.isEmpty() && !places.insert(probe->place).second) continue;
        if (std::any_of(found.drives.begin(), found.drives.end(),
                        [&](const LogicalDrive& d) { return d.root == drive.root; }))
            continue;
        found.drives.push_back(drive);
        // Recorder disks as the recorder probe finds them, among the drives once each.
        if (probe->recorder) found.recorders.push_back({drive, drive.root.toStdString()});
    }
    return found;
}
