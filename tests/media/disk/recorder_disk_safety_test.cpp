// A recorder disk is only read by a search, and nothing on it is written through a link.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "media/disk/disk_formatter.h"
#include "media/disk/recorder_events.h"
#include "media/disk/recorder_index.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;
using fixtures::CopyState;
using fixtures::IndexImage;
using fixtures::TempFolder;

// Two recordings of channel 1 in file 0 and one of channel 2 in file 1.
IndexImage DiskIndex() {
    IndexImage image(4);
    image.SetEntries(0, {fixtures::MakeEntry(0x01, 1, 100, 200, 0, 500),
                         fixtures::MakeEntry(0x01, 1, 200, 300, 500, 500)});
    image.SetEntries(1, {fixtures::MakeEntry(0x04, 2, 400, 500, 0, 500)});
    image.AddUsedFile(0, 1);
    image.AddUsedFile(1, 2);
    return image;
}

std::vector<index_result> Search(const std::string& root) {
    index_query q{};
    q.channel_mask = 0xFFFF;
    q.event_mask = 0x10;
    q.end = 1000;
    q.lock_filter = 2;
    std::vector<index_result> out(20);
    int n = index_search_all(&root, 1, &q, out.data(), 20);
    out.resize(n > 0 ? n : 0);
    return out;
}

// Flips the lock flag of the first recording found; 1 when it was written.
int LockFirst(const std::string& root) {
    std::vector<index_result> found = Search(root);
    if (found.empty()) return 0;
    index_query q{};
    q.channel_mask = 0xFFFF;
    q.event_mask = 0x10;
    q.start = found[0].start;
    q.end = found[0].end;
    q.lock_filter = 2;
    return index_toggle_lock_all(&root, 1, &q, found[0], 4000);
}

// The names of a folder's files closed after being opened for writing, and after being
// opened for reading only, while it was watched: what the system saw, not what the code says.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool Watching() const { return fd_ >= 0; }

    struct Seen {
        std::set<std::string> written, read;
    };
    Seen Take() {
        Seen seen;
        alignas(inotify_event) char buffer[16384];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len > 0)
                    (e->mask & IN_CLOSE_WRITE ? seen.written : seen.read).insert(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return seen;
    }

  private:
    int fd_;
};

TEST(RecorderDiskSafety, SearchOpensTheIndexCopiesOnlyForReading) {
    TempFolder dir;
    fixtures::WriteIndexCopies(dir.path(), DiskIndex());
    OpenWatch watch(dir.path());
    ASSERT_TRUE(watch.Watching());

    EXPECT_EQ(Search(dir.path()).size(), 3u);
    OpenWatch::Seen seen = watch.Take();
    EXPECT_TRUE(seen.written.empty()) << "opened for writing: " << *seen.written.begin();
    EXPECT_EQ(seen.read.count("index00.bin"), 1u);
    EXPECT_EQ(seen.read.count("index01.bin"), 1u);

    // The watch does see writes: the lock opens copy A, and only copy A, for writing.
    ASSERT_EQ(LockFirst(dir.path()), 1);
    seen = watch.Take();
    EXPECT_EQ(seen.written, std::set<std::string>{"index00.bin"});
}

// Restores write permission on a folder and its files when the test ends.
struct WritableAgain {
    std::string folder;
    ~WritableAgain() {
        chmod(folder.c_str(), 0755);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) chmod(e.path().c_str(), 0644);
    }
};

enum WriteProtectedOutcome { kSearchedNotLocked = 0, kSearchFailed = 1, kLocked = 2 };

int SearchAndLockWriteProtected(const std::string& root) {
    if (Search(root).size() != 3) return kSearchFailed;
    return LockFirst(root) == 0 ? kSearchedNotLocked : kLocked;
}

