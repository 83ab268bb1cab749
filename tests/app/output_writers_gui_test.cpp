// Every output of the programs (back-up, AVI export, cut, the converter's AVI, the log export,
// saved pictures and snapshots) goes through the one writer: what each leaves on the disk,
// and the order of its calls as the system traces them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "browse/backup/backup_writer.h"
#include "browse/log/log_export.h"
#include "converter/convert_worker.h"
#include "media/core/str_convert.h"
#include "media/disk/picture_store.h"
#include "playback/osd/snapshot_bmp.h"
#include "tests/app/output_trace.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/fixtures/picture_store_builder.h"
#include "tests/fixtures/recording_builder.h"

namespace {

namespace fs = std::filesystem;

// The inputs every writer reads: a recorder disk, a recording file and a picture store.
struct Inputs {
    fixtures::TempFolder disk;
    std::string recording;
    RecordingEntry entry;
    PicInfo picture;

    Inputs() {
        fixtures::RecorderDiskSpec spec;
        spec.recordings = {backuptest::Recording(0, 1, 1462091400, "B1", 50)};
        fixtures::WriteRecorderDisk(disk.path(), spec);
        entry = backuptest::SearchEntries({disk.path()}).at(0);
        recording = disk.File("single.qbv");
        fixtures::RecordingSpec single;
        single.videoFrames = 25;
        EXPECT_TRUE(fixtures::WriteRecording(recording, single));
        fixtures::PictureStoreSpec store;
        store.firstTime = 0;
        store.lastTime = 0x7FFFFFFF;
        fixtures::PictureSpec one;
        one.date = 10516;  // 01-05-16
        one.jpeg = fixtures::MakeJpeg(16, 16, 7);
        store.pictures = {one};
        fixtures::WritePictureStore(disk.path(), 1, store);
        picture = SearchPictureStores({disk.path()}, 0, 0x7FFFFFFF, L"", L"").at(0);
    }
};

const Inputs& TheInputs() {
    static const Inputs inputs;
    return inputs;
}

struct Writer {
    const char* name;
    const char* suffix;
    bool namedByCaller;  // saved pictures take a name of their own in the chosen folder
    // Writes the output to the target; the reason in *error when it fails.
    std::function<bool(const std::string& target, int* error)> write;
};

PaneSnapshot GreyPicture() {
    PaneSnapshot snapshot;
    snapshot.width = 16;
    snapshot.height = 16;
    snapshot.picture.assign(16 * 16 * 3 / 2, 128);
    return snapshot;
}

bool BackUp(const std::string& target, BackupFormat format, int* error) {
    BackupHooks hooks;
    hooks.systemError = error;
    return BackupRecording(TheInputs().entry, target, format, hooks) == BackupResult::Done;
}

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"back-up", ".qbv", true,
         [](const std::string& target, int* error) {
             return BackUp(target, BackupFormat::Recording, error);
         }},
        {"AVI export", ".avi", true,
         [](const std::string& target, int* error) {
             return BackUp(target, BackupFormat::Avi, error);
         }},
        {"cut", ".qbv", true,
         [](const std::string& target, int* error) {
             BackupHooks hooks;
             hooks.systemError = error;
             const RecordingEntry& entry = TheInputs().entry;
             const std::uint64_t start = std::uint64_t{entry.result.start} * 1000;
             return BackupRecordingRange(entry, target, BackupFormat::Recording, start + 200,
                                         start + 1000, hooks) == BackupResult::Done;
         }},
        {"converter", ".avi", true,
         [](const std::string& target, int* error) {
             std::atomic<bool> stop{false};
             ConvertReach reach;
             const ConvertResult result =
                 ConvertRecordingToAvi(Utf8ToWide(TheInputs().recording.c_str()),
                                       Utf8ToWide(target.c_str()), nullptr, stop, &reach);
             *error = reach.systemError;
             return result == ConvertResult::Finished;
         }},
        {"log export", ".txt", true,
         [](const std::string& target, int* error) {
             LogRow row;
             row.cells = {"1", "2016-05-01", "a", "b"};
             *error =
                 WriteLogExport(QFile::decodeName(target.c_str()), {"#", "t", "x", "y"}, {row});
             return *error == 0;
         }},
        {"snapshot", ".bmp", true,
         [](const std::string& target, int* error) {
             *error = 0;
             return SaveSnapshotBmp(target, GreyPicture()) == SnapshotSave::Saved;
         }},
        {"saved picture", ".jpg", false,
         [](const std::string& target, int* error) {
             PicExportFailure failure;
             const int failed = ExportPictures({TheInputs().picture}, FolderOf(target), nullptr,
                                               nullptr, &failure);
             *error = failure.systemError;
             return failed == 0;
         }},
    };
    return writers;
}

std::string TargetIn(const std::string& folder, const Writer& w, const std::string& stem) {
    return w.namedByCaller ? folder + "/" + stem + w.suffix
                           : PicOutputPath(folder, TheInputs().picture);
}

std::vector<std::string> Names(const std::string& folder) {
    return backuptest::FolderNames(folder);
}

