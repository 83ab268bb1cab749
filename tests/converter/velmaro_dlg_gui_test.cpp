#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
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
#include "converter/velmaro_app.h"
#include "converter/velmaro_dlg.h"
#include "platform/user_prompts.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/recording_past_limit.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

template <typename W>
W* Control(QWidget& dlg, int id) {
    return dlg.findChild<W*>(QString::number(id));
}

// Convert and the target chooser ask the target's disk beside the window: their answer has come.
bool TargetChecked(const CVelmaroDlg& dlg) {
    return QTest::qWaitFor([&] { return !dlg.CheckingTarget(); }, 30000);
}

// Answers every modal dialog that comes up and keeps its text (window title for others).
class ModalWatcher {
  public:
    ModalWatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == ignore_) return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts_ << box->text();
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                okTexts_ << (ok ? ok->text() : QString());
            } else {
                texts_ << modal->windowTitle();
            }
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
            ignore_ = modal;
        });
        timer_.start();
    }
    const QStringList& texts() const { return texts_; }
    const QStringList& okTexts() const { return okTexts_; }  // of the message boxes
    bool WaitFor(int count, int ms = 20000) {
        return QTest::qWaitFor([&] { return texts_.size() >= count; }, ms);
    }

  private:
    QTimer timer_;
    QStringList texts_;
    QStringList okTexts_;
    QWidget* ignore_ = nullptr;
};

// The modal dialog of the kind once it is up; null after 20 s.
template <typename D>
D* WaitForModal() {
    D* found = nullptr;
    const bool up = QTest::qWaitFor(
        [&] {
            found = qobject_cast<D*>(QApplication::activeModalWidget());
            return found != nullptr;
        },
        20000);
    return up ? found : nullptr;
}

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
    EXPECT_TRUE(TargetChecked(dlg));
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
    EXPECT_TRUE(TargetChecked(dlg));
    ASSERT_TRUE(dlg.IsConverting());
    QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);  // ignored
    EXPECT_TRUE(TargetChecked(dlg));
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
    // 75 pictures below 256 MiB, 75 more listed past it.
    const std::string past = fixtures::TestFilePath("gui_fail_past_limit.qbv");
    fixtures::RecordingSpec spec;
    spec.videoFrames = 75;
    ASSERT_TRUE(fixtures::WriteRecordingPastLimit(past, spec));
    const std::string pastTarget = fixtures::TestFilePath("gui_fail_past_limit.avi");
    struct Case {
        int language;  // radio button
        std::string source, target;
        const char* message;
        int progress;
    } const cases[] = {
        {1005, source, "/nonexistent-folder/out.avi", "無法建立AVI檔：檔案或資料夾不存在", 0},
        {1006, damaged, damagedTarget,
         "The QBV file could not be read whole: the AVI file holds only its first 0:00:00 (20 "
         "frames)",
         100},
        {1004, damaged, damagedTarget, "QBV文件无法完整读取：AVI文件只含前 0:00:00（20 帧）", 100},
        {1005, past, pastTarget, "QBV檔無法完整讀取：AVI檔只含前 0:00:02（75 幀）", 100},
    };
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(c.target));  // so that Convert asks nothing
        CVelmaroDlg dlg;
        dlg.show();
        ModalWatcher watcher;
        Control<QRadioButton>(dlg, c.language)->click();
        Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(c.source));
        Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(c.target));
        QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
        EXPECT_TRUE(TargetChecked(dlg));
        ASSERT_TRUE(watcher.WaitFor(1));
        EXPECT_EQ(watcher.texts().first(), QString::fromUtf8(c.message));
        EXPECT_EQ(Control<QProgressBar>(dlg, 1011)->value(), c.progress) << c.message;
        EXPECT_EQ(dlg.LastWorkerCode(), -1) << c.message;
        // A read that stopped short keeps the AVI as far as it came.
        if (c.progress) {
            EXPECT_TRUE(testavi::ReadAvi(c.target).opened) << c.message;
        }
    }
}

// A recording that takes a while to convert: small pictures, many of them (the encoded
// frames used in turn), with voice-coded sound to decode.
std::string MakeLongRecording(const std::string& name, int frames = 20000) {
    fixtures::RecordingSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.videoFrames = frames;
    fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, frames);
    std::string path = fixtures::TestFilePath(name);
    fixtures::RecordingSpec once = spec;
    once.videoFrames = 25;
    EXPECT_TRUE(fixtures::WriteRecordingFrames(path, spec, fixtures::EncodeRecordingVideo(once)));
    return path;
}

// Every prompt of the dialog answered without a window, kept for the test to look at.
// The hidden temporaries beside a target that a conversion writes.
QStringList HiddenTemporaries(const std::string& target) {
    const QFileInfo info(QString::fromStdString(target));
    return QDir(info.path())
        .entryList({"." + info.fileName() + ".*.part"}, QDir::Files | QDir::Hidden);
}