// A card whose write protection is on: searched (through copy B when copy A is damaged and
// cannot be mended there), never locked, never written.
TEST(RecorderDiskSafety, WriteProtectedDiskIsSearchedAndItsLockRefused) {
    for (bool damagedA : {false, true}) {
        SCOPED_TRACE(damagedA ? "copy A damaged, copy B sound" : "both copies sound");
        TempFolder dir;
        fixtures::WriteIndexCopies(dir.path(), DiskIndex());
        if (damagedA) fixtures::WriteFileOrThrow(dir.File("index00.bin"), DiskIndex().Bytes(true));
        const auto before = fixtures::ReadFileBytes(dir.File("index00.bin"));
        WritableAgain restore{dir.path()};
        for (const char* name : {"index00.bin", "index01.bin"})
            ASSERT_EQ(chmod(dir.File(name).c_str(), 0444), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);

        int outcome;
        if (geteuid() != 0) {
            outcome = SearchAndLockWriteProtected(dir.path());
        } else {
            // Permission bits do not stop the superuser: the search runs as a user they stop.
            pid_t child = fork();
            if (child == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
                if (access(dir.path().c_str(), R_OK | X_OK) != 0) _exit(78);  // a private TMPDIR
                _exit(SearchAndLockWriteProtected(dir.path()));
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as an unprivileged user";
            if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "the temporary folder is private";
            outcome = WEXITSTATUS(status);
        }
        EXPECT_EQ(outcome, kSearchedNotLocked);
        EXPECT_EQ(fixtures::ReadFileBytes(dir.File("index00.bin")), before);
    }
}

// A fifo (or a link to one) where a disk file should be: the search, the repair and the
// event reader go on at once instead of waiting for a writer. Run in a child that an alarm
// ends, so that a hang fails the case instead of the whole test program.
TEST(RecorderDiskSafety, AFifoInPlaceOfADiskFileNeverHangs) {
    struct Case {
        const char* what;
        const char* name;
        bool viaLink;
        int listed;  // recordings the search lists; -1: the event reader is asked instead
    } const cases[] = {
        {"copy A a fifo: searched through copy B", "index00.bin", false, 3},
        {"copy A a link to a fifo", "index00.bin", true, 3},
        {"copy B a fifo", "index01.bin", false, 0},
        {"file.bin a fifo: the usual names", "file.bin", false, 3},
        {"the event file a fifo", "event01.bin", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder disk, elsewhere;
        fixtures::WriteIndexCopies(disk.path(), DiskIndex());
        fs::remove(disk.File(c.name));
        const std::string fifo = c.viaLink ? elsewhere.File("fifo") : disk.File(c.name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        if (c.viaLink) {
            ASSERT_EQ(symlink(fifo.c_str(), disk.File(c.name).c_str()), 0);
        }
        pid_t child = fork();
        if (child == 0) {
            alarm(20);
            if (c.listed < 0) _exit(read_events_since(disk.File(c.name).c_str(), 0) == nullptr);
            _exit(static_cast<int>(Search(disk.path()).size()));
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the child hung on the fifo";
        EXPECT_EQ(WEXITSTATUS(status), c.listed < 0 ? 1 : c.listed);
        struct stat info {};
        ASSERT_EQ(stat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "nothing written in the fifo's place";
    }
}

TEST(RecorderDiskSafety, LinksInTheDiskFolderAreNeverWrittenThrough) {
    const IndexImage image = DiskIndex();
    struct Case {
        const char* what;
        const char* linked;  // the name in the disk folder that is a link to a file elsewhere
        bool damagedTarget;  // the link's target holds a damaged index copy
        size_t listed;       // recordings the search lists
        int locked;          // the lock, which writes copy A only
    } const cases[] = {
        {"repair of a damaged copy A: searched through copy B", "index00.bin", true, 3, 0},
        {"lock and clearing of copy A", "index00.bin", false, 3, 0},
        {"clearing of copy B", "index01.bin", false, 3, 1},
    };
    for (const Case& c : cases) {
        TempFolder disk, elsewhere;
        fixtures::WriteIndexCopies(disk.path(), image);
        const std::string target = elsewhere.File("precious.bin");
        fixtures::WriteFileOrThrow(target, image.Bytes(c.damagedTarget));
        const auto targetBytes = fixtures::ReadFileBytes(target);
        fs::remove(disk.File(c.linked));
        ASSERT_EQ(symlink(target.c_str(), disk.File(c.linked).c_str()), 0);

        EXPECT_EQ(Search(disk.path()).size(), c.listed) << c.what;
        EXPECT_EQ(LockFirst(disk.path()), c.locked) << c.what;
        CDiskFormatter formatter;
        EXPECT_EQ(formatter.FormatIndexFiles(disk.path()), -1) << c.what;

        EXPECT_EQ(fixtures::ReadFileBytes(target), targetBytes) << c.what;
        EXPECT_TRUE(fs::is_symlink(disk.File(c.linked))) << c.what;
    }
}

TEST(RecorderDiskSafety, ClearingSkipsARecordingFileThatIsALink) {
    TempFolder disk, elsewhere;
    for (std::uint32_t i : {0u, 2u}) fixtures::WritePlainZebFile(disk.path(), i, 200, 7);
    const std::string target = elsewhere.File("precious.qbv");
    fixtures::WriteFileOrThrow(target, std::vector<std::uint8_t>(200, 0x5A));
    ASSERT_EQ(symlink(target.c_str(), disk.File("zeb00001.qbv").c_str()), 0);

    CDiskFormatter formatter;
    formatter.SetDiskPath(disk.path());
    EXPECT_EQ(formatter.ClearRecordFiles(3), 1) << "the link counts as not cleared";
    EXPECT_EQ(fixtures::ReadFileBytes(target), std::vector<std::uint8_t>(200, 0x5A));
    for (const char* name : {"zeb00000.qbv", "zeb00002.qbv"}) {
        auto bytes = fixtures::ReadFileBytes(disk.File(name));
        ASSERT_EQ(bytes.size(), 200u);
        EXPECT_EQ(bytes[0], 0) << name;
        EXPECT_EQ(bytes[67], 0) << name;
        EXPECT_NE(bytes[68], 0) << name;
    }
}

}  // namespace
