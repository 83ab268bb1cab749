// The picture page's export of every picture from a store on a disk that hangs: the progress
// dialog's Cancel leaves the export at once, the window answering meanwhile, and the export
// that was left neither writes a part of a picture nor disturbs the next export's counters.
// ctest: realtime
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "browse/picture/pic_search_dlg.h"
#include "platform/user_prompts.h"
#include "shell/lang_text.h"
#include "shell/progress/pic_progress_dlg.h"
#include "shell/settings.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/browse/page_load_wait.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/picture_store_builder.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/ui_hang_watch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00
constexpr int kLimitMs = 20000;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void SetRange(QWidget& page, std::uint32_t from, std::uint32_t to) {
    page.findChild<QDateTimeEdit*>(QString::number(CPicSearchDlg::kIdStartPicker))
        ->setDateTime(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
    page.findChild<QDateTimeEdit*>(QString::number(CPicSearchDlg::kIdEndPicker))
        ->setDateTime(QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
}

TEST(PictureExportHang, CancelLeavesAnExportHeldByAHangingDiskAtOnce) {
    fixtures::TempFolder base;
    const std::string source = base.File("source"), hung = base.File("hung"),
                      out = base.File("out");
    for (const std::string& f : {source, hung, out}) fs::create_directories(f);
    fixtures::PictureStoreSpec store;
    store.firstTime = kStart;
    store.lastTime = kStart + 100;
    for (int i = 0; i < 3; ++i) {
        fixtures::PictureSpec p;
        p.date = 10516;
        p.hour = 8;
        p.minute = 30;
        p.second = i;
        p.jpeg = fixtures::MakeJpeg(32, 32, static_cast<std::uint8_t>(10 + i));
        store.pictures.push_back(p);
    }
    fixtures::WritePictureStore(source, 1, store);
    fixtures::TestMounts mounts;
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    fixtures::FaultDisk disk(mounts, source, hung);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    ::setenv("KORVANE_RECORDER_ROOTS", hung.c_str(), 1);
    g_language = 1;
    g_picturePath = QString::fromStdString(out);
    std::vector<QString> told;
    platform::SetPromptResponder([&](const platform::PromptRequest& r) {
        told.push_back(r.text);
        return platform::PromptReply{};
    });

    CPicSearchDlg page;
    page.resize(754, 706);
    page.show();
    SetRange(page, kStart, kStart + 500);
    page.OnSearch();
    ASSERT_TRUE(pagetest::LoadEnds(page));
    ASSERT_EQ(
        page.findChild<QTreeWidget*>(QString::number(CPicSearchDlg::kIdList))->topLevelItemCount(),
        3);

    disk.Hang();
    long long longest = 0, leftMs = -1;
    bool cancelShown = false;
    {
        fixtures::HangRelease release(disk, kLimitMs * 2);
        fixtures::StallMeter meter;
        Clock::time_point cancelled = Clock::now();  // moved to the click
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CPicProgressDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return disk.Held() > 0; }, kLimitMs));
            auto* cancel =
                dlg->findChild<QPushButton*>(QString::number(CPicProgressDlg::kIdCancel));
            ASSERT_NE(cancel, nullptr);
            cancelShown = cancel->isVisible() && cancel->text() == GetLangText("BtCencel");
            cancelled = Clock::now();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        page.OnAllPic();
        leftMs = MsSince(cancelled);
        longest = meter.LongestMs();
    }
    std::printf("export left %lld ms after Cancel; longest stall %lld ms\n", leftMs, longest);
    EXPECT_TRUE(cancelShown);
    EXPECT_LT(leftMs, 1000);
    EXPECT_LT(longest, 500);
    EXPECT_TRUE(told.empty());  // the user stopped it: nothing to tell

    // The disk answers: the export that was left ends after the picture under way, which is
    // whole; a new export then counts only its own pictures and writes every one.
    disk.Normal();
    page.OnAllPic();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], GetLangText("T_PicComplete"));
    // The left export may still be renaming its last picture into place.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return backuptest::FolderNames(out).size() == 3; }, kLimitMs));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fixtures::ReadFileBytes(out + "/" + std::to_string(i) + "_2016050108300" +
                                          std::to_string(i) + ".jpg"),
                  store.pictures[std::size_t(i)].jpeg);
    platform::SetPromptResponder(nullptr);
    ::unsetenv("KORVANE_RECORDER_ROOTS");
}

}  // namespace
