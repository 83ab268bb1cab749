// The folder dialogs (settings, picture path) with their folder on a disk that hangs: the
// window goes on answering while the folder's checks wait, the way out waits for the answer no
// longer than the drive probe waits for a volume, and the folder is then told as not
// answering and left as stored.
// ctest: realtime
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/user_prompts.h"
#include "shell/dialogs/set_pic_path_dlg.h"
#include "shell/dialogs/setting_dlg.h"
#include "shell/drive_probe.h"
#include "shell/lang_text.h"
#include "shell/program_files.h"
#include "shell/settings.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/ui_hang_watch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The longest time the window may go without handling events; the dialog may wait for the disk,
// but not by blocking the event loop for this long.
constexpr int kLongestStallMs = 500;
// The check's bound, and room for a loaded machine on top of it.
constexpr int kAnswerLimitMs = DriveProber::kStallMs + 10000;

// Uses the steady clock, so a change of the system time during a wait cannot distort the result.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class FolderDialogHangTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program's folder and its settings file lie on the ordinary disk, so saving still
        // works while the other one hangs.
        g_programDir = QString::fromStdString(base_.File("program"));
        g_settingsPath = g_programDir + "/Vevavuviz.dat";
        fs::create_directories(base_.File("program"));
        fs::create_directories(base_.File("local"));
        // "source" is what the fault disk shows at "hung". BackUpFile is made here beforehand, so
        // a stored folder on that disk does exist and the hang is the one thing wrong with it.
        fs::create_directories(base_.File("source/BackUpFile"));
        fs::create_directories(base_.File("hung"));
        platform::SetPromptResponder([this](const platform::PromptRequest& request) {
            prompts_.push_back(request.text);
            return platform::PromptReply{};
        });
    }
    void TearDown() override {
        // The responder captures this fixture and must not outlive it.
        platform::SetPromptResponder(nullptr);
        g_programDir.clear();
    }
    QString Local() const { return QString::fromStdString(base_.File("local")); }
    QString Hung(const char* name) const {
        return QString::fromStdString(base_.File("hung")) + '/' + name;
    }
    // Compares the whole text with the path filled in, so a box about another folder or for
    // another reason is not counted.
    int NoAnswerBoxes(const QString& path) const {
        return static_cast<int>(std::count(prompts_.begin(), prompts_.end(),
                                           GetLangText("MessageDiskNoAnswer").arg(path)));
    }

    fixtures::TempFolder base_;
    std::vector<QString> prompts_;
};

TEST_F(FolderDialogHangTest, TheWindowAnswersAndTheWayOutEndsWhenTheFolderHangs) {
    fixtures::TestMounts mounts;
    // Mounting needs rights that an ordinary user lacks, so the test is skipped there instead of
    // failing.
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    fixtures::FaultDisk disk(mounts, base_.File("source"), base_.File("hung"));
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();

    // In each case one folder, the stored or the typed one, is on the hanging disk. The first is
    // met as the dialog opens, the second when it closes.
    struct Case {
        const char* name;
        bool settings;  // else the picture-path dialog
        bool storedOnDisk;
        bool typedOnDisk;
    };
    const Case cases[] = {
        {"settings, the stored folder hangs", true, true, false},
        {"settings, a typed folder hangs", true, false, true},
        {"picture path, the stored folder hangs", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_.clear();
        const QString stored = c.storedOnDisk ? Hung("BackUpFile") : Local();
        // A reference to the global the dialog under test works on, so the checks at the end of
        // the round serve both dialogs.
        QString& setting = c.settings ? g_backupPath : g_picturePath;
        setting = stored;
        g_backupFormat = 0;
        // The disk must hang before the dialog is built, because the stored folder is asked about
        // from the start.
        disk.Hang();
        long long longest = 0, wayOutMs = 0;
        {
            // Declared first and so destroyed last: the dialog and the meter are gone before this
            // scope guard ends. Its time is twice the longest wait allowed below, so it does not
            // cut short the wait being measured.
            fixtures::HangRelease release(disk, kAnswerLimitMs * 2);
            fixtures::StallMeter meter;
            std::unique_ptr<CPathDialog> dlg;
            if (c.settings)
                dlg = std::make_unique<CSettingDlg>();
            else
                dlg = std::make_unique<CSetPicPathDlg>();
            dlg->show();
            if (c.storedOnDisk) {
                // The busy cursor is the sign that the folder's check is still waiting.
                EXPECT_EQ(dlg->cursor().shape(), Qt::BusyCursor);
                // The dialog is usable while its folder is asked.
                auto* edit = dlg->findChild<QLineEdit*>();
                ASSERT_NE(edit, nullptr);
                // The End key makes the "x" an addition to the text and not a replacement of a
                // selection. The Backspace afterwards puts the stored path back, so the close does
                // not meet a newly typed folder.
                QTest::keyClick(edit, Qt::Key_End);
                QTest::keyClicks(edit, "x");
                EXPECT_EQ(edit->text(), stored + "x");
                QTest::keyClick(edit, Qt::Key_Backspace);
                // qWaitFor keeps the event loop running, so the late answer can be delivered and
                // told while the dialog is open.
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return NoAnswerBoxes(stored) == 1; }, kAnswerLimitMs));
                EXPECT_NE(dlg->cursor().shape(), Qt::BusyCursor);
            } else {
                // The local folder's own check has to be over first; otherwise it could still be
                // waiting when the hanging path is typed.
                ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->cursor().shape() != Qt::BusyCursor; },
                                            kAnswerLimitMs));
                dlg->findChild<QLineEdit*>()->setText(Hung("typed"));
            }
            // A second setting is changed to show that a folder without an answer does not cost
            // the user the others.
            if (c.settings) dlg->findChild<QComboBox*>()->setCurrentIndex(1);
            // Times the close alone. With a typed folder on the hung disk, the wait for its answer
            // falls inside this call.
            const auto wayOut = Clock::now();
            dlg->close();
            wayOutMs = MsSince(wayOut);
            EXPECT_FALSE(dlg->isVisible());
            // Read after the close, so a block on the way out counts as well.
            longest = meter.LongestMs();
        }
        RecordProperty(std::string(c.name) + ": longest stall ms", std::to_string(longest));
        std::printf("%s: longest stall %lld ms, way out %lld ms\n", c.name, longest, wayOutMs);
        EXPECT_LT(longest, kLongestStallMs);
        EXPECT_LT(wayOutMs, kAnswerLimitMs);
        // Told once, the stored folder kept, the rest taken and saved.
        EXPECT_EQ(NoAnswerBoxes(c.typedOnDisk ? Hung("typed") : stored), 1);
        // With a stored folder the box came while the dialog was open, so the close must not add a
        // second; with a typed one the close brings it.
        EXPECT_EQ(prompts_.size(), 1u);
        EXPECT_EQ(setting, stored);
        if (c.settings) {
            EXPECT_EQ(g_backupFormat, 1);
        }
        EXPECT_TRUE(QFileInfo::exists(g_settingsPath));
    }

    // Once the disk answers, a typed folder on it is made and taken.
    disk.Normal();
    prompts_.clear();
    // The stored folder is local again, so this dialog opens without touching the disk and the
    // typed path is its first use.
    g_backupPath = Local();
    CSettingDlg dlg;
    dlg.show();
    dlg.findChild<QLineEdit*>()->setText(Hung("typed"));
    dlg.close();
    EXPECT_TRUE(prompts_.empty());
    EXPECT_EQ(g_backupPath, Hung("typed"));
    EXPECT_TRUE(QFileInfo(Hung("typed")).isDir());
}

}  // namespace
