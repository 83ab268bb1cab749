// A recording protected by a video password (every frame scrambled, two passwords, one of them
// GBK text) through every output that writes it: the search page's export and back-up as AVI,
// the cut as AVI (whole and trimmed), the converter, and the back-up and cut as recording
// files. Every output holds the recording's video frames byte for byte as stored, with the
// key flags of their types, and the sound decoded as for a plain recording; the recording
// files stay as protected as the recording.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "browse/backup/backup_job.h"
#include "browse/backup/cut_plan.h"
#include "converter/convert_worker.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/stream/sei_private_data.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/sei_builder.h"

namespace {

using fixtures::TempFolder;

constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00
constexpr std::uint64_t kStartMs = std::uint64_t{kStart} * 1000;
constexpr int kFrames = 100;  // 4 s, key frames every second
const char kPassword[] = "4711";
const char kGbkPassword[] =
    "\xC3\xDC\xC2\xEB"
    "88";  // "密码88" in code page 936

struct StoredFrame {
    std::vector<std::uint8_t> bytes;
    bool key = false;
};

// The video frames of a recording as stored, in time order.
std::vector<StoredFrame> StoredVideo(const std::string& path, std::int64_t base) {
    std::vector<StoredFrame> frames;
    const std::wstring wide = Utf8ToWide(path.c_str());
    MediaFileHandle* h = ZR_FileOpen(wide.c_str(), base, kZrFileRead);
    if (!h) return frames;
    std::vector<BYTE> buffer(0x200000);
    for (;;) {
        DWORD stamp = 0;
        BYTE type = 0, audio = 0;
        const int n =
            ZR_FileReadOneMediaFrame(h, buffer.data(), DWORD(buffer.size()), &stamp, &type, &audio);
        if (n <= 0) break;
        if (!audio) frames.push_back({{buffer.begin(), buffer.begin() + n}, type >= 3});
    }
    ZR_FileClose(h);
    return frames;
}

bool Protected(const std::vector<std::uint8_t>& frame) {
    char password[kVideoPasswordSize] = {};
    std::vector<std::uint8_t> plain(frame.size());
    return UnscrambleProtectedFrame(frame.data(), plain.data(), int(plain.size()), password,
                                    int(frame.size())) != int(frame.size());
}

class ProtectedOutputs : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        disk_ = new TempFolder;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = 2;
        fixtures::DiskRecording r = backuptest::Recording(0, 1, kStart, "B7", kFrames);
        r.spec.videoFilter = [](int index, std::vector<std::uint8_t> frame) {
            return fixtures::ProtectFrame(frame, index < kFrames / 2 ? kPassword : kGbkPassword);
        };
        spec.recordings = {r};
        fixtures::WriteRecorderDisk(disk_->path(), spec);
    }
    static void TearDownTestSuite() {
        delete disk_;
        disk_ = nullptr;
    }

    void SetUp() override {
        const std::vector<RecordingEntry> entries = backuptest::SearchEntries({disk_->path()});
        ASSERT_EQ(entries.size(), 1u);
        entry_ = entries[0];
        stored_ = StoredVideo(entry_.path, std::int64_t(entry_.result.start_offset));
        ASSERT_EQ(stored_.size(), std::size_t(kFrames));
        for (const StoredFrame& f : stored_) ASSERT_TRUE(Protected(f.bytes));
    }

    static shell::JobOutcome Run(const BackupPlan& plan) {
        BackupReport report;
        auto job = shell::StartJob(plan.total);
        const shell::JobOutcome outcome = RunBackupPlan(*job, plan, report);
        EXPECT_EQ(report.failed, 0);
        return outcome;
    }

    CutRequest Cut(std::uint64_t fromMs, std::uint64_t toMs, bool avi) const {
        CutRequest request;
        request.entries = {entry_};
        request.fromMs = fromMs;
        request.toMs = toMs;
        request.folder = out_.path();
        request.avi = avi;
        request.byTime = true;
        return request;
    }

    static TempFolder* disk_;
    TempFolder out_;
    RecordingEntry entry_;
    std::vector<StoredFrame> stored_;
};

TempFolder* ProtectedOutputs::disk_ = nullptr;

