// Clearing through the real korvane-player with its real dialogs: Return, Space and Escape on
// the Empty question leave every byte of the disk as it was, and a disk whose index copy B
// refuses writing is left whole and named with the reason in the one box that follows.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "browse/search/search_dlg.h"
#include "media/disk/recorder_index.h"
#include "platform/disk_files.h"
#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/fixtures/write_refusal.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = kLoadedPatienceMs;

int RecordingsFound(const std::string& root) {
    index_query q{};
    q.channel_mask = 0xFFFF;
    q.event_mask = 0x1F;
    q.end = 0xFFFFFFFF;
    q.lock_filter = 2;
    index_result results[16];
    return index_search_all(&root, 1, &q, results, 16);
}

// A message box of the search page (its caption "MessagePrompt") the player shows beside
// its main window, once shown; `former` is a box already answered.
std::optional<xcb_window_t> WaitForBox(XServer& x, qint64 pid, xcb_window_t main,
                                       xcb_window_t former = 0) {
    std::optional<xcb_window_t> box;
    WaitUntil(
        [&] {
            for (xcb_window_t w : x.WindowsOf(pid))
                if (w != main && w != former && x.Title(w) == GetLangText("MessagePrompt")) box = w;
            return box.has_value();
        },
        kPatience);
    return box;
}

// Once the box has painted its text (many shades, as drawn text has), a picture of it for
// a look.
void SaveOncePainted(xcb_window_t box, const QString& name) {
    Screen screen;
    WaitUntil(
        [&] {
            const QImage shown = screen.Grab(box);
            std::set<QRgb> shades;
            for (int y = 0; y < shown.height(); y += 2)
                for (int x = 0; x < shown.width(); x += 2) shades.insert(shown.pixel(x, y));
            return shades.size() > 12;
        },
        kPatience);
    screen.Save(box, name);
}

// Keys to a box, the pointer over it so that they go where a user's would.
bool KeysToBox(xcb_window_t box, const QStringList& keys) {
    const QSize size = Screen().Size(box);
    return MoveTo(box, QPoint(size.width() / 2, size.height() / 2)) && Keys(keys);
}

class PlayerClearSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        g_language = 1;
        ASSERT_TRUE(folder_.Ready());
        rec_ = folder_.File("REC").toStdString();
        fs::create_directories(rec_);
        fixtures::RecorderDiskSpec spec;
        spec.recordings = {backuptest::Recording(0, 1, 1000000, "B1", 10, false),
                           backuptest::Recording(1, 2, 1000070, "B1", 10, false),
                           backuptest::Recording(2, 1, 1000140, "B1", 10, false)};
        fixtures::WriteRecorderDisk(rec_, spec);
        ASSERT_EQ(RecordingsFound(rec_), 3);
        ASSERT_TRUE(
            platform::WriteProfileString(folder_.File("Vevavuviz.dat"), "XML", "Language", "1"));
        log_ = folder_.File("prompts.log");
    }

    // The player on REC with its real dialogs, its prompts logged.
    void Start() {
        const QStringList env{"KORVANE_PROMPT_LOG=" + log_,
                              "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(rec_)};
        player_ = std::make_unique<PlayerProcess>(folder_, InstanceName("clearsafe"), 1080, env);
        const std::optional<xcb_window_t> found = player_->WaitForWindow(x_);
        ASSERT_TRUE(found.has_value());
        window_ = *found;
        Screen screen;
        ASSERT_TRUE(WaitForTabRow(screen, window_, kPatience));
        ASSERT_TRUE(ClickAt(window_, TabCentre(kPageSearch)));
    }
    bool Prompts(int n, int ms = kPatience) {
        return WaitUntil([&] { return LogLines(log_).size() >= n; }, ms);
    }
    void ClickEmpty() {
        ASSERT_TRUE(ClickAt(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdEmpty)));
    }
    void TearDown() override {
        if (!player_) return;
        x_.Close(window_);
        EXPECT_TRUE(player_->WaitForExit(kPatience));
    }

    PlayerFolder folder_;
    std::string rec_;
    QString log_;
    XServer x_;
    std::unique_ptr<PlayerProcess> player_;
    xcb_window_t window_ = 0;
};

TEST_F(PlayerClearSafety, ReturnSpaceAndEscapeOnTheEmptyQuestionClearNothing) {
    const auto before = DiskBytes(rec_);
    Start();
    const char* keys[] = {"Return", "space", "Escape"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(keys[k]);
        ClickEmpty();
        const std::optional<xcb_window_t> box = WaitForBox(x_, player_->Pid(), window_);
        ASSERT_TRUE(box.has_value());
        if (k == 0) SaveOncePainted(*box, "empty-question");
        ASSERT_TRUE(KeysToBox(*box, {keys[k]}));
        ASSERT_TRUE(Prompts(k + 1));
        const QString line = LogLines(log_).at(k);
        EXPECT_TRUE(line.contains(GetLangText("MessageFormatNotify"))) << line.toStdString();
        EXPECT_TRUE(line.endsWith("\tno")) << line.toStdString();
        ASSERT_TRUE(WaitUntil([&] { return x_.WindowsOf(player_->Pid()).size() == 1; }, kPatience));
        EXPECT_EQ(DiskBytes(rec_), before);
    }
    EXPECT_EQ(RecordingsFound(rec_), 3);
}

TEST_F(PlayerClearSafety, ACopyBThatRefusesWritingLeavesTheDiskWholeAndNamedInOneBox) {
    const std::string copyB = platform::DiskFilePath(rec_, "index01.bin");
    fixtures::WriteRefusal refusal(copyB);
    if (!refusal.Active()) GTEST_SKIP() << "no way to make a file refuse writes here";
    errno = 0;
    const int fd = ::open(copyB.c_str(), O_RDWR);
    const int openError = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    ASSERT_NE(openError, 0);
    const auto before = DiskBytes(rec_);
    Start();
    ClickEmpty();
    // Yes is not the default: the user moves to it first.
    const std::optional<xcb_window_t> question = WaitForBox(x_, player_->Pid(), window_);
    ASSERT_TRUE(question.has_value());
    SaveOncePainted(*question, "empty-question");
    ASSERT_TRUE(KeysToBox(*question, {"shift+Tab", "space"}));
    ASSERT_TRUE(Prompts(1));
    ASSERT_TRUE(LogLines(log_).at(0).endsWith("\tyes")) << LogLines(log_).at(0).toStdString();
    const std::optional<xcb_window_t> told = WaitForBox(x_, player_->Pid(), window_, *question);
    ASSERT_TRUE(told.has_value());
    SaveOncePainted(*told, "empty-failed");
    ASSERT_TRUE(KeysToBox(*told, {"Return"}));
    ASSERT_TRUE(Prompts(2));
    // No box after the one that names the disk (given a few seconds to come).
    EXPECT_FALSE(Prompts(3, 3000)) << LogLines(log_).join('\n').toStdString();
    const QStringList lines = LogLines(log_);
    const QString failure = lines.at(1);
    EXPECT_TRUE(failure.contains(GetLangText("MessageFormatFail"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(
        QString::fromStdString(rec_ + ": " + copyB + ": " + std::strerror(openError))))
        << failure.toStdString();
    refusal.Lift();
    EXPECT_EQ(DiskBytes(rec_), before);
    EXPECT_EQ(RecordingsFound(rec_), 3);
}

}  // namespace