// A 0600 file is replaced keeping its mode; the folder's temporaries that no writer holds go
// (one left by a writer that died, one whose name gives this test's own running process);
// nothing else is left.
TEST(OutputWriters, ReplaceKeepsTheModeAndRemovesStaleTemporaries) {
    for (const Writer& w : Writers()) {
        fixtures::TempFolder out;
        const std::string target = TargetIn(out.path(), w, "out");
        std::ofstream(target) << "old";
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        const pid_t child = fork();
        if (child == 0) {
            auto* dying = new OutputFile(target);  // never destroyed: the process dies
            _exit(dying->Create(nullptr) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(WEXITSTATUS(status), 0);
        std::ofstream(out.File(".other.avi." + std::to_string(getpid()) + ".0.part")) << "x";
        ASSERT_EQ(Names(out.path()).size(), 3u);
        int error = 0;
        EXPECT_TRUE(w.write(target, &error)) << w.name << ": " << error;
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << w.name;
        EXPECT_GT(st.st_size, 3) << w.name;
        EXPECT_EQ(Names(out.path()), std::vector<std::string>{fs::path(target).filename()})
            << w.name;
    }
}

// Any name the file system takes is written: 80 Chinese letters and the suffix, 244 bytes
// with ".avi"; the temporary's name is the one shortened.
TEST(OutputWriters, TheLongestNameTheFileSystemTakesIsWritten) {
    std::string stem;
    for (int i = 0; i < 80; ++i) stem += "\xe8\xa1\x8c";  // 行
    for (const Writer& w : Writers()) {
        if (!w.namedByCaller) continue;
        fixtures::TempFolder out;
        const std::string target = TargetIn(out.path(), w, stem);
        ASSERT_LE(fs::path(target).filename().string().size(), 255u);
        int error = 0;
        EXPECT_TRUE(w.write(target, &error)) << w.name << ": " << std::strerror(error);
        EXPECT_EQ(Names(out.path()), std::vector<std::string>{fs::path(target).filename()})
            << w.name;
    }
}

// A fifo, a device or a folder named as target is refused with the reason, and nothing is
// written in its place or beside it.
TEST(OutputWriters, AFifoOrAFolderAsTargetIsRefused) {
    for (const Writer& w : Writers()) {
        fixtures::TempFolder out;
        const std::string target = TargetIn(out.path(), w, "out");
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        int error = 0;
        EXPECT_FALSE(w.write(target, &error)) << w.name;
        struct stat st {};
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << w.name;
        EXPECT_EQ(Names(out.path()), std::vector<std::string>{fs::path(target).filename()})
            << w.name;
        ASSERT_EQ(unlink(target.c_str()), 0);
        fs::create_directory(target);
        EXPECT_FALSE(w.write(target, &error)) << w.name;
        EXPECT_TRUE(fs::is_empty(target)) << w.name;
    }
    // Only the snapshot tells no reason of its own (it has one message).
    int error = 0;
    fixtures::TempFolder out;
    const std::string fifo = out.File("log.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(Writers()[4].write(fifo, &error));
    EXPECT_EQ(error, kTargetNotFileError);
    EXPECT_FALSE(LogExportReason(error).isEmpty());
    EXPECT_FALSE(WriteOutputFile("/dev/null", "x", 1, &error));
    EXPECT_EQ(error, kTargetNotFileError);
}

// Run by the next test under strace: writes one output, then opens a file named "told", as a
// program would tell the success.
TEST(OutputWriters, DISABLED_TracedWriter) {
    const char* index = std::getenv("KV_TRACED_WRITER");
    const char* target = std::getenv("KV_TRACED_TARGET");
    ASSERT_TRUE(index && target);
    const Writer& w = Writers().at(std::size_t(std::atoi(index)));
    TheInputs();
    int error = 0;
    ASSERT_TRUE(w.write(target, &error)) << error;
    std::ofstream(FolderOf(target) + "/told") << "saved";
}

// The output's descriptor is synced before its rename over the target, the folder after it,
// and only then is the success told.
TEST(OutputWriters, DataSyncedBeforeTheRenameAndTheFolderAfterBeforeSuccessIsTold) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (std::size_t i = 0; i < Writers().size(); ++i) {
        const Writer& w = Writers()[i];
        fixtures::TempFolder out;
        const std::string target = TargetIn(out.path(), w, "traced");
        const std::string trace = out.File("trace");
        const std::string command =
            "ASAN_OPTIONS=detect_leaks=0 KV_TRACED_WRITER=" + std::to_string(i) +
            " KV_TRACED_TARGET='" + target +
            "' strace -f -qq -s 4096 -e trace=fsync,fdatasync,rename,renameat,renameat2,openat "
            "-o '" +
            trace + "' '" + self +
            "' --gtest_also_run_disabled_tests --gtest_filter=OutputWriters.DISABLED_TracedWriter"
            " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << w.name;
        const std::vector<std::string> lines = output_trace::TraceLines(trace);
        const auto outputs = output_trace::TracedOutputs(lines, out.path());
        ASSERT_EQ(outputs.size(), 1u) << w.name;
        EXPECT_EQ(outputs[0].target, target) << w.name;
        EXPECT_TRUE(outputs[0].InOrder()) << w.name;
        EXPECT_LT(outputs[0].folderSynced, output_trace::LastLineWith(lines, out.File("told")))
            << w.name;
        EXPECT_TRUE(fs::exists(target)) << w.name;
    }
}

}  // namespace
