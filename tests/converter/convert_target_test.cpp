// The converter's AVI goes through a hidden temporary beside its target: what a failure, a
// stop, a killed process or another conversion leaves, and the reasons its messages give.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "converter/convert_worker.h"
#include "converter/velmaro_texts.h"
#include "media/core/str_convert.h"
#include "media/export/output_files.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/test_mounts.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

namespace fs = std::filesystem;
using fixtures::RecordingAudio;
using fixtures::RecordingSpec;

// The worker takes wide paths, while the tests build theirs as UTF-8.
std::wstring Wide(const std::string& path) {
    return Utf8ToWide(path.c_str());
}

// Writes a recording with `frames` voice frames and, unless withVideo is false, as many pictures.
// The height follows from the width at 4:3, so 64 gives 48 and 320 gives 240.
std::string MakeRecording(const std::string& path, int frames, int width = 64,
                          bool withVideo = true) {
    RecordingSpec spec;
    spec.width = width;
    spec.height = width * 3 / 4;
    spec.hasVideo = withVideo;
    spec.videoFrames = withVideo ? frames : 0;
    fixtures::SetRecordingAudio(&spec, RecordingAudio::G726, frames);
    // A second of pictures encoded once, then repeated.
    RecordingSpec once = spec;
    // However long the recording, at most 25 pictures are encoded: 1500 of them reuse the same 25.
    // Without video this stays 0.
    once.videoFrames = std::min(spec.videoFrames, 25);
    EXPECT_TRUE(fixtures::WriteRecordingFrames(path, spec, fixtures::EncodeRecordingVideo(once)));
    return path;
}

// Runs the worker on the calling thread with a stop flag that stays false; the test of stopping
// calls the worker itself, as it needs to set the flag.
ConvertResult Convert(const std::string& source, const std::string& target,
                      ConvertReach* reach = nullptr,
                      const std::function<void(int)>& progress = nullptr) {
    std::atomic<bool> stop{false};
    return ConvertRecordingToAvi(Wide(source), Wide(target), progress, stop, reach);
}

