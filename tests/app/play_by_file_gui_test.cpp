// Play by file in the real main dialog: a recorder disk of four channels searched, a row
// played with the search page's button. The recording plays in the current pane alone, the
// panel shows its pause button while it plays and the play button after a pause, Stop or the
// end, and the first click on the pause button holds the picture. The panel's Play with a row
// selected asks the search page, which plays it without a message.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "app/main_dlg.h"
#include "browse/search/search_dlg.h"
#include "browse/search/search_page_host.h"
#include "platform/user_prompts.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/panel/panel_layout.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/player_page.h"
#include "shell/settings.h"
#include "tests/app/main_dlg_fixture.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/browse/result_list.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00
constexpr int kPatience = 20000;              // a loaded machine; passing steps end at once

template <typename Condition>
bool WaitFor(Condition condition, int ms = kPatience) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

class PlayByFile : public MainDlgTest {
  protected:
    void SetUp() override {
        MainDlgTest::SetUp();
        g_language = 1;
        g_maxChannels = 4;
        g_videoMode = 0;
        g_searchStartTime = 0;
        rec_ = base_.File("REC");
        fs::create_directories(rec_);
        fixtures::RecorderDiskSpec disk;
        for (std::uint8_t c = 1; c <= 4; ++c) {
            disk.recordings.push_back(backuptest::Recording(c - 1, c, kStart, "B1", 150));
            disk.recordings.back().flags = 0x08;  // manual
        }
        fixtures::WriteRecorderDisk(rec_, disk);
        setenv("KORVANE_RECORDER_ROOTS", rec_.c_str(), 1);
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            messages_.push_back(r.text);
            return platform::PromptReply{platform::kAnswerOk, {}};
        });
    }
    void TearDown() override {
        platform::SetPromptResponder({});
        unsetenv("KORVANE_RECORDER_ROOTS");
        g_recordingList.clear();
        MainDlgTest::TearDown();
    }

    fixtures::TempFolder base_;
    std::string rec_;
    std::vector<QString> messages_;
};

TEST_F(PlayByFile, OnePaneThePauseButtonWhilePlayingAndAPauseThatHolds) {
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CSearchDlg* search = static_cast<CSearchPageHost*>(dlg.Page(kPageSearch))->Dialog();
    CPlayBackDlg* panel = ThePlayerPanel();
    ASSERT_NE(panel, nullptr);
    search->findChild<QDateTimeEdit*>("1006")->setDateTime(
        QDateTime::fromSecsSinceEpoch(kStart, Qt::UTC));
    search->findChild<QDateTimeEdit*>("1007")->setDateTime(
        QDateTime::fromSecsSinceEpoch(kStart + 3600, Qt::UTC));
    search->OnSearch();
    ASSERT_EQ(search->Rows().size(), 4u);
    resultlist::Select(search->findChild<QTreeView*>("1002"), {2});

    auto button = [&](int id) { return panel->findChild<QPushButton*>(QString::number(id)); };
    const int w = g_videoGrid.GetCurrentPane();
    PlayChannel& pane = *g_playChannels[w];
    // A picture is shown: an opening pane holds its duration as its position until then.
    auto playing = [&] { return pane.HasVideoWorker() && pane.position < pane.duration; };

    // Play file: the current pane alone, the pause button in the play button's place.
    QTest::mouseClick(search->findChild<QPushButton*>("1019"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor(playing));
    EXPECT_TRUE(dlg.Page(kPagePlayer)->isVisible());
    EXPECT_TRUE(g_videoGrid.IsFullView());
    for (int n = 0; n < CVideoGridDlg::kPaneCount; ++n) {
        QWidget* paneWindow = g_videoGrid.GetPaneHwnd(n);
        ASSERT_NE(paneWindow, nullptr);
        EXPECT_EQ(paneWindow->isVisible() && !paneWindow->size().isEmpty(), n == w) << n;
    }
    EXPECT_TRUE(button(kIdPause)->isVisible());
    EXPECT_FALSE(button(kIdPlay)->isVisible());
    EXPECT_EQ(pane.playState, kPlayPlaying);

    // The first click pauses: the position holds.
    QTest::mouseClick(button(kIdPause), Qt::LeftButton);
    EXPECT_EQ(pane.playState, kPlayPaused);
    EXPECT_TRUE(button(kIdPlay)->isVisible());
    // A frame already being shown may still land: the position holds once it is still.
    std::uint32_t held = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::uint32_t before = pane.position;
        QTest::qWait(200);
        held = pane.position;
        return held == before;
    }));
    QTest::qWait(1000);  // the hold measured
    EXPECT_EQ(pane.position, held) << "the picture stays while paused";
    QTest::mouseClick(button(kIdPlay), Qt::LeftButton);
    EXPECT_TRUE(button(kIdPause)->isVisible());
    EXPECT_TRUE(WaitFor([&] { return pane.position > held; })) << "play moves on";

    // Stop brings the play button back; Play then asks the search page, which plays its
    // selected row by file without a message.
    QTest::mouseClick(button(kIdStop), Qt::LeftButton);
    EXPECT_TRUE(button(kIdPlay)->isVisible());
    EXPECT_FALSE(button(kIdPause)->isVisible());
    QTest::mouseClick(button(kIdPlay), Qt::LeftButton);
    EXPECT_FALSE(g_playRequestFromPlayer) << "the search page took the request";
    ASSERT_TRUE(WaitFor(playing));
    EXPECT_TRUE(button(kIdPause)->isVisible());

    // At the end of the recording the play button comes back.
    EXPECT_TRUE(WaitFor([&] { return button(kIdPlay)->isVisible(); }));
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}

}  // namespace
