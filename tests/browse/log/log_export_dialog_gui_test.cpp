// The log page's Export through the real save dialog: a name typed without ".txt" is asked
// about under the name that will be written, default No; No keeps the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "browse/log/log_dlg.h"
#include "shell/lang_text.h"
#include "tests/browse/page_load_wait.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/recording_builder.h"

namespace {

constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00

// Answers the save dialog with a typed name, the replace question with `replace`, and
// every other box with OK, keeping the texts of the boxes.
class ExportAnswers {
  public:
    ExportAnswers(const QString& typed, QMessageBox::StandardButton replace)
        : typed_(typed), replace_(replace) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
        timer_.start();
    }
    QStringList boxes;  // texts of the message boxes, in order
    bool askedDefaultNo = false;
    bool chooserStayedOpen = false;

  private:
    void Step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled_) return;
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            handled_ = modal;
            if (typedDone_) {  // back after No to the question: leave it
                chooserStayedOpen = true;
                QMetaObject::invokeMethod(chooser, "reject", Qt::QueuedConnection);
                return;
            }
            typedDone_ = true;
            auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // The dialog first selects the start file (the log's path); the new name, typed
            // without the suffix, takes its place.
            QMetaObject::invokeMethod(
                name,
                [chooser, name, typed = typed_] {
                    (void)QTest::qWaitFor([&] { return !name->text().isEmpty(); }, 5000);
                    // Typing in the focused box takes the selection off the start file.
                    chooser->activateWindow();
                    (void)QTest::qWaitForWindowActive(chooser, 5000);
                    name->setFocus();
                    name->setText(typed);
                    QTest::keyClick(name, Qt::Key_Return);
                },
                Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            handled_ = modal;
            boxes << box->text();
            QAbstractButton* answer = box->button(QMessageBox::Ok);
            if (box->button(QMessageBox::No)) {
                askedDefaultNo = box->defaultButton() == box->button(QMessageBox::No);
                answer = box->button(replace_);
            }
            QMetaObject::invokeMethod(answer, "click", Qt::QueuedConnection);
        }
    }

    QTimer timer_;
    QString typed_;
    QMessageBox::StandardButton replace_;
    QWidget* handled_ = nullptr;
    bool typedDone_ = false;
};

TEST(LogExportDialog, ReplaceQuestionNamesTheFileWrittenAndDefaultsToNo) {
    fixtures::TempFolder dir;
    fixtures::WriteLogFile(dir.File("log.bin"), {fixtures::MakeLogRecord(0x10, kStart, "Ch1")});
    const QString report = QString::fromStdString(dir.File("report.txt"));
    ASSERT_TRUE(fixtures::WriteFileBytes(report.toStdString(), {'k', 'e', 'e', 'p'}));
    CLogDlg page;
    page.resize(754, 706);
    page.show();
    page.findChild<QLineEdit*>(QString::number(CLogDlg::kIdPath))
        ->setText(QString::fromStdString(dir.File("log.bin")));
    for (int id : {CLogDlg::kIdStartPicker, CLogDlg::kIdEndPicker})
        page.findChild<QDateTimeEdit*>(QString::number(id))
            ->setDateTime(QDateTime::fromSecsSinceEpoch(kStart, Qt::UTC));
    page.OnSearchLog();
    EXPECT_TRUE(pagetest::LoadEnds(page));
    ASSERT_EQ(page.Rows().size(), 1u);

    const QString typed = QString::fromStdString(dir.File("report"));
    {
        ExportAnswers answers(typed, QMessageBox::No);
        page.OnExportLog();
        EXPECT_TRUE(pagetest::LoadEnds(page));
        ASSERT_EQ(answers.boxes.size(), 1);
        EXPECT_TRUE(answers.boxes[0].startsWith("report.txt")) << answers.boxes[0].toStdString();
        EXPECT_TRUE(answers.askedDefaultNo);
        EXPECT_TRUE(answers.chooserStayedOpen);
        EXPECT_EQ(fixtures::ReadFileBytes(report.toStdString()).size(), 4u);
    }
    {
        ExportAnswers answers(typed, QMessageBox::Yes);
        page.OnExportLog();
        EXPECT_TRUE(pagetest::LoadEnds(page));
        ASSERT_EQ(answers.boxes.size(), 2);
        EXPECT_TRUE(answers.boxes[0].startsWith("report.txt"));
        EXPECT_EQ(answers.boxes[1], GetLangText("MessageBoxExportLogOK"));
        const std::vector<std::uint8_t> written = fixtures::ReadFileBytes(report.toStdString());
        ASSERT_GT(written.size(), 2u);
        EXPECT_EQ(written[0], 0xFF);
        EXPECT_EQ(written[1], 0xFE);
        EXPECT_FALSE(QFileInfo::exists(typed));
    }
}

}  // namespace
