#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "converter/dialog_units.h"
#include "converter/velmaro_dlg.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/recording_builder.h"

namespace {

template <typename W>
W* Control(QWidget& dlg, int id) {
    return dlg.findChild<W*>(QString::number(id));
}

// Answers every modal dialog that comes up and keeps its text (window title for others).
class ModalWatcher {
  public:
    ModalWatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == ignore_) return;
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                texts_ << box->text();
            else
                texts_ << modal->windowTitle();
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
            ignore_ = modal;
        });
        timer_.start();
    }
    const QStringList& texts() const { return texts_; }
    bool WaitFor(int count, int ms = 20000) {
        return QTest::qWaitFor([&] { return texts_.size() >= count; }, ms);
    }

  private:
    QTimer timer_;
    QStringList texts_;
    QWidget* ignore_ = nullptr;
};

void Drop(QWidget& target, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

std::string MakeRecording(const std::string& name, int frames) {
    fixtures::RecordingSpec spec;
    spec.videoFrames = frames;
    std::string path = fixtures::TestFilePath(name);
    EXPECT_TRUE(fixtures::WriteRecording(path, spec));
    return path;
}

TEST(VelmaroDlg, ControlsSitAtTheirDialogUnitPositionsWithTheirTexts) {
    CVelmaroDlg dlg;
    DialogUnits du(dlg.font());
    EXPECT_EQ(dlg.windowTitle(), "Velmaro");
    EXPECT_EQ(dlg.size(), QSize(du.X(404), du.Y(104)));
    struct Case {
        int id, x, y, w, h;
        const char* text;
    } const cases[] = {
        {1008, 17, 18, 78, 8, "原始QBV文件"},   {1001, 336, 14, 50, 14, "浏览"},
        {1009, 17, 41, 78, 8, "转换后AVI文件"}, {1010, 17, 67, 78, 8, "语言"},
        {1004, 101, 65, 44, 10, "简体中文"},    {1005, 160, 65, 44, 10, "繁体中文"},
        {1006, 215, 65, 44, 10, "English"},     {1007, 336, 83, 50, 14, "转换"},
        {1000, 102, 14, 220, 14, ""},           {1002, 102, 39, 220, 14, ""},
        {1011, 102, 83, 220, 14, ""},
    };
    for (const Case& c : cases) {
        QWidget* w = Control<QWidget>(dlg, c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->geometry(), du.ToPixels(c.x, c.y, c.w, c.h)) << c.id;
        QString text = w->property("text").toString();
        if (!qobject_cast<QProgressBar*>(w)) {
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.id;
        }
    }
    EXPECT_TRUE(Control<QRadioButton>(dlg, 1004)->isChecked());
    EXPECT_EQ(Control<QProgressBar>(dlg, 1011)->maximum(), 100);
    EXPECT_TRUE(Control<QPushButton>(dlg, 1007)->isDefault());
}

TEST(VelmaroDlg, LanguagesSetTheirTexts) {
    CVelmaroDlg dlg;
    Control<QRadioButton>(dlg, 1005)->click();
    EXPECT_EQ(dlg.language(), 1);
    EXPECT_EQ(Control<QLabel>(dlg, 1008)->text(), QString::fromUtf8("原始QBV檔"));
    EXPECT_EQ(Control<QPushButton>(dlg, 1003)->text(), QString::fromUtf8("流覽"));
    Control<QRadioButton>(dlg, 1006)->click();
    EXPECT_EQ(Control<QLabel>(dlg, 1009)->text(), "AVI FILE");
    EXPECT_EQ(Control<QLabel>(dlg, 1010)->text(), "Language");
    EXPECT_EQ(Control<QPushButton>(dlg, 1001)->text(), "Browser");
    EXPECT_EQ(Control<QPushButton>(dlg, 1007)->text(), "Convert");
    EXPECT_EQ(Control<QRadioButton>(dlg, 1005)->text(), QString::fromUtf8("繁体中文"));
}

TEST(VelmaroDlg, DropFillsTheSourceAndTheDerivedTarget) {
    CVelmaroDlg dlg;
    dlg.show();
    Drop(dlg, {"/rec.d/a.qbv", "/other/b.qbv"});
    EXPECT_EQ(Control<QLineEdit>(dlg, 1000)->text(), "/rec.d/a.qbv");
    EXPECT_EQ(Control<QLineEdit>(dlg, 1002)->text(), "/rec.d/a.avi");
    Drop(dlg, {"/rec.d/noext"});
    EXPECT_EQ(Control<QLineEdit>(dlg, 1000)->text(), "/rec.d/noext");
    EXPECT_EQ(Control<QLineEdit>(dlg, 1002)->text(), "/rec.d/a.avi");
}

TEST(VelmaroDlg, ConvertWithAnEmptyTargetOnlyMovesTheFocus) {
    CVelmaroDlg dlg;
    dlg.show();
    Control<QLineEdit>(dlg, 1000)->setText("/rec/a.qbv");
    Control<QLineEdit>(dlg, 1002)->setFocus();
    QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
    EXPECT_EQ(dlg.focusWidget(), Control<QLineEdit>(dlg, 1000));
    EXPECT_FALSE(dlg.IsConverting());
}

TEST(VelmaroDlg, LanguageSwitchDuringAConversionEndsInEnglish) {
    std::string source = MakeRecording("gui_conv.qbv", 150);
    std::string target = fixtures::TestFilePath("gui_conv.avi");
    CVelmaroDlg dlg;
    dlg.show();
    ModalWatcher watcher;
    Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(source));
    Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(target));
    QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
    ASSERT_TRUE(dlg.IsConverting());
    QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);  // ignored
    Control<QRadioButton>(dlg, 1006)->click();
    ASSERT_TRUE(watcher.WaitFor(1));
    EXPECT_EQ(watcher.texts().first(), "Convert Finish");
    // That no second message follows is looked at over 200 ms.
    QTest::qWait(200);
    EXPECT_EQ(watcher.texts().size(), 1);  // one conversion, one end message
    EXPECT_EQ(Control<QProgressBar>(dlg, 1011)->value(), 100);
    EXPECT_FALSE(dlg.IsConverting());
    EXPECT_EQ(dlg.LastWorkerCode(), 0);
    EXPECT_TRUE(testavi::ReadAvi(target).opened);
}

