/*
 * Drives the settings and picture-path dialogs as a user would and checks what they leave in the
 * globals, in the settings file and on the disk. The fixture points the program's folder and
 * settings path into a temporary folder and sets known values. Its prompt responder records the
 * boxes and replies from answer_ and pickedFolder_, which a test sets before the action that asks.
 * A typed folder is judged when the dialog closes or a restart is accepted: it is taken and made,
 * or told once and dropped for the stored one, while the other settings are kept.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "media/stream/gps_offset.h"
#include "platform/profile_ini.h"
#include "platform/user_prompts.h"
#include "shell/dialogs/set_pic_path_dlg.h"
#include "shell/dialogs/setting_dlg.h"
#include "shell/idle_main_host.h"
#include "shell/lang_text.h"
#include "shell/program_files.h"
#include "shell/settings.h"

namespace {

using platform::PromptKind;
using platform::PromptReply;
using platform::PromptRequest;

// A missing file or key reads as an empty string, so an expected value that is not empty also
// proves that the file was written.
QString ReadSetting(const char* key) {
    return platform::ReadProfileString(g_settingsPath, "XML", QString::fromLatin1(key), QString(),
                                       519);
}

// A folder nothing can be made in, for the time of a scope: no write permission, and for a
// user whom permissions do not stop, the file system's immutable attribute.
class ReadOnlyFolder {
  public:
    // Root is not stopped by permission bits, hence the second step for it. The order matters:
    // once the immutable attribute is set, the permissions can no longer be changed.
    explicit ReadOnlyFolder(const QString& path) : path_(QFile::encodeName(path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        if (::geteuid() == 0) SetImmutable(true);
    }
    // Undone in reverse order, since the permissions cannot be restored while the attribute is
    // set. If either stayed, the temporary folder around this one could not be cleared away.
    ~ReadOnlyFolder() {
        if (::geteuid() == 0) SetImmutable(false);
        QFile::setPermissions(QFile::decodeName(path_),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Whether making a folder in it really fails.
    bool Holds() const {
        // Tries it for real, because some file systems ignore the attribute. A folder that does
        // get made is removed at once, so the probe leaves nothing behind.
        const QByteArray probe = path_ + "/probe";
        if (::mkdir(probe.constData(), 0700) != 0) return true;
        ::rmdir(probe.constData());
        return false;
    }

  private:
    // Reads the present flags first and changes one bit, so the folder's other attributes survive.
    // A file system without these calls leaves the folder as it was, which Holds() then reports.
    void SetImmutable(bool on) {
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    QByteArray path_;
};

// Counts the requests to restart instead of acting on them. The tests do not hand it to the
// dialog; having one alive is enough for the request to reach it.
class RestartHost : public IdleMainHost {
  public:
    void RestartPlayer() override { ++restarts; }
    int restarts = 0;
};

class SettingDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        g_programDir = dir_.path();
        g_settingsPath = dir_.filePath("Vevavuviz.dat");
        // Both stored folders exist, so a dialog opened on them has nothing to complain about and
        // every recorded box comes from what the test does.
        g_backupPath = dir_.filePath("old");
        g_picturePath = dir_.filePath("pictures");
        ASSERT_TRUE(QDir(dir_.path()).mkdir("old"));
        ASSERT_TRUE(QDir(dir_.path()).mkdir("pictures"));
        // The tests move these away from their start: file type 0 to 1, play mode 0 to 1 and with
        // it the channels from 4 to 8.
        g_backupFormat = 0;
        g_playMode = 0;
        g_maxChannels = 4;
        g_convertGps = 1;
        // The correction has a switch of its own besides g_convertGps; both must start the same,
        // or the check box would not match what is in force.
        SetGpsOffsetCorrection(true);
        platform::SetPromptResponder([this](const PromptRequest& request) {
            prompts_.push_back(request);
            // The restart question defaults to staying.
            if (request.buttons == platform::PromptButtons::YesNo) {
                EXPECT_EQ(platform::DefaultAnswerOf(request), platform::kAnswerNo);
            }
            // The members are read when a box comes up, so a test may change the answer between
            // two boxes. An empty pickedFolder_ stands for a cancelled choice.
            PromptReply reply;
            reply.answer = answer_;
            if (request.kind == PromptKind::Folder) reply.path = pickedFolder_;
            return reply;
        });
    }
    void TearDown() override {
        platform::SetPromptResponder(nullptr);
        g_programDir.clear();
    }
    // Controls carry their number as object name, in decimal.
    static QLineEdit* Edit(QWidget& dlg, int id) {
        return dlg.findChild<QLineEdit*>(QString::number(id));
    }
    // The boxes of a refused folder, told with the reason `key`.
    int WarningsAbout(const QString& path, const char* key = "MenuCreateError") const {
        // Text, caption and icon must all match, so a box for another reason does not count. Tests
        // compare this with prompts_.size() to see that there was no further box.
        int boxes = 0;
        for (const PromptRequest& p : prompts_)
            if (p.text == path + GetLangText(key) && p.caption == GetLangText("MessageClueOn") &&
                p.icon == platform::PromptIcon::Warning)
                ++boxes;
        return boxes;
    }

    QTemporaryDir dir_;
    std::vector<PromptRequest> prompts_;
    int answer_ = platform::kAnswerOk;
    QString pickedFolder_;
};

// A typed folder is made when it can be; one that cannot be used is told once, with why, and
// the dialog ends all the same, by its close box or by Escape, with the folder as it was
// stored and everything else taken and saved.
TEST_F(SettingDlgTest, TypedFoldersAreMadeOrToldOnceAndTheDialogEndsWithTheStoredOne) {
    // A plain file, used both as the typed path itself and as the parent of one.
    QFile file(dir_.filePath("afile"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    constexpr const char* kNotFull = "MessageNotFullPath";
    constexpr const char* kCannot = "MenuCreateError";
    struct Case {
        const char* name;
        QString typed;
        QString taken;       // empty: refused
        const char* reason;  // of a refusal
    };
    const QString d = dir_.path();
    // An empty edit means BackUpFile in the program's folder, and a trailing slash is dropped
    // before storing. Just the last level is made, so "missing/child" is refused. The leading
    // blank keeps the path from starting with a slash, so it counts as not full. Linux would
    // accept a line feed in a name, so that refusal has to come from the dialog.
    const Case cases[] = {
        {"empty", "", d + "/BackUpFile", nullptr},
        {"new under an existing parent", d + "/new", d + "/new", nullptr},
        {"existing, trailing slash", d + "/old/", d + "/old", nullptr},
        {"a file", d + "/afile", {}, kCannot},
        {"below a file", d + "/afile/backup", {}, kCannot},
        {"relative", "relative/folder", {}, kNotFull},
        {"one relative name", "backup", {}, kNotFull},
        {"missing parent", d + "/missing/child", {}, kCannot},
        {"a stick that is not plugged in", "/media/nostick2/backup", {}, kCannot},
        {"parent that takes no folder", "/proc/korvane-backup", {}, kCannot},
        {"leading blank", " " + d + "/blank", {}, kNotFull},
        {"line feed", d + "/line\nfeed", {}, kCannot},
    };
    for (const Case& c : cases) {
        // Each path goes through both ways out. For "new" the first round makes the folder and the
        // second finds it there; both must take it.
        for (bool byEscape : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byEscape ? ", Escape" : ", close box"));
            // The round before may have taken another folder, so the stored state is set again.
            // Removing the settings file makes sure that the values read below were written by
            // this close.
            g_backupPath = d + "/old";
            g_backupFormat = 0;
            prompts_.clear();
            QFile::remove(g_settingsPath);
            CSettingDlg dlg;
            dlg.show();
            QLineEdit* edit = Edit(dlg, CSettingDlg::kIdPathEdit);
            edit->setText(c.typed);
            // Changed along with the folder, to show that a refused folder does not hold back the
            // file type.
            dlg.findChild<QComboBox*>("1076")->setCurrentIndex(1);
            if (byEscape)
                QTest::keyClick(edit, Qt::Key_Escape);
            else
                dlg.close();
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(g_backupFormat, 1);
            EXPECT_EQ(ReadSetting("Format"), "1");
            if (c.taken.isEmpty()) {
                ASSERT_EQ(prompts_.size(), 1u);
                EXPECT_EQ(WarningsAbout(c.typed, c.reason), 1);
                EXPECT_EQ(g_backupPath, d + "/old");
                // The file too must hold the stored folder, not the refused text.
                EXPECT_EQ(ReadSetting("BrowsePath"), d + "/old");
            } else {
                EXPECT_TRUE(prompts_.empty());
                EXPECT_EQ(g_backupPath, c.taken);
                EXPECT_TRUE(QFileInfo(c.taken).isDir());
                EXPECT_EQ(ReadSetting("BrowsePath"), c.taken);
            }
        }
    }
    // Refusals must leave nothing on the disk: no parent made on the way, no name with its blank
    // cut off, and no relative name resolved against the program's folder or the current one.
    EXPECT_FALSE(QFileInfo::exists(d + "/missing"));
    EXPECT_FALSE(QFileInfo::exists(d + "/blank"));
    EXPECT_FALSE(QFileInfo::exists(d + "/relative"));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("relative")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("backup")));
}

// A stored folder that cannot be made (beside a program in a read-only folder, on a card that
// was pulled before the dialog opened or while it was open) is told once and never holds the
// dialog: it closes by Escape or the close box, the other settings are saved and the folder is
// kept as stored.
TEST_F(SettingDlgTest, AStoredFolderThatCannotBeMadeNeverHoldsTheDialog) {
    const QString programDir = dir_.filePath("program");
    ASSERT_TRUE(QDir().mkpath(programDir));
    // Lives until the end of the test and is undone before the fixture removes its temporary
    // folder.
    const ReadOnlyFolder readOnly(programDir);
    if (!readOnly.Holds()) GTEST_SKIP() << "no folder can be made read-only here";
    // The default backup folder now falls inside the read-only one, while the settings file stays
    // outside it, so that saving can still succeed.
    g_programDir = programDir;
    g_settingsPath = dir_.filePath("Vevavuviz.dat");
    struct Case {
        const char* name;
        QString stored;
        bool pulledWhileOpen;
        bool byEscape;
    };
    // The order matters for the card: the third case needs its folder missing, and the fourth
    // makes it and then takes it away.
    const Case cases[] = {
        {"read-only program folder", programDir + "/BackUpFile", false, true},
        {"read-only program folder, empty setting", "", false, false},
        {"pulled card", dir_.filePath("card/BackUpFile"), false, false},
        {"card pulled while open", dir_.filePath("card/BackUpFile"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pulledWhileOpen) {
            // The folder must be there when the dialog opens, so that its loss is first noticed on
            // the way out.
            ASSERT_TRUE(QDir().mkpath(c.stored));
        }
        g_backupPath = c.stored;
        g_backupFormat = 0;
        prompts_.clear();
        QFile::remove(g_settingsPath);
        CSettingDlg dlg;
        dlg.show();
        if (c.pulledWhileOpen) {
            // No box so far, so the one counted after the close belongs to the pulled card.
            EXPECT_TRUE(prompts_.empty());
            ASSERT_TRUE(QDir(dir_.filePath("card")).removeRecursively());
        }
        QLineEdit* edit = Edit(dlg, CSettingDlg::kIdPathEdit);
        dlg.findChild<QComboBox*>("1076")->setCurrentIndex(1);
        if (c.byEscape)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            dlg.close();
        EXPECT_FALSE(dlg.isVisible());
        // With an empty setting the box names the default folder, yet the setting stays empty: ""
        // is told as program/BackUpFile and is still "" afterwards, in memory and in the file.
        const QString wanted = c.stored.isEmpty() ? programDir + "/BackUpFile" : c.stored;
        // Counted after the close, so a box at opening and another on the way out would make two
        // and fail.
        EXPECT_EQ(WarningsAbout(wanted), 1);
        EXPECT_EQ(g_backupPath, c.stored);
        EXPECT_EQ(g_backupFormat, 1);
        // This also proves that the file was written; for an empty folder setting the next line
        // could not tell a saved value from a missing one.
        EXPECT_EQ(ReadSetting("Format"), "1");
        EXPECT_EQ(ReadSetting("BrowsePath"), c.stored);
        EXPECT_FALSE(QFileInfo::exists(wanted));
    }
}

TEST_F(SettingDlgTest, SwitchesActAtOnceAndKeysDoNotEndTheDialogByAccident) {
    CSettingDlg dlg;
    dlg.show();
    auto* gps = dlg.findChild<QCheckBox*>("1112");
    ASSERT_TRUE(gps->isChecked());
    // The click must take effect while the dialog is open, both in the setting and in the
    // correction itself. The second click turns it on again, as it was at the start.
    QTest::mouseClick(gps, Qt::LeftButton);
    EXPECT_EQ(g_convertGps, 0);
    EXPECT_FALSE(GpsOffsetCorrectionEnabled());
    QTest::mouseClick(gps, Qt::LeftButton);
    EXPECT_TRUE(GpsOffsetCorrectionEnabled());
    EXPECT_FALSE(dlg.findChild<QCheckBox*>("1113")->isVisible());  // the image mode is not offered

    auto* combo = dlg.findChild<QComboBox*>("1076");
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    QLineEdit* edit = Edit(dlg, CSettingDlg::kIdPathEdit);
    // In a Qt dialog, Return in an edit normally presses the default button, which could be Browse
    // or one that ends the dialog. Neither may happen here.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(prompts_.empty());  // Browse was not pressed
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(g_backupFormat, 1);
    EXPECT_EQ(ReadSetting("Format"), "1");
}

TEST_F(SettingDlgTest, BrowseFillsTheEditUnlessCancelled) {
    CSettingDlg dlg;
    dlg.show();
    pickedFolder_ = dir_.filePath("pictures");
    QTest::mouseClick(dlg.findChild<QWidget*>("1062"), Qt::LeftButton);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].caption, GetLangText("BtSelelctFolder"));
    // The folder choice starts at the path in the edit, which is the stored folder here.
    EXPECT_EQ(prompts_[0].text, dir_.filePath("old"));
    EXPECT_EQ(Edit(dlg, CSettingDlg::kIdPathEdit)->text(), pickedFolder_);
    // An empty path is the reply of a cancelled choice: the edit keeps the folder picked before,
    // and the button can be used again.
    pickedFolder_.clear();
    QTest::mouseClick(dlg.findChild<QWidget*>("1062"), Qt::LeftButton);
    EXPECT_EQ(Edit(dlg, CSettingDlg::kIdPathEdit)->text(), dir_.filePath("pictures"));
    EXPECT_TRUE(dlg.findChild<QWidget*>("1062")->isEnabled());
}

TEST_F(SettingDlgTest, AFailedSaveIsToldAndTheDialogEnds) {
    // The folder stands where the settings file should go, so the save fails whatever the user's
    // rights are.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Vevavuviz.dat"));  // nothing can replace a folder
    CSettingDlg dlg;
    dlg.show();
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    // The save's failure is the single box, since the backup folder itself is in order.
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].text, GetLangText("MessageSaveSettingsFailed") + "\n" + g_settingsPath);
    EXPECT_TRUE(QFileInfo(g_settingsPath).isDir());
}

// Yes: the typed folder and file type are taken as the close takes them, the dialog ends and
// only then the player is asked to restart; the settings are saved by the player's exit.
TEST_F(SettingDlgTest, ChannelModeYesEndsTheDialogAndThenRestarts) {
    RestartHost host;
    answer_ = platform::kAnswerYes;
    bool acted = false;
    // RunSettingDialog does not return until the dialog ends, so the steps run from a timer inside
    // its event loop.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        Edit(*dlg, CSettingDlg::kIdPathEdit)->setText(dir_.filePath("typed"));
        dlg->findChild<QComboBox*>("1076")->setCurrentIndex(1);
        // The click brings up the restart question, which the responder answers with Yes. The
        // dialog then ends by itself; nothing here closes it.
        QTest::mouseClick(dlg->findChild<QCheckBox*>("1122"), Qt::LeftButton);
        EXPECT_EQ(host.restarts, 0);  // not while the dialog is open
        acted = true;
    });
    RunSettingDialog(nullptr);
    // Set at the end of the timer's steps, so it shows that they all ran.
    ASSERT_TRUE(acted);
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(g_backupPath, dir_.filePath("typed"));
    EXPECT_TRUE(QFileInfo(g_backupPath).isDir());
    EXPECT_EQ(g_backupFormat, 1);
    // The play mode goes to 1 and the channels follow it, from 4 to 8.
    EXPECT_EQ(g_playMode, 1);
    EXPECT_EQ(g_maxChannels, 8);
    EXPECT_FALSE(QFileInfo::exists(g_settingsPath));
    // The question carries the program's name in the language, not the executable's.
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].text, GetLangText("messagerestarttoddd"));
    EXPECT_EQ(prompts_[0].caption, GetLangText("T_TitleName"));
    EXPECT_FALSE(prompts_[0].caption.isEmpty());
}

// A refused folder stops the restart, told once: the close that follows says nothing more and
// keeps the stored folder.
TEST_F(SettingDlgTest, ChannelModeNoOrARefusedFolderChangesNothing) {
    RestartHost host;
    // Two ways to the same result: with No the folder is left alone, with Yes the typed one is
    // refused.
    for (int answer : {platform::kAnswerNo, platform::kAnswerYes}) {
        SCOPED_TRACE(answer);
        answer_ = answer;
        prompts_.clear();
        CSettingDlg dlg;
        dlg.show();
        if (answer == platform::kAnswerYes)
            Edit(dlg, CSettingDlg::kIdPathEdit)->setText("relative");
        auto* mode = dlg.findChild<QCheckBox*>("1122");
        QTest::mouseClick(mode, Qt::LeftButton);
        // The click had already ticked the box, so the dialog has to take the tick back when the
        // change does not go through.
        EXPECT_FALSE(mode->isChecked());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.RestartRequested());
        EXPECT_EQ(g_playMode, 0);
        EXPECT_EQ(g_maxChannels, 4);
        EXPECT_EQ(g_backupPath, dir_.filePath("old"));
        // The refusal is told at the click, while the dialog is open; after No the folder has not
        // been judged at all.
        EXPECT_EQ(WarningsAbout("relative", "MessageNotFullPath"),
                  answer == platform::kAnswerYes ? 1 : 0);
        dlg.close();
        EXPECT_FALSE(dlg.isVisible());
        // After Yes there are two boxes, the question and the refusal; after No just the question.
        // A close that judged "relative" again would make three.
        EXPECT_EQ(prompts_.size(), answer == platform::kAnswerYes ? 2u : 1u);  // and the question
        EXPECT_EQ(g_backupPath, dir_.filePath("old"));
        EXPECT_EQ(ReadSetting("BrowsePath"), dir_.filePath("old"));
    }
    EXPECT_EQ(host.restarts, 0);
}

TEST_F(SettingDlgTest, PicturePathDialogTakesItsFolderTheSameWay) {
    struct Case {
        QString typed;
        const char* reason;
        bool byEscape;
    };
    // One refusal of each kind, and between them both ways out.
    const Case refused[] = {
        {dir_.filePath("missing/child"), "MenuCreateError", false},
        {"pictures", "MessageNotFullPath", true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        prompts_.clear();
        // Without the old file, the folder read back below must come from this round's close.
        QFile::remove(g_settingsPath);
        CSetPicPathDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), GetLangText("BtSetPicPath"));
        QLineEdit* edit = Edit(dlg, CSetPicPathDlg::kIdPathEdit);
        EXPECT_EQ(edit->text(), dir_.filePath("pictures"));
        edit->setText(c.typed);
        if (c.byEscape)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            dlg.close();
        EXPECT_FALSE(dlg.isVisible());
        ASSERT_EQ(prompts_.size(), 1u);
        EXPECT_EQ(WarningsAbout(c.typed, c.reason), 1);
        EXPECT_EQ(g_picturePath, dir_.filePath("pictures"));
        EXPECT_EQ(ReadSetting("BrowsePicPath"), dir_.filePath("pictures"));
    }
    CSetPicPathDlg dlg;
    dlg.show();
    // An empty edit means PictureFile in the program's folder. The fixture made just "pictures",
    // so the dialog has to make this one.
    Edit(dlg, CSetPicPathDlg::kIdPathEdit)->setText("");
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(g_picturePath, dir_.filePath("PictureFile"));
    EXPECT_TRUE(QFileInfo(g_picturePath).isDir());
}

}  // namespace