class Prompts {
  public:
    explicit Prompts(int answer) : answer_(answer) {
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            requests.push_back(r);
            platform::PromptReply reply;
            reply.answer = answer_;
            return reply;
        });
    }
    ~Prompts() { platform::SetPromptResponder(nullptr); }
    void Answer(int answer) { answer_ = answer; }
    std::vector<platform::PromptRequest> requests;

  private:
    int answer_;
};

// The close box during a conversion asks (default No, the conversion goes on); Yes stops it
// and deletes the unfinished AVI. A quit signal does the same without asking.
TEST(VelmaroDlg, ClosingDuringAConversionAsksThenDeletesTheUnfinishedAvi) {
    const std::string source = MakeLongRecording("gui_close.qbv");
    const std::string target = fixtures::TestFilePath("gui_close.avi");
    const QString targetPath = QString::fromStdString(target);
    for (bool quitSignal : {false, true}) {
        CVelmaroDlg dlg;
        dlg.show();
        Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(source));
        Control<QLineEdit>(dlg, 1002)->setText(targetPath);
        Prompts prompts(platform::kAnswerNo);
        QFile::remove(targetPath);
        QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
        EXPECT_TRUE(TargetChecked(dlg));
        ASSERT_TRUE(dlg.IsConverting());
        if (!quitSignal) {
            dlg.close();
            ASSERT_EQ(prompts.requests.size(), 1u);
            const platform::PromptRequest& asked = prompts.requests[0];
            EXPECT_EQ(asked.text,
                      QString::fromUtf8("正在转换。要停止转换并删除未完成的AVI文件吗？"));
            EXPECT_EQ(platform::DefaultAnswerOf(asked), platform::kAnswerNo);
            EXPECT_EQ(platform::EscapeAnswerOf(asked), platform::kAnswerNo);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(dlg.IsConverting());
        }
        // Under way: the bar has moved and the AVI is being written.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Control<QProgressBar>(dlg, 1011)->value() > 0; }, 30000));
        ASSERT_TRUE(dlg.IsConverting()) << "the conversion ended before it could be stopped";
        EXPECT_FALSE(QFileInfo::exists(targetPath));  // written under a hidden name until whole
        EXPECT_EQ(HiddenTemporaries(target).size(), 1u);
        prompts.Answer(platform::kAnswerYes);
        if (quitSignal)
            dlg.OnQuitSignal();
        else
            dlg.close();
        EXPECT_EQ(prompts.requests.size(), quitSignal ? 0u : 2u);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(dlg.IsConverting());
        EXPECT_FALSE(QFileInfo::exists(targetPath)) << quitSignal;
        EXPECT_EQ(HiddenTemporaries(target).size(), 0u);
    }
}

// The close box's question is taken away when the conversion it asks about ends under it;
// the window stays with the finished AVI and says so.
TEST(VelmaroDlg, CloseQuestionGoesWhenTheConversionEnds) {
    const std::string source = MakeLongRecording("overtaken.qbv", 1000);
    const std::string target = fixtures::TestFilePath("overtaken.avi");
    QFile::remove(QString::fromStdString(target));
    CVelmaroDlg dlg;
    dlg.show();
    Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(source));
    Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(target));
    QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
    EXPECT_TRUE(TargetChecked(dlg));
    ASSERT_TRUE(dlg.IsConverting());
    QStringList seen;  // the boxes up, in order, each once
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible() && (seen.isEmpty() || seen.last() != box->text()))
            seen << box->text();
        // The end message is answered; the question is left open for the end to take away.
        if (box && box->text() == QString::fromUtf8("转换成功"))
            QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    });
    watch.start();
    dlg.close();  // the question opens, while the conversion runs on
    EXPECT_EQ(seen, (QStringList{QString::fromUtf8("正在转换。要停止转换并删除未完成的AVI文件吗？"),
                                 QString::fromUtf8("转换成功")}));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.IsConverting());
    EXPECT_EQ(testavi::ReadAvi(target).streams.at(0).packets.size(), 1000u);
}