TEST(VelmaroDlg, FailureMessageInTheChosenLanguage) {
    std::string source = MakeRecording("gui_fail.qbv", 30);
    // Video index entry 20 points past the container: the recording gives 20 of its frames.
    std::string damaged = MakeRecording("gui_fail_damaged.qbv", 60);
    auto bytes = fixtures::ReadFileBytes(damaged);
    fixtures::PutU32(&bytes, 200 + 48 + 20 * 28, 0x10000001);
    ASSERT_TRUE(fixtures::WriteFileBytes(damaged, bytes));
    const std::string damagedTarget = fixtures::TestFilePath("gui_fail_damaged.avi");
    struct Case {
        int language;  // radio button
        std::string source, target;
        const char* message;
        int progress;
    } const cases[] = {
        {1005, source, "/nonexistent-folder/out.avi", "無法建立AVI檔", 0},
        {1006, damaged, damagedTarget, "Reading the QBV file failed", 100},
        {1004, damaged, damagedTarget, "读取QBV文件失败", 100},
    };
    for (const Case& c : cases) {
        CVelmaroDlg dlg;
        dlg.show();
        ModalWatcher watcher;
        Control<QRadioButton>(dlg, c.language)->click();
        Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(c.source));
        Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(c.target));
        QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
        ASSERT_TRUE(watcher.WaitFor(1));
        EXPECT_EQ(watcher.texts().first(), QString::fromUtf8(c.message));
        EXPECT_EQ(Control<QProgressBar>(dlg, 1011)->value(), c.progress) << c.message;
        EXPECT_EQ(dlg.LastWorkerCode(), -1) << c.message;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(damagedTarget))) << c.message;
    }
}

TEST(VelmaroDlg, ClosingDuringAConversionLeavesAPlayableAvi) {
    std::string source = MakeRecording("gui_close.qbv", 300);
    std::string target = fixtures::TestFilePath("gui_close.avi");
    {
        CVelmaroDlg dlg;
        dlg.show();
        Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(source));
        Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(target));
        QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
        dlg.close();
        EXPECT_FALSE(dlg.IsConverting());
    }
    testavi::Avi avi = testavi::ReadAvi(target);
    ASSERT_TRUE(avi.opened);
    EXPECT_LE(avi.streams[0].packets.size(), 300u);
}

TEST(VelmaroDlg, AboutFromTheContextMenuEntry) {
    CVelmaroDlg dlg;
    dlg.show();
    ModalWatcher watcher;
    ASSERT_EQ(dlg.actions().size(), 1);
    QAction* about = dlg.actions().first();
    EXPECT_EQ(about->shortcut(), QKeySequence(Qt::Key_F1));
    about->trigger();
    ASSERT_TRUE(watcher.WaitFor(1));
    EXPECT_EQ(watcher.texts().first(), QString::fromUtf8("关于 Velmaro"));
}

}  // namespace