// The whole file, for comparing before and after. A file that can't be opened gives an empty
// string, so a lost target shows up as a difference.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in the folder but the ones given.
std::vector<std::string> Others(const std::string& folder, std::vector<std::string> known) {
    // A known name need not be in the folder, so callers may list files that exist in some cases
    // only. Hidden names are listed too, which is how a temporary left behind is found.
    std::vector<std::string> others;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

// Runs conversions onto a 1 MiB disk that already holds a good trip.avi. Each case must fail with
// its own system error and message, leave that AVI byte for byte as it was, and leave no
// temporary.
TEST(ConvertTarget, FullOrReadOnlyDiskKeepsTheOldAviAndNamesTheReason) {
    fixtures::TempFolder folder;
    const std::string disk = folder.File("disk");
    fs::create_directories(disk);
    fixtures::TestMounts mounts;
    if (!mounts.Ready() || !mounts.Mount("-t tmpfs -o size=1m tmpfs", disk))
        GTEST_SKIP() << "the system refuses a tmpfs mount in a namespace of its own";
    const std::string small = MakeRecording(folder.File("small.qbv"), 25);
    const std::string large = MakeRecording(folder.File("large.qbv"), 1500, 320);
    // The source alone is larger than the whole disk, so its pictures and sound can't fit beside
    // the old AVI.
    ASSERT_GT(fs::file_size(large), 1u << 20);
    const std::string trip = disk + "/trip.avi";
    ASSERT_EQ(Convert(small, trip), ConvertResult::Finished);
    const std::string before = Bytes(trip);
    const std::string medium = MakeRecording(folder.File("medium.qbv"), 250, 160);
    // Under 600 KiB of source leaves more than 424 KiB of the disk for the old AVI and for the
    // voice, which grows when decoded. The second case is thus meant to fail because of the
    // filler, not for its own size.
    ASSERT_LT(fs::file_size(medium), 600u << 10);

    struct Case {
        const char* what;
        std::string source;
        std::function<void(int)> during;  // at each step of the bar
        ConvertResult expected;
        int error;
        const char* zh;  // the message in Simplified Chinese
    } const cases[] = {
        {"larger than the free space", large, nullptr, ConvertResult::WriteFailed, ENOSPC,
         "写入AVI文件失败：磁盘空间不足"},
        {"the disk fills while it is written", medium,
         [&](int) {
             // The bar moves many times, but the first step has already filled the disk; later
             // steps find the filler and return.
             if (fs::exists(disk + "/filler")) return;
             std::ofstream filler(disk + "/filler", std::ios::binary);
             const std::string block(4096, 'x');
             // The flush sends each block to the disk at once, so the loop ends as soon as the
             // disk refuses one. Without it the error could stay hidden in the stream's buffer for
             // a while.
             while (filler.write(block.data(), long(block.size())) && filler.flush()) {
             }
         },
         ConvertResult::WriteFailed, ENOSPC, "写入AVI文件失败：磁盘空间不足"},
        {"read-only", small, nullptr, ConvertResult::TargetFailed, EROFS,
         "无法创建AVI文件：磁盘为只读"},
    };
    for (const Case& c : cases) {
        // The disk stays read-only from here on, so this case has to be the last of the table,
        // after the old AVI and the filler have been written.
        if (c.error == EROFS) {
            ASSERT_TRUE(mounts.Mount("-o remount,ro tmpfs", disk));
        }
        ConvertReach reach;
        EXPECT_EQ(Convert(c.source, trip, &reach, c.during), c.expected) << c.what;
        EXPECT_EQ(reach.systemError, c.error) << c.what;
        EXPECT_EQ(ResultMessage(0, c.expected, reach), QString::fromUtf8(c.zh)) << c.what;
        EXPECT_EQ(Bytes(trip), before) << c.what << ": the old AVI must stay";
        EXPECT_EQ(Others(disk, {"trip.avi", "filler"}), std::vector<std::string>{}) << c.what;
        std::error_code ec;
        // The error_code form doesn't throw, so a removal the read-only disk refuses can't end the
        // test.
        fs::remove(disk + "/filler", ec);
    }
    // The first argument picks the language: 0 is Simplified Chinese, 1 Traditional Chinese, 2
    // English. The table above covers only 0.
    ConvertReach noSpace{0, 0, 0, ENOSPC};
    EXPECT_EQ(ResultMessage(2, ConvertResult::WriteFailed, noSpace),
              "Writing the AVI file failed: No space left on the disk");
    EXPECT_EQ(ResultMessage(1, ConvertResult::WriteFailed, noSpace),
              QString::fromUtf8("寫入AVI檔失敗：磁碟空間不足"));
}

// Each case pairs a source and a target of which one must be refused, and checks the result, the
// system error and the message shown. An error of 0 means the refusal came from the worker's own
// rules and not from a failed system call.
TEST(ConvertTarget, RefusedSourcesAndTargetsSayWhy) {
    fixtures::TempFolder folder;
    const std::string good = MakeRecording(folder.File("good.qbv"), 25);
    const std::string notes = folder.File("notes.txt");
    std::ofstream(notes) << "not a recording\n";
    fs::create_directories(folder.File("box.avi"));
    // Another process writing busy.avi now: its hidden temporary, held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    // The child holds the temporary open until it is killed. It must not run on into the cases,
    // and _exit keeps it from running the parent's cleanup on the shared folder.
    if (writer == 0) {
        OutputFile output(folder.File("busy.avi"));
        if (output.Create(nullptr)) (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char told = 0;
    // Waits until the child has its temporary; otherwise the busy.avi case could run first and
    // find the target free.
    ASSERT_EQ(read(ready[0], &told, 1), 1);
    // A fifo: no AVI may go in its place, and no recording comes out of it.
    const std::string fifo = folder.File("pipe.avi");
    // A plain open of a fifo waits until someone opens its other end, and here nobody does. The
    // two fifo cases therefore also show that the worker returns instead of hanging.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string source, target;
        ConvertResult expected;
        int error;
        const char* zh;
    } const cases[] = {
        {folder.File("missing.qbv"), folder.File("a.avi"), ConvertResult::SourceFailed, ENOENT,
         "无法打开原始QBV文件：文件或文件夹不存在"},
        {notes, folder.File("a.avi"), ConvertResult::NotARecording, 0,
         "无法打开原始QBV文件：不是QBV录像文件"},
        {folder.path(), folder.File("a.avi"), ConvertResult::SourceFailed, EISDIR,
         "无法打开原始QBV文件：是一个文件夹"},
        {good, folder.File("box.avi"), ConvertResult::TargetNotFile, EISDIR,
         "%1 是一个文件夹，不能作为AVI文件。"},
        {good, "/dev/null", ConvertResult::TargetNotFile, 0, "%1 不是普通文件，不能作为AVI文件。"},
        {good, fifo, ConvertResult::TargetNotFile, 0, "%1 不是普通文件，不能作为AVI文件。"},
        {fifo, folder.File("a.avi"), ConvertResult::NotARecording, 0,
         "无法打开原始QBV文件：不是QBV录像文件"},
        {good, folder.File("busy.avi"), ConvertResult::TargetBusy, 0,
         "另一个转换正在写入 %1，请等它结束或换一个AVI文件。"},
        {good, folder.File("no/such/folder.avi"), ConvertResult::TargetFailed, ENOENT,
         "无法创建AVI文件：文件或文件夹不存在"},
    };
    for (const Case& c : cases) {
        ConvertReach reach;
        EXPECT_EQ(Convert(c.source, c.target, &reach), c.expected) << c.target;
        EXPECT_EQ(reach.systemError, c.error) << c.source << " " << c.target;
        const QString target = QString::fromStdString(c.target);
        // "%1" stands for the target's path; the messages about the source hold no "%1" and pass
        // through replace unchanged.
        EXPECT_EQ(TargetRefusal(0, c.expected, reach.systemError, target),
                  QString::fromUtf8(c.zh).replace("%1", target))
            << c.source << " " << c.target;
        int before = 0;
        // These two refusals must also come from the check alone, with no source at hand and
        // nothing converted.
        if (c.expected == ConvertResult::TargetNotFile || c.expected == ConvertResult::TargetBusy) {
            EXPECT_EQ(CheckConvertTarget(Wide(c.target), &before), c.expected) << c.target;
        }
    }
    // a.avi was the target of every case with a bad source, and none of them may have created it.
    EXPECT_FALSE(fs::exists(folder.File("a.avi")));
    EXPECT_FALSE(fs::exists(folder.File("busy.avi")));
    // SIGKILL can't be caught, so the child removes nothing. Waiting for it makes sure its hold on
    // the temporary is gone before the next check.
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    // Its temporary stays, but no writer holds it now.
    int error = 0;
    // From the check, Finished means only that nothing stands against the target; no AVI has been
    // written yet.
    EXPECT_EQ(CheckConvertTarget(Wide(folder.File("busy.avi")), &error), ConvertResult::Finished);
    EXPECT_EQ(Convert(good, folder.File("busy.avi")), ConvertResult::Finished);
    // The conversion to busy.avi has also cleared away the dead writer's temporary.
    EXPECT_EQ(Others(folder.path(), {"good.qbv", "notes.txt", "box.avi", "pipe.avi", "busy.avi"}),
              std::vector<std::string>{});
    // The reasons the system gives, in each language.
    EXPECT_EQ(SystemReason(2, EACCES), "Permission denied");
    EXPECT_EQ(SystemReason(0, EACCES), QString::fromUtf8("没有权限"));
    EXPECT_EQ(SystemReason(1, EROFS), QString::fromUtf8("磁碟為唯讀"));
    EXPECT_EQ(SystemReason(2, ENOENT), "No such file or folder");
}

// A link named as the target is replaced by the AVI itself; the file it pointed to stays. A
// conversion killed half-way leaves only its hidden temporary, which the next one removes.
TEST(ConvertTarget, LinkIsReplacedItselfAndAKilledConversionLeavesNothingBehind) {
    fixtures::TempFolder folder;
    const std::string source = MakeRecording(folder.File("rec.qbv"), 50);
    const std::string notes = folder.File("notes.txt");
    std::ofstream(notes) << "my notes\n";
    const std::string link = folder.File("link.avi");
    fs::create_symlink(notes, link);
    EXPECT_EQ(Convert(source, link), ConvertResult::Finished);
    EXPECT_EQ(Bytes(notes), "my notes\n");
    EXPECT_FALSE(fs::is_symlink(link));
    // The pictures and the voice: the link's name now holds a real AVI.
    EXPECT_EQ(testavi::ReadAvi(link).streams.size(), 2u);
    const std::string old = Bytes(link);

    const std::string longer = MakeRecording(folder.File("long.qbv"), 3000);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        bool told = false;
        // The first step of the bar reports to the parent and then stands still, so the kill finds
        // the conversion begun but not finished, however fast the machine is.
        Convert(longer, link, nullptr, [&](int) {
            if (told) return;
            told = true;
            (void)!write(ready[1], "x", 1);
            pause();  // killed here, half-way
        });
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::vector<std::string> left =
        Others(folder.path(), {"rec.qbv", "long.qbv", "notes.txt", "link.avi"});
    ASSERT_EQ(left.size(), 1u);
    // The temporary's name starts with a dot and the target's name, which hides it and keeps it in
    // the target's folder. rfind from position 0 tests only the start of the name.
    EXPECT_EQ(left[0].rfind(".link.avi.", 0), 0u) << left[0];
    // The half-written data went to the temporary, so the AVI of the earlier conversion is still
    // whole.
    EXPECT_EQ(Bytes(link), old);

    // A temporary no writer holds is stale, whatever process its name gives: here this
    // test's own, which runs.
    const std::string stale = folder.File(".other.avi." + std::to_string(getpid()) + ".3.part");
    std::ofstream(stale) << "x";
    // The target here is next.avi, yet the leftovers of link.avi and other.avi must both go: the
    // cleanup covers the folder, not just the temporaries of its own target.
    EXPECT_EQ(Convert(source, folder.File("next.avi")), ConvertResult::Finished);
    EXPECT_EQ(Others(folder.path(), {"rec.qbv", "long.qbv", "notes.txt", "link.avi", "next.avi"}),
              std::vector<std::string>{});
}

// Stopping in the middle must count as Stopped, not as a failure, and must leave both the old file
// and the folder as they were.
TEST(ConvertTarget, StopLeavesTheOldTargetAsItWas) {
    fixtures::TempFolder folder;
    const std::string source = MakeRecording(folder.File("rec.qbv"), 2000);
    const std::string target = folder.File("out.avi");
    std::ofstream(target) << "old";
    std::atomic<bool> stop{false};
    int calls = 0;
    EXPECT_EQ(ConvertRecordingToAvi(
                  Wide(source), Wide(target),
                  [&](int) {
                      // Set at the second step, when the work is under way; 2000 pictures leave
                      // plenty still to do when the flag is seen.
                      if (++calls == 2) stop = true;
                  },
                  stop),
              ConvertResult::Stopped);
    EXPECT_EQ(Bytes(target), "old");
    EXPECT_EQ(Others(folder.path(), {"rec.qbv", "out.avi"}), std::vector<std::string>{});
}

// With no pictures at all the AVI must hold one sound stream that other programs can read, so
// ffprobe and ffmpeg judge it here.
TEST(ConvertTarget, SoundOnlyRecordingGivesAnAviOfItsSound) {
    fixtures::TempFolder folder;
    const std::string source = MakeRecording(folder.File("sound.qbv"), 100, 64, false);
    const std::string target = folder.File("sound.avi");
    ASSERT_EQ(Convert(source, target), ConvertResult::Finished);
    const std::string probe = fixtures::CommandOutput(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate -of csv=p=0 '" +
        target + "'");
    // The exact match also rules out an empty video stream, which would add a line of its own.
    EXPECT_EQ(probe, "pcm_s16le,audio,8000");
    // Decodes the file to its end and throws the result away, so the sound data is read as well as
    // the headers.
    EXPECT_TRUE(fixtures::RunCommand("ffmpeg -nostdin -v error -i '" + target + "' -f null -"));
}

}  // namespace
