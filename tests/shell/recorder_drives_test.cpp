#include "shell/recorder_drives.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "shell/drive_identity.h"
#include "tests/fixtures/test_mounts.h"

namespace {

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A folder holding the given entries; names ending in '/' are folders.
void MakeEntries(const QString& root, const QStringList& entries) {
    ASSERT_TRUE(QDir().mkpath(root));
    for (const QString& entry : entries) {
        if (entry.endsWith('/')) {
            ASSERT_TRUE(QDir(root).mkdir(entry.chopped(1)));
        } else {
            Touch(root + "/" + entry);
        }
    }
}

class EnvironmentRoots {
  public:
    explicit EnvironmentRoots(const QString& value) {
        ::setenv("KORVANE_RECORDER_ROOTS", value.toLocal8Bit().constData(), 1);
    }
    ~EnvironmentRoots() { ::unsetenv("KORVANE_RECORDER_ROOTS"); }
};

TEST(RecorderDrives, VolumesThatCanHoldACard) {
    struct Case {
        const char* root;
        const char* type;
        bool drive;
    };
    const Case cases[] = {
        {"/", "ext4", false},
        {"/media/card", "vfat", true},
        {"/media/card", "exfat", true},
        {"/mnt/usb", "ntfs3", true},
        {"/dev/shm", "tmpfs", false},
        {"/proc", "proc", false},
        {"/sys", "sysfs", false},
        {"/merged", "overlay", false},
        {"/net/share", "nfs4", false},
        {"/smb", "cifs", false},
        {"/remote", "fuse.sshfs", false},
        {"/media/card", "VFAT", true},
        {"", "vfat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " " + c.type);
        EXPECT_EQ(IsDriveVolume(c.root, c.type), c.drive);
    }
}

TEST(RecorderDrives, RootsFromTheEnvironmentAreWholeCleanedPaths) {
    std::vector<QString> roots = ParseRecorderRoots("/a/disk/::/a/disk2/:/a/./disk:/b//c");
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], "/a/disk");
    EXPECT_EQ(roots[1], "/a/disk2");
    EXPECT_EQ(roots[2], "/b/c");
    EXPECT_TRUE(ParseRecorderRoots("").empty());
}

TEST(RecorderDrives, OneDiskNamedSeveralWaysCountsOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = QFileInfo(dir.filePath("disk")).absoluteFilePath();
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString canonical = QFileInfo(disk).canonicalFilePath();
    ASSERT_TRUE(QFile::link(disk, dir.filePath("link")));
    // "/../x" is "/x": ".." above the root stays at the root.
    const std::vector<QString> roots = ParseRecorderRoots(
        "/.." + disk + ":" + dir.filePath("link") + ":" + disk + "/sub/..:" + disk);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], canonical);
}

