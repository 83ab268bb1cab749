// Cancelling a back-up or an export from its progress dialog, by Escape and by the close box,
// for both kinds of output: the dialog ends, the output in progress is gone, and the next job
// runs from a clean counter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <filesystem>

#include "browse/search/search_dlg.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "shell/idle_main_host.h"
#include "shell/lang_text.h"
#include "shell/progress/job_state.h"
#include "shell/progress/progress_dlg.h"
#include "shell/settings.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/browse/result_list.h"

namespace {

using fixtures::IndexImage;
using fixtures::TempFolder;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kStart = 1462091400;
constexpr std::uint32_t kBigBytes = 384u << 20;  // a recording-file copy that takes a while

QString Text(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

class Host : public IdleMainHost {
  public:
    void DetectRecorderDrives() override { drives_.Rebuild(); }
    void SetRecorderDrives(std::vector<RecorderDrive> d) override { drives_.Replace(std::move(d)); }
    std::vector<RecorderDrive> RecorderDrives() const override { return drives_.Snapshot(); }
    QString GetDriveListText() const override { return DriveListText(ListLogicalDrives()); }
    std::vector<LogicalDrive> GetLogicalDrives() const override { return ListLogicalDrives(); }

  private:
    RecorderDriveList drives_;
};

// A temporary output in the folder, of the target whose name holds `part` when given.
bool HasTemporaryFile(const std::string& folder, const std::string& part = "") {
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".part" && name.find(part) != std::string::npos) return true;
    }
    return false;
}

// A disk of three recordings of channel 1: a long real one (file 0, for AVI output), a large
// byte range (file 1, for recording-file output: a recording's header, then zeros) and a
// short real one (file 2).
void WriteDisk(const std::string& root) {
    fs::create_directories(root + "/QUOBDVR");
    fixtures::RecordingSpec longSpec = backuptest::Recording(0, 1, kStart, "L", 1500).spec;
    fixtures::RecordingSpec shortSpec = backuptest::Recording(2, 1, kStart + 7200, "S", 25).spec;
    auto frames = fixtures::EncodeRecordingVideo(backuptest::Recording(0, 1, kStart, "L", 25).spec);
    ASSERT_TRUE(fixtures::WriteRecordingFrames(root + "/zeb00000.qbv", longSpec, frames));
    ASSERT_TRUE(fixtures::WriteRecording(root + "/zeb00002.qbv", shortSpec));
    // A recording's header, then a sparse tail up to the large range.
    ASSERT_TRUE(fixtures::WriteRecording(root + "/zeb00001.qbv",
                                         backuptest::Recording(1, 1, kStart + 3600, "B", 1).spec));
    fs::resize_file(root + "/zeb00001.qbv", kBigBytes);
    IndexImage image(3);
    auto sizeOf = [&](const char* name) {
        return static_cast<std::uint32_t>(fs::file_size(root + "/" + name));
    };
    image.SetEntries(
        0, {fixtures::MakeEntry(0x08, 1, kStart, kStart + 60, 0, sizeOf("zeb00000.qbv"))});
    image.SetEntries(1, {fixtures::MakeEntry(0x08, 1, kStart + 3600, kStart + 3660, 0, kBigBytes)});
    image.SetEntries(
        2, {fixtures::MakeEntry(0x08, 1, kStart + 7200, kStart + 7201, 0, sizeOf("zeb00002.qbv"))});
    for (std::uint32_t n = 0; n < 3; ++n) image.AddUsedFile(n, 1);
    fixtures::WriteIndexCopies(root, image);
}

class SearchCancelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_language = 1;
        g_maxChannels = 8;
        root_ = base_.File("REC");
        out_ = base_.File("out");
        fs::create_directories(out_);
        g_backupPath = QString::fromStdString(out_);
        setenv("KORVANE_RECORDER_ROOTS", root_.c_str(), 1);
        WriteDisk(root_);
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            platform::PromptReply reply;
            if (r.kind == platform::PromptKind::SaveFile) {
                reply.path = QString::fromStdString(savePath_);
                return reply;
            }
            messages_.push_back(r.text);
            reply.answer = r.buttons == platform::PromptButtons::YesNo ? platform::kAnswerYes
                                                                       : platform::kAnswerOk;
            return reply;
        });
    }
    void TearDown() override {
        platform::SetPromptResponder(nullptr);
        unsetenv("KORVANE_RECORDER_ROOTS");
        g_recordingList.clear();
    }

    TempFolder base_;
    std::string root_, out_, savePath_;
    Host host_;
    std::vector<QString> messages_;
};

TEST_F(SearchCancelTest, TheDialogEndsTheOutputInProgressGoesAndTheNextJobCompletes) {
    struct Case {
        const char* what;
        bool escape;     // else the close box
        int format;      // 0 recording file, 1 AVI
        bool exportOne;  // one row through the save dialog, else two rows to the folder
    };
    const Case cases[] = {
        {"Escape, recording-file back-up", true, 0, false},
        {"close, AVI back-up", false, 1, false},
        {"Escape, AVI export", true, 1, true},
        {"close, recording-file export", false, 0, true},
    };
    CSearchDlg page;
    auto* start = page.findChild<QDateTimeEdit*>("1006");
    auto* end = page.findChild<QDateTimeEdit*>("1007");
    start->setDateTime(QDateTime::fromSecsSinceEpoch(kStart, Qt::UTC));
    end->setDateTime(QDateTime::fromSecsSinceEpoch(kStart + 8000, Qt::UTC));
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 3u);  // newest first: short, big range, long
    auto* list = page.findChild<QTreeView*>("1002");
    auto select = [&](std::vector<int> rows) { resultlist::Select(list, rows); };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(out_)) fs::remove_all(e.path());
        messages_.clear();
        g_backupFormat = c.format;
        const int slowRow = c.format == 0 ? 1 : 2;
        const std::string slowName = c.exportOne     ? std::string(".one.")
                                     : c.format == 0 ? "CH0120160501093000"
                                                     : "CH0120160501083000";
        savePath_ = out_ + (c.format == 0 ? "/one.qbv" : "/one.avi");
        select(c.exportOne ? std::vector<int>{slowRow} : std::vector<int>{slowRow, 0});

        // As soon as the slow output is being written, the user cancels.
        bool cancelled = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<CProgressDlg*>(QApplication::activeModalWidget());
            if (cancelled || !dlg || !HasTemporaryFile(out_, slowName)) return;
            cancelled = true;
            if (c.escape)
                QTest::keyClick(dlg, Qt::Key_Escape);
            else
                dlg->close();
        });
        watch.start();
        const auto began = Clock::now();
        page.OnBackup();
        watch.stop();
        EXPECT_TRUE(cancelled);
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(20));
        EXPECT_FALSE(HasTemporaryFile(out_));
        EXPECT_FALSE(fs::exists(savePath_));
        // A back-up writes the short recording (first in list order) before the slow one: it
        // is finished and kept.
        const std::string suffix = c.format == 0 ? ".qbv" : ".avi";
        EXPECT_EQ(backuptest::FolderNames(out_),
                  c.exportOne ? std::vector<std::string>{}
                              : std::vector<std::string>{"CH0120160501103000" + suffix});
        EXPECT_FALSE(std::count(messages_.begin(), messages_.end(), Text("MessageFileComplete")));

        // The worker has let go of the job; the next one starts from 0 and completes.
        const auto waitFrom = Clock::now();
        while (g_exportThread && Clock::now() - waitFrom < std::chrono::seconds(10))
            QTest::qWait(10);
        ASSERT_FALSE(g_exportThread);
        messages_.clear();
        select({0});
        savePath_ = out_ + "/next" + (c.format == 0 ? ".qbv" : ".avi");
        page.OnBackup();
        EXPECT_EQ(std::count(messages_.begin(), messages_.end(), Text("MessageFileComplete")), 1);
        EXPECT_TRUE(fs::exists(savePath_));
    }
}

}  // namespace
