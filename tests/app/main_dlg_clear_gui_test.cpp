// Empty inside the real main dialog while the player plays: refused with "MessageNoClear"
// when a pane other than the selected one plays, nothing on the disk changed; and the window
// keeps serving its timers while a large disk is cleared.
// ctest: realtime
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/main_dlg.h"
#include "browse/search/search_dlg.h"
#include "browse/search/search_page_host.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "playback/grid/video_grid.h"
#include "playback/panel/player_page.h"
#include "playback/panel/search_link.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "tests/app/main_dlg_fixture.h"
#include "tests/browse/backup/backup_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own recorder root, the folder REC inside the fixture's temporary folder, and
// a list of the prompt texts in the order they appeared. The tests compare that list by position,
// so a prompt added before another one shifts what they see.
class MainDlgClear : public MainDlgTest {
  protected:
    void SetUp() override {
        MainDlgTest::SetUp();
        root_ = dir_.filePath("REC").toStdString();
        fs::create_directories(root_);
        setenv("KORVANE_RECORDER_ROOTS", root_.c_str(), 1);
        // A yes/no question is answered with Yes so that an operation asking for confirmation goes
        // on, and the other prompts get OK. Without a responder nobody would be there to answer.
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            messages_.push_back(r.text);
            platform::PromptReply reply;
            reply.answer = r.buttons == platform::PromptButtons::YesNo ? platform::kAnswerYes
                                                                       : platform::kAnswerOk;
            return reply;
        });
    }
    void TearDown() override {
        // The responder captures this fixture and writes to messages_, so it has to be gone before
        // the fixture is destroyed.
        platform::SetPromptResponder(nullptr);
        unsetenv("KORVANE_RECORDER_ROOTS");
        MainDlgTest::TearDown();
    }
    // The cast is unchecked and relies on the search page existing, which the fixture's 1080-line
    // screen ensures; on some other heights Page() gives null.
    static CSearchDlg* SearchPage(CMainDlg& dlg) {
        return static_cast<CSearchPageHost*>(dlg.Page(kPageSearch))->Dialog();
    }
    std::string root_;
    std::vector<QString> messages_;
};

TEST_F(MainDlgClear, APaneOtherThanTheSelectedOnePlayingRefusesEmpty) {
    fixtures::RecorderDiskSpec spec;
    spec.recordings = {backuptest::Recording(0, 1, 1462091400, "B1", 250, false)};
    fixtures::WriteRecorderDisk(root_, spec);
    // The index bytes are read before the dialog opens, so the comparison at the end covers
    // playing as well as the refused command.
    const auto index = fixtures::ReadFileBytes(root_ + "/index00.bin");
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    std::vector<RecordingEntry> entries = backuptest::SearchEntries({root_});
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(PlayFileInPanel(entries[0]));
    ASSERT_TRUE(QTest::qWaitFor([] { return PlayerAnyWindowPlaying(); }, 20000));
    // Selection moves to pane 1 only after playback has started, which leaves the playing pane and
    // the selected pane different.
    g_videoGrid.SelectPane(1);
    SearchPage(dlg)->OnFormatDisk();
    // Comparing the whole list also shows that no confirmation question came before the refusal.
    EXPECT_EQ(messages_, std::vector<QString>{GetLangText("MessageNoClear")});
    EXPECT_EQ(fixtures::ReadFileBytes(root_ + "/index00.bin"), index);
}

TEST_F(MainDlgClear, TheWindowKeepsTickingWhileALargeDiskIsCleared) {
    fixtures::IndexImage image(6000);
    fixtures::WriteIndexCopies(root_, image);
    fs::create_directories(root_ + "/QUOBDVR");
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(20);
    // Keeps the largest gap between two ticks. Ticks at 20, 45 and 190 ms give gaps of 20, 25 and
    // 145, so longest ends at 145 and stays under the limit of 200.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    SearchPage(dlg)->OnFormatDisk();
    const qint64 took = clock.elapsed();
    ticker.stop();
    EXPECT_LT(longest, 200) << "clearing took " << took << " ms";
    // The size is tested first, so a missing second prompt fails the check instead of reading past
    // the end of the list.
    EXPECT_TRUE(messages_.size() >= 2 && messages_[1] == GetLangText("MessageFormatFinish"));
    FilePtr f(std::fopen((root_ + "/index01.bin").c_str(), "rb"));
    EXPECT_EQ(index_verify_file(f.get()), 1);
}

}  // namespace
