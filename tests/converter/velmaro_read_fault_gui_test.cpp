// Velmaro's dialog converting a recording on the fault disk whose header the disk answers
// with EIO: the message names the read error in each of its languages, never "not a QBV
// recording", and no AVI is left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "converter/velmaro_dlg.h"
#include "platform/user_prompts.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/recording_builder.h"

namespace {

namespace fs = std::filesystem;

// Looks a widget up by its numeric id, which the dialog carries as its object name in decimal.
// findChild gives null when the name or the widget class does not match, and the callers use the
// result unchecked, so W must fit the id: 1004 to 1006 are radio buttons, 1000 and 1002 line
// edits, 1007 a push button.
template <typename W>
W* Control(QWidget& dlg, int id) {
    return dlg.findChild<W*>(QString::number(id));
}

TEST(VelmaroReadFault, AHeaderThatCannotBeReadIsToldWithTheReadError) {
    fixtures::TempFolder base;
    fixtures::TestMounts mounts;
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    fs::create_directories(base.File("source"));
    fs::create_directories(base.File("disk"));
    fs::create_directories(base.File("out"));
    fixtures::RecordingSpec spec;
    spec.videoFrames = 30;
    // Written under source but opened by the dialog under disk, so that the reads go through the
    // fault disk.
    ASSERT_TRUE(fixtures::WriteRecording(base.File("source/clip.qbv"), spec));
    auto disk =
        std::make_unique<fixtures::FaultDisk>(mounts, base.File("source"), base.File("disk"));
    if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
    disk->ReadError("clip.qbv", 0, 512);  // the header objects

    QStringList told;
    // Each prompt is recorded and answered OK on the spot, so no message is left waiting for a
    // user.
    platform::SetPromptResponder([&](const platform::PromptRequest& r) {
        told << r.text;
        platform::PromptReply reply;
        reply.answer = platform::kAnswerOk;
        return reply;
    });
    struct Case {
        int language;  // radio button
        const char* message;
    } const cases[] = {
        {1004, "无法打开原始QBV文件：读写错误"},
        {1005, "無法開啟原始QBV檔：讀寫錯誤"},
        {1006, "Cannot open the QBV file: Input/output error"},
    };
    const std::string target = base.File("out/clip.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Emptied for each language, otherwise first() would still give the message of the case
        // before.
        told.clear();
        CVelmaroDlg dlg;
        dlg.show();
        Control<QRadioButton>(dlg, c.language)->click();
        Control<QLineEdit>(dlg, 1000)->setText(QString::fromStdString(base.File("disk/clip.qbv")));
        Control<QLineEdit>(dlg, 1002)->setText(QString::fromStdString(target));
        QTest::mouseClick(Control<QPushButton>(dlg, 1007), Qt::LeftButton);
        // Waiting runs the event loop, so the conversion can report meanwhile. It has to be an
        // ASSERT, since first() must not be called on an empty list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 20000));
        EXPECT_EQ(told.first(), QString::fromUtf8(c.message));
        EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_FALSE(fs::exists(target));
    }
    platform::SetPromptResponder(nullptr);
}

}  // namespace