TEST(RecorderDrives, ARecorderRootHoldsBothIndexesAndTheFolderInAnyCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QStringList entries;
        bool recorder;
    };
    const Case cases[] = {
        {"as the recorder writes", {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"}, true},
        {"lower case copy", {"index00.bin", "index01.bin", "quobdvr/"}, true},
        {"upper case copy", {"INDEX00.BIN", "INDEX01.BIN", "QuoBdvr/"}, true},
        {"entries tested only for existence", {"INDEX00.bin/", "INDEX01.bin", "QUOBDVR"}, true},
        {"no QUOBDVR", {"INDEX00.bin", "INDEX01.bin"}, false},
        {"one index", {"INDEX00.bin", "QUOBDVR/"}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(c.name);
        MakeEntries(root, c.entries);
        EXPECT_EQ(IsRecorderRoot(root), c.recorder);
    }
    EXPECT_FALSE(IsRecorderRoot(dir.filePath("missing")));
}

TEST(RecorderDrives, NamedFoldersFollowTheVolumesAndOnlyRecorderDisksAreFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath("disk");
    const QString diskTwo = dir.filePath("disk2");  // the first one's name is part of it
    const QString plain = dir.filePath("plain");
    MakeEntries(disk, {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"});
    MakeEntries(diskTwo, {"index00.bin", "index01.bin", "quobdvr/"});
    MakeEntries(plain, {"INDEX00.bin"});
    EnvironmentRoots roots(diskTwo + ":" + plain + ":" + disk + "/");

    std::vector<LogicalDrive> drives = ListLogicalDrives();
    ASSERT_GE(drives.size(), 3u);
    const std::size_t n = drives.size();
    EXPECT_EQ(drives[n - 3].root, diskTwo);
    EXPECT_EQ(drives[n - 2].root, plain);
    EXPECT_EQ(drives[n - 1].root, disk);
    EXPECT_FALSE(drives[n - 1].device.isEmpty());
    for (std::size_t i = 0; i + 3 < n; ++i) {
        EXPECT_NE(drives[i].root, "/");
        if (i > 0) {
            EXPECT_LE(drives[i - 1].root, drives[i].root);
        }
    }
    EXPECT_TRUE(DriveListText(drives).endsWith(disk + "\t" + drives[n - 1].device + "\n"));

    std::vector<RecorderDrive> found = ProbeRecorderDrives();
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[found.size() - 2].drive.root, diskTwo);
    EXPECT_EQ(found.back().drive.root, disk);
    EXPECT_EQ(found.back().rootUtf8, disk.toStdString());
}

// A card at a named folder swapped for another under the same name (the folder renamed away
// and another renamed into its place) is another drive; the same card listed again, or its
// first index copy rewritten in place by a lock, is the same drive.
TEST(RecorderDrives, AnotherCardUnderTheSameFolderIsAnotherDrive) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString card = dir.filePath("card");
    const QString spare = dir.filePath("spare");
    MakeEntries(card, {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"});
    MakeEntries(spare, {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"});
    EnvironmentRoots roots(card);
    auto named = [&card] {
        for (const LogicalDrive& d : ListLogicalDrives())
            if (d.root == card) return d;
        return LogicalDrive{};
    };
    const LogicalDrive first = named();
    ASSERT_EQ(first.root, card);
    EXPECT_FALSE(first.identity.isEmpty());
    EXPECT_EQ(named(), first);
    {
        QFile copyA(card + "/INDEX00.bin");
        ASSERT_TRUE(copyA.open(QIODevice::ReadWrite));
        copyA.write("lock");
    }
    EXPECT_EQ(named(), first);

    ASSERT_TRUE(QDir().rename(card, dir.filePath("card-out")));
    ASSERT_TRUE(QDir().rename(spare, card));
    const LogicalDrive swapped = named();
    EXPECT_EQ(swapped.root, first.root);
    EXPECT_EQ(swapped.device, first.device);
    EXPECT_NE(swapped, first);

    // The same folder whose second index copy was written anew (another card's contents
    // copied in): another drive too.
    {
        QFile copyB(card + "/INDEX01.bin");
        ASSERT_TRUE(copyB.open(QIODevice::WriteOnly));
        copyB.write("another card");
    }
    EXPECT_NE(named(), swapped);
}

// The same with real volumes, where the system lets the test mount: two file system images
// mounted in turn at one mount point through a loop device (often the same one, so the
// device name does not tell them apart), and the first mounted again.
TEST(RecorderDrives, AnotherVolumeAtTheSameMountPointIsAnotherDrive) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Out of sight of other programs' drive lists, which would hold the volume busy.
    fixtures::TestMounts ownMounts;
    if (!ownMounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own";
    const QString mountPoint = dir.filePath("card");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    auto run = [](const QString& command) {
        return std::system((command + " >/dev/null 2>&1").toLocal8Bit().constData()) == 0;
    };
    for (const char* image : {"a.img", "b.img"})
        if (!run("mkfs.ext4 -q -F " + dir.filePath(image) + " 4M")) GTEST_SKIP() << "no mkfs.ext4";
    auto mount = [&](const char* image) {
        return run("mount -o loop " + dir.filePath(image) + " " + mountPoint);
    };
    auto unmount = [&] { return run("umount " + mountPoint); };
    if (!mount("a.img")) GTEST_SKIP() << "the system refuses the mount";
    // Whatever fails below, nothing stays mounted in the folder about to be removed.
    struct Unmounted {
        std::function<bool()> unmount;
        ~Unmounted() {
            while (unmount()) {
            }
        }
    } unmounted{unmount};
    MakeEntries(mountPoint, {"INDEX00.bin", "QUOBDVR/"});
    auto writeCopyB = [&](const char* text) {
        QFile copyB(mountPoint + "/INDEX01.bin");
        ASSERT_TRUE(copyB.open(QIODevice::WriteOnly));
        copyB.write(text);
    };
    writeCopyB("card A");
    const LogicalDrive a = DriveAt(mountPoint);
    ASSERT_TRUE(unmount());
    ASSERT_TRUE(mount("b.img"));
    MakeEntries(mountPoint, {"INDEX00.bin", "QUOBDVR/"});
    writeCopyB("card B");
    const LogicalDrive b = DriveAt(mountPoint);
    ASSERT_TRUE(unmount());
    ASSERT_TRUE(mount("a.img"));
    const LogicalDrive again = DriveAt(mountPoint);
    EXPECT_TRUE(unmount());

    EXPECT_EQ(a.root, mountPoint);
    EXPECT_EQ(b.root, mountPoint);
    EXPECT_NE(a, b);
    // Put back through the same device: the same drive.
    if (again.device == a.device) {
        EXPECT_EQ(again, a);
    }
}

// A card whose second index copy is a fifo (or a link to one), as a damaged or hostile card
// may hold: the drive list is made without waiting for a writer that never comes.
TEST(RecorderDrives, AFifoInPlaceOfTheSecondIndexHoldsUpNoDriveList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo"), linked = dir.filePath("linked");
    MakeEntries(fifo, {"INDEX00.bin", "QUOBDVR/"});
    MakeEntries(linked, {"INDEX00.bin", "QUOBDVR/"});
    ASSERT_EQ(::mkfifo((fifo + "/INDEX01.bin").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo + "/INDEX01.bin", linked + "/index01.bin"));
    EnvironmentRoots roots(fifo + ":" + linked);
    auto probe = std::async(std::launch::async, [] { return ProbeRecorderDrives(); });
    if (probe.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the waiting reader go, so that the test ends with its failure.
        const int writer = ::open((fifo + "/INDEX01.bin").toLocal8Bit().constData(), O_RDWR);
        if (writer >= 0) ::close(writer);
        FAIL() << "the drive list waits on the fifo";
    }
    std::vector<QString> found;
    for (const RecorderDrive& d : probe.get()) found.push_back(d.drive.root);
    for (const QString& root : {fifo, linked}) {
        EXPECT_NE(std::find(found.begin(), found.end(), root), found.end()) << root.toStdString();
    }
}

// One volume is one drive however it is named: a bind mount of a disk's folder (read-write or
// read-only) named in the environment, the folder and its bind mount both named, and a named
// root that is itself a mount point. Where the system lets the test mount.
TEST(RecorderDrives, OneVolumeNamedTwiceIsOneDrive) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fixtures::TestMounts mounts;  // undone before the folder is removed
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    const QString disk = dir.filePath("disk"), bind = dir.filePath("bind"),
                  readOnly = dir.filePath("ro"), mountPoint = dir.filePath("card");
    MakeEntries(disk, {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"});
    for (const QString& f : {bind, readOnly, mountPoint}) ASSERT_TRUE(QDir().mkpath(f));
    auto path = [](const QString& p) { return p.toStdString(); };
    if (!mounts.Bind(path(disk), path(bind))) GTEST_SKIP() << "the system refuses the bind mount";
    ASSERT_TRUE(mounts.Bind(path(disk), path(readOnly)));
    ASSERT_TRUE(fixtures::RunCommand("mount -o remount,bind,ro " + path(readOnly)));
    const std::string image = path(dir.filePath("card.img"));
    const bool imageMounted = fixtures::TestMounts::MakeExt2Image(image) &&
                              mounts.Mount("-o loop " + image, path(mountPoint));
    if (imageMounted) MakeEntries(mountPoint, {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"});

    struct Case {
        const char* name;
        QString named;
        std::vector<QString> names;  // the names of the one volume
        bool needsImage;
    };
    const Case cases[] = {
        {"a bind mount named", bind, {disk, bind, readOnly}, false},
        {"a read-only bind mount named", readOnly, {disk, bind, readOnly}, false},
        {"the folder and its bind mount named", disk + ":" + bind, {disk, bind, readOnly}, false},
        {"a named root that is a mount point", mountPoint, {mountPoint}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsImage && !imageMounted) continue;  // no mkfs.ext2 or no loop device here
        EnvironmentRoots roots(c.named);
        int listed = 0;
        for (const RecorderDrive& d : ProbeRecorderDrives())
            listed += std::count(c.names.begin(), c.names.end(), d.drive.root) > 0 ? 1 : 0;
        EXPECT_EQ(listed, 1);
    }
    EXPECT_EQ(DrivePlace(bind), DrivePlace(disk));
    EXPECT_EQ(DriveIdentity(bind, {}, {}), DriveIdentity(disk, {}, {}));
}

// A card put back at its mount point is the same drive, also when the system gives it another
// device (here another loop device over the same image, as a card reader plugged in again
// may get another device name); another card there is still another drive.
TEST(RecorderDrives, TheSameVolumeMountedAgainIsTheSameDrive) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fixtures::TestMounts mounts;  // undone before the folder is removed
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    const QString mountPoint = dir.filePath("card");
    const std::string at = mountPoint.toStdString();
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const std::string a = dir.filePath("a.img").toStdString(),
                      b = dir.filePath("b.img").toStdString();
    if (!fixtures::TestMounts::MakeExt2Image(a) || !fixtures::TestMounts::MakeExt2Image(b))
        GTEST_SKIP() << "no mkfs.ext2";
    const std::string first = mounts.Attach(a);
    if (first.empty() || !mounts.Mount(first, at))
        GTEST_SKIP() << "the system refuses the loop mount";
    MakeEntries(mountPoint, {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"});
    const LogicalDrive card = DriveAt(mountPoint);
    ASSERT_TRUE(mounts.Unmount(at));
    const std::string second = mounts.Attach(a);  // the first device still holds the image
    ASSERT_FALSE(second.empty());
    ASSERT_NE(second, first);
    ASSERT_TRUE(mounts.Mount(second, at));
    const LogicalDrive again = DriveAt(mountPoint);
    ASSERT_TRUE(mounts.Unmount(at));
    ASSERT_TRUE(mounts.Mount("-o loop " + b, at));
    MakeEntries(mountPoint, {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"});
    const LogicalDrive other = DriveAt(mountPoint);

    EXPECT_EQ(card.root, mountPoint);
    EXPECT_NE(again.device, card.device);
    EXPECT_EQ(again, card);
    EXPECT_NE(other, card);
}

TEST(RecorderDrives, ReadersNeverSeeAHalfBuiltList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString named;
    for (int i = 0; i < 4; ++i) {
        const QString root = dir.filePath(QString("card%1").arg(i));
        MakeEntries(root, {"INDEX00.bin", "INDEX01.bin", "QUOBDVR/"});
        named += root + ":";
    }
    EnvironmentRoots roots(named);
    RecorderDriveList list;
    list.Rebuild();
    const std::size_t full = list.Snapshot().size();
    ASSERT_GE(full, 4u);

    std::atomic<bool> done{false};
    std::thread watcher([&] {
        for (int i = 0; i < 20; ++i) list.Rebuild();
        done = true;
    });
    while (!done) {
        std::size_t seen = list.Snapshot().size();
        EXPECT_TRUE(seen == full) << seen;
        if (seen != full) break;
    }
    watcher.join();
}

}  // namespace