// Two windows on one target: the second is refused while the first writes it, and the
// target ends as the first one's whole AVI.
TEST(VelmaroDlg, SecondWindowOnATargetBeingWrittenIsRefused) {
    const std::string longSource = MakeLongRecording("two_windows_long.qbv");
    const std::string shortSource = MakeRecording("two_windows_short.qbv", 100);
    const std::string target = fixtures::TestFilePath("two_windows_same.avi");
    const QString targetPath = QString::fromStdString(target);
    QFile::remove(targetPath);
    Prompts prompts(platform::kAnswerYes);
    CVelmaroDlg a, b;
    for (CVelmaroDlg* dlg : {&a, &b}) {
        dlg->show();
        Control<QLineEdit>(*dlg, 1002)->setText(targetPath);
    }
    Control<QLineEdit>(a, 1000)->setText(QString::fromStdString(longSource));
    Control<QLineEdit>(b, 1000)->setText(QString::fromStdString(shortSource));
    QTest::mouseClick(Control<QPushButton>(a, 1007), Qt::LeftButton);
    EXPECT_TRUE(TargetChecked(a));
    ASSERT_TRUE(QTest::qWaitFor([&] { return HiddenTemporaries(target).size() == 1; }, 30000));
    ASSERT_TRUE(a.IsConverting());
    QTest::mouseClick(Control<QPushButton>(b, 1007), Qt::LeftButton);
    EXPECT_TRUE(TargetChecked(b));
    EXPECT_FALSE(b.IsConverting());
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(
        prompts.requests[0].text,
        QString::fromUtf8("另一个转换正在写入 %1，请等它结束或换一个AVI文件。").arg(targetPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.IsConverting(); }, 120000));
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].text, QString::fromUtf8("转换成功"));
    EXPECT_EQ(testavi::ReadAvi(target).streams.at(0).packets.size(), 20000u);
    EXPECT_EQ(HiddenTemporaries(target).size(), 0u);
}

// SIGTERM during a conversion closes the window without a question, stops the conversion
// and deletes its unfinished AVI; the program then ends normally.
TEST(VelmaroDlg, QuitSignalDuringAConversionDeletesTheUnfinishedAvi) {
    const std::string source = MakeLongRecording("signal.qbv");
    const std::string target = fixtures::TestFilePath("signal.avi");
    // The child runs the test again from main, with an application of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CVelmaroDlg dlg;
            dlg.show();
            CloseOnQuitSignals(&dlg);
            Prompts prompts(platform::kAnswerNo);
            Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(source));
            Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(target));
            QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
            EXPECT_TRUE(TargetChecked(dlg));
            if (!QTest::qWaitFor([&] { return Control<QProgressBar>(dlg, 1011)->value() > 0; },
                                 30000))
                _exit(3);
            if (!dlg.IsConverting()) _exit(4);  // ended before the signal could stop it
            ::raise(SIGTERM);
            if (!QTest::qWaitFor([&] { return !dlg.isVisible(); }, 30000)) _exit(5);
            if (!prompts.requests.empty()) _exit(6);
            _exit(QFileInfo::exists(QString::fromStdString(target)) ? 7 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The target's chooser through the real dialog: a new name is taken and gets ".avi"; an
// existing file is replaced only after a question whose default is No.
TEST(VelmaroDlg, TargetChooserTakesANewNameAndAsksBeforeReplacing) {
    const QString folder = QString::fromStdString(fixtures::TestFilePath("chooser"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString existing = folder + "/old.avi";
    ASSERT_TRUE(fixtures::WriteFileBytes(existing.toStdString(), {'k', 'e', 'e', 'p'}));
    CVelmaroDlg dlg;
    dlg.show();
    QLineEdit* target = Control<QLineEdit>(dlg, 1002);
    struct Case {
        const char* typed;
        QMessageBox::StandardButton replace;  // the answer to the question; NoButton: none
        QString expected;                     // the target field afterwards
    } const cases[] = {
        {"fresh", QMessageBox::NoButton, folder + "/fresh.avi"},
        {"old.avi", QMessageBox::No, folder + "/fresh.avi"},  // then the chooser is cancelled
        {"old", QMessageBox::Yes, existing},
    };
    for (const Case& c : cases) {
        bool askedWithDefaultNo = false;
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            QFileDialog* chooser = WaitForModal<QFileDialog>();
            ASSERT_NE(chooser, nullptr);
            auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(folder + "/" + c.typed);
            // The question is a modal box of its own, up while Return is being handled.
            if (c.replace != QMessageBox::NoButton) {
                QTimer::singleShot(0, [&] {
                    QMessageBox* box = WaitForModal<QMessageBox>();
                    ASSERT_NE(box, nullptr);
                    askedWithDefaultNo = box->defaultButton() == box->button(QMessageBox::No);
                    box->button(c.replace)->click();
                });
            }
            QTest::keyClick(name, Qt::Key_Return);
            if (c.replace == QMessageBox::No) {
                stayedOpen = chooser->isVisible();
                chooser->reject();
            }
        });
        QTest::mouseClick(Control<QPushButton>(dlg, 1003), Qt::LeftButton);
        EXPECT_TRUE(TargetChecked(dlg));
        EXPECT_EQ(target->text(), c.expected) << c.typed;
        if (c.replace != QMessageBox::NoButton) {
            EXPECT_TRUE(askedWithDefaultNo) << c.typed;
        }
        if (c.replace == QMessageBox::No) {
            EXPECT_TRUE(stayedOpen) << c.typed;
        }
    }
    EXPECT_EQ(fixtures::ReadFileBytes(existing.toStdString()).size(), 4u);

    // Replacing was agreed to in the chooser: Convert asks nothing more.
    Control<QLineEdit>(dlg, 1000)->setText(
        QString::fromStdString(MakeRecording("chooser.qbv", 25)));
    ModalWatcher watcher;
    QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
    EXPECT_TRUE(TargetChecked(dlg));
    ASSERT_TRUE(watcher.WaitFor(1));
    EXPECT_EQ(watcher.texts(), QStringList{QString::fromUtf8("转换成功")});
    EXPECT_TRUE(testavi::ReadAvi(existing.toStdString()).opened);
}

// Convert onto a typed target that exists asks once, default No; No converts nothing.
TEST(VelmaroDlg, ConvertOntoAnExistingTypedTargetAsksFirst) {
    const std::string source = MakeRecording("typed_existing.qbv", 25);
    const std::string target = fixtures::TestFilePath("typed_existing.avi");
    ASSERT_TRUE(fixtures::WriteFileBytes(target, {'k', 'e', 'e', 'p'}));
    CVelmaroDlg dlg;
    dlg.show();
    Control<QRadioButton>(dlg, 1006)->click();
    Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(source));
    Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(target));
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString asked;
        bool defaultNo = false;
        // The question comes once the target's check has answered: looked for while it runs.
        QTimer answering;
        answering.setInterval(10);
        QObject::connect(&answering, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !asked.isEmpty()) return;
            asked = box->text();
            defaultNo = box->defaultButton() == box->button(QMessageBox::No);
            QMetaObject::invokeMethod(box->button(answer), "click", Qt::QueuedConnection);
        });
        answering.start();
        QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
        EXPECT_TRUE(TargetChecked(dlg));
        EXPECT_EQ(asked,
                  QString::fromStdString(target) + " already exists.\nDo you want to replace it?");
        EXPECT_TRUE(defaultNo);
        EXPECT_EQ(dlg.IsConverting(), answer == QMessageBox::Yes);
        if (answer == QMessageBox::No) {
            EXPECT_EQ(fixtures::ReadFileBytes(target).size(), 4u);
        }
    }
    ModalWatcher watcher;
    ASSERT_TRUE(watcher.WaitFor(1));
    EXPECT_EQ(watcher.texts().first(), "Convert Finish");
    EXPECT_TRUE(testavi::ReadAvi(target).opened);

    // The recording itself named as the target is refused without a question.
    ModalWatcher refusal;
    Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(source));
    QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
    EXPECT_TRUE(TargetChecked(dlg));
    ASSERT_TRUE(refusal.WaitFor(1));
    EXPECT_EQ(refusal.texts(), QStringList{"The AVI file cannot be the QBV file itself"});
}

