#include <gtest/gtest.h>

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

QString ReadSetting(const char* key) {
    return platform::ReadProfileString(g_settingsPath, "XML", QString::fromLatin1(key), QString(),
                                       519);
}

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
        g_backupPath = dir_.filePath("old");
        g_picturePath = dir_.filePath("pictures");
        ASSERT_TRUE(QDir(dir_.path()).mkdir("old"));
        ASSERT_TRUE(QDir(dir_.path()).mkdir("pictures"));
        g_backupFormat = 0;
        g_playMode = 0;
        g_maxChannels = 4;
        g_convertGps = 1;
        SetGpsOffsetCorrection(true);
        platform::SetPromptResponder([this](const PromptRequest& request) {
            prompts_.push_back(request);
            // The restart question defaults to staying.
            if (request.buttons == platform::PromptButtons::YesNo)
                EXPECT_EQ(platform::DefaultAnswerOf(request), platform::kAnswerNo);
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
    static QLineEdit* Edit(QWidget& dlg, int id) {
        return dlg.findChild<QLineEdit*>(QString::number(id));
    }
    // The box of a refused folder.
    bool WarnedAbout(const QString& path) const {
        for (const PromptRequest& p : prompts_)
            if (p.text == path + GetLangText("MenuCreateError") &&
                p.caption == GetLangText("MessageClueOn") &&
                p.icon == platform::PromptIcon::Warning)
                return true;
        return false;
    }

    QTemporaryDir dir_;
    std::vector<PromptRequest> prompts_;
    int answer_ = platform::kAnswerOk;
    QString pickedFolder_;
};

TEST_F(SettingDlgTest, TypedFoldersAreMadeOrRefusedWithTheDialogLeftOpen) {
    QFile file(dir_.filePath("afile"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char* name;
        QString typed;
        QString taken;  // empty: refused
    };
    const QString d = dir_.path();
    const Case cases[] = {
        {"empty", "", d + "/BackUpFile"},
        {"new under an existing parent", d + "/new", d + "/new"},
        {"existing, trailing slash", d + "/old/", d + "/old"},
        {"a file", d + "/afile", {}},
        {"relative", "relative/folder", {}},
        {"missing parent", d + "/missing/child", {}},
        {"parent that takes no folder", "/proc/korvane-backup", {}},
        {"leading blank", " " + d + "/blank", {}},
        {"line feed", d + "/line\nfeed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_backupPath = d + "/old";
        prompts_.clear();
        QFile::remove(g_settingsPath);
        CSettingDlg dlg;
        dlg.show();
        Edit(dlg, CSettingDlg::kIdPathEdit)->setText(c.typed);
        dlg.close();
        if (c.taken.isEmpty()) {
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(WarnedAbout(c.typed));
            EXPECT_EQ(g_backupPath, d + "/old");
            EXPECT_FALSE(QFileInfo::exists(g_settingsPath));
            dlg.hide();
        } else {
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_TRUE(prompts_.empty());
            EXPECT_EQ(g_backupPath, c.taken);
            EXPECT_TRUE(QFileInfo(c.taken).isDir());
            EXPECT_EQ(ReadSetting("BrowsePath"), c.taken);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(d + "/missing"));
    EXPECT_FALSE(QFileInfo::exists(d + "/blank"));
}

TEST_F(SettingDlgTest, SwitchesActAtOnceAndKeysDoNotEndTheDialogByAccident) {
    CSettingDlg dlg;
    dlg.show();
    auto* gps = dlg.findChild<QCheckBox*>("1112");
    ASSERT_TRUE(gps->isChecked());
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
    EXPECT_EQ(prompts_[0].text, dir_.filePath("old"));
    EXPECT_EQ(Edit(dlg, CSettingDlg::kIdPathEdit)->text(), pickedFolder_);
    pickedFolder_.clear();
    QTest::mouseClick(dlg.findChild<QWidget*>("1062"), Qt::LeftButton);
    EXPECT_EQ(Edit(dlg, CSettingDlg::kIdPathEdit)->text(), dir_.filePath("pictures"));
    EXPECT_TRUE(dlg.findChild<QWidget*>("1062")->isEnabled());
}

TEST_F(SettingDlgTest, AFailedSaveIsToldAndTheDialogEnds) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Vevavuviz.dat"));  // nothing can replace a folder
    CSettingDlg dlg;
    dlg.show();
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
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
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        Edit(*dlg, CSettingDlg::kIdPathEdit)->setText(dir_.filePath("typed"));
        dlg->findChild<QComboBox*>("1076")->setCurrentIndex(1);
        QTest::mouseClick(dlg->findChild<QCheckBox*>("1122"), Qt::LeftButton);
        EXPECT_EQ(host.restarts, 0);  // not while the dialog is open
        acted = true;
    });
    RunSettingDialog(nullptr);
    ASSERT_TRUE(acted);
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(g_backupPath, dir_.filePath("typed"));
    EXPECT_TRUE(QFileInfo(g_backupPath).isDir());
    EXPECT_EQ(g_backupFormat, 1);
    EXPECT_EQ(g_playMode, 1);
    EXPECT_EQ(g_maxChannels, 8);
    EXPECT_FALSE(QFileInfo::exists(g_settingsPath));
}

TEST_F(SettingDlgTest, ChannelModeNoOrARefusedFolderChangesNothing) {
    RestartHost host;
    for (int answer : {platform::kAnswerNo, platform::kAnswerYes}) {
        SCOPED_TRACE(answer);
        answer_ = answer;
        CSettingDlg dlg;
        dlg.show();
        if (answer == platform::kAnswerYes)
            Edit(dlg, CSettingDlg::kIdPathEdit)->setText("relative");
        auto* mode = dlg.findChild<QCheckBox*>("1122");
        QTest::mouseClick(mode, Qt::LeftButton);
        EXPECT_FALSE(mode->isChecked());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.RestartRequested());
        EXPECT_EQ(g_playMode, 0);
        EXPECT_EQ(g_maxChannels, 4);
        EXPECT_EQ(g_backupPath, dir_.filePath("old"));
        dlg.hide();
    }
    EXPECT_EQ(host.restarts, 0);
}

TEST_F(SettingDlgTest, PicturePathDialogTakesItsFolderTheSameWay) {
    CSetPicPathDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), GetLangText("BtSetPicPath"));
    EXPECT_EQ(Edit(dlg, CSetPicPathDlg::kIdPathEdit)->text(), dir_.filePath("pictures"));
    Edit(dlg, CSetPicPathDlg::kIdPathEdit)->setText(dir_.filePath("missing/child"));
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(WarnedAbout(dir_.filePath("missing/child")));
    Edit(dlg, CSetPicPathDlg::kIdPathEdit)->setText("");
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(g_picturePath, dir_.filePath("PictureFile"));
    EXPECT_TRUE(QFileInfo(g_picturePath).isDir());
}

}  // namespace