TEST_F(ProtectedOutputs, EveryOutputHoldsTheStoredFramesByteForByte) {
    // A standalone copy of the recording for the converter, which opens files at offset 0.
    const std::string qbv = out_.File("source.qbv");
    ASSERT_EQ(BackupRecording(entry_, qbv, BackupFormat::Recording), BackupResult::Done);

    enum class Kind { Avi, Recording };
    struct Output {
        const char* what;
        Kind kind;
        std::size_t first, count;            // of the stored frames it holds
        std::function<std::string()> write;  // the output's path, empty on failure
    };
    const std::uint64_t from = kStartMs + 1000, to = kStartMs + 3000;  // key frame at 1 s on
    auto cut = [this](std::uint64_t a, std::uint64_t b, bool avi) -> std::string {
        const BackupPlan plan = MakeCutPlan(Cut(a, b, avi));
        if (plan.parts.size() != 1 || Run(plan) != shell::JobOutcome::Done) return {};
        return plan.parts[0].target;
    };
    const Output outputs[] = {
        {"export as AVI", Kind::Avi, 0, kFrames,
         [this] {
             const std::string target = out_.File("export.avi");
             return Run(MakeExportPlan(entry_, target)) == shell::JobOutcome::Done ? target : "";
         }},
        {"back-up as AVI", Kind::Avi, 0, kFrames,
         [this] {
             std::filesystem::create_directory(out_.File("avi"));
             const BackupPlan plan = MakeFolderPlan({entry_}, out_.File("avi"), BackupFormat::Avi);
             return Run(plan) == shell::JobOutcome::Done ? plan.targets[0] : "";
         }},
        {"cut as AVI, whole", Kind::Avi, 0, kFrames,
         [&] { return cut(kStartMs, kStartMs + 10000, true); }},
        {"cut as AVI, trimmed", Kind::Avi, 25, 51, [&] { return cut(from, to, true); }},
        {"velmaro", Kind::Avi, 0, kFrames,
         [&] {
             const std::string target = out_.File("velmaro.avi");
             std::atomic<bool> stop{false};
             return ConvertRecordingToAvi(Utf8ToWide(qbv.c_str()), Utf8ToWide(target.c_str()),
                                          nullptr, stop) == ConvertResult::Finished
                        ? target
                        : "";
         }},
        {"back-up as recording file", Kind::Recording, 0, kFrames, [&] { return qbv; }},
        {"cut as recording file, trimmed", Kind::Recording, 25, 51,
         [&] { return cut(from, to, false); }},
    };
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.what);
        const std::string path = o.write();
        ASSERT_FALSE(path.empty());
        std::vector<StoredFrame> written;
        if (o.kind == Kind::Avi) {
            const auto chunks = testavi::ChunkData(path, "00dc");
            const std::vector<bool> keys = testavi::IndexKeyFlags(path, "00dc");
            ASSERT_EQ(keys.size(), chunks.size());
            for (std::size_t i = 0; i < chunks.size(); ++i) written.push_back({chunks[i], keys[i]});
            // The sound is the recording's, decoded: 640 bytes of 16-bit samples per frame.
            std::size_t sound = 0;
            for (const auto& chunk : testavi::ChunkData(path, "01wb")) sound += chunk.size();
            EXPECT_EQ(sound, o.count * 640);
            const testavi::Avi avi = testavi::ReadAvi(path);
            const testavi::Stream* video = avi.Find(AVMEDIA_TYPE_VIDEO);
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(video->tag, MKTAG('H', '2', '6', '4'));
            EXPECT_EQ(video->width, 176);  // the recording's header size
            EXPECT_EQ(video->height, 144);
        } else {
            written = StoredVideo(path, 0);
        }
        std::printf("%-32s %3zu video frames of the recording's %d\n", o.what, written.size(),
                    kFrames);
        ASSERT_EQ(written.size(), o.count);
        for (std::size_t i = 0; i < written.size(); ++i) {
            const StoredFrame& s = stored_[o.first + i];
            ASSERT_EQ(written[i].bytes, s.bytes) << "frame " << o.first + i;
            EXPECT_EQ(written[i].key, s.key) << "frame " << o.first + i;
        }
    }
}

}  // namespace