// Qt's own texts (the chooser's buttons, a message box's OK) follow the window's language.
TEST(VelmaroDlg, QtTextsInTheWindowsLanguage) {
    CVelmaroDlg dlg;
    dlg.show();
    struct Case {
        int radio;
        const char* open;
        const char* cancel;
        const char* ok;
    } const cases[] = {
        {1004, "打开(&O)", "取消", "确定"},
        {1006, "&Open", "Cancel", "OK"},
    };
    for (const Case& c : cases) {
        Control<QRadioButton>(dlg, c.radio)->click();
        QCoreApplication::processEvents();  // the windows take the language change
        QString open, cancel;
        QTimer::singleShot(0, [&] {
            QFileDialog* chooser = WaitForModal<QFileDialog>();
            ASSERT_NE(chooser, nullptr);
            auto* buttons = chooser->findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_NE(buttons, nullptr);
            for (QAbstractButton* b : buttons->buttons()) {
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) open = b->text();
                if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole) cancel = b->text();
            }
            chooser->reject();
        });
        QTest::mouseClick(Control<QPushButton>(dlg, 1003), Qt::LeftButton);
        EXPECT_EQ(open, QString::fromUtf8(c.open)) << c.radio;
        EXPECT_EQ(cancel, QString::fromUtf8(c.cancel)) << c.radio;

        // A message box: the end of a conversion whose source cannot be opened.
        ModalWatcher watcher;
        Control<QLineEdit>(dlg, 1000)->setText("/nonexistent-folder/in.qbv");
        Control<QLineEdit>(dlg, 1002)->setText("/nonexistent-folder/out.avi");
        QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
        EXPECT_TRUE(TargetChecked(dlg));
        ASSERT_TRUE(watcher.WaitFor(1)) << c.radio;
        const QString ok = watcher.okTexts().value(0);
        EXPECT_EQ(ok, QString::fromUtf8(c.ok)) << c.radio;
    }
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
