// The real korvane-player on a recorder disk served through the fault disk: a back-up of rows
// whose recordings have a stretch that answers EIO fails for each, told with the count in the
// language's grammar and the reason as the system gave it ("cannot be read", not "ends
// early"), and leaves no output; a lock whose index write fails with EIO names that reason and
// leaves the index as it was.
#include <cstring>
#include <filesystem>

#include "browse/search/search_dlg.h"
#include "platform/profile_ini.h"
#include "shell/count_text.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/app/read_fault_disk.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = 20000;
constexpr int kSeconds = 4;

class ReadFaultJobsJourney : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Ready());
        folder_.AddButtonImages();
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = 2;
        const std::uint32_t start = RecorderNow() - 3600;
        for (std::uint8_t c = 1; c <= 2; ++c)
            spec.recordings.push_back(
                CounterRecording(c - 1, c, start + 10 * c, kSeconds, 0, 176, 144));
        fixtures::WriteRecorderDisk(disk_.Source(), spec);
        if (!disk_.Mount()) GTEST_SKIP() << disk_.Why();
        fs::create_directories(out_.path());
        ASSERT_TRUE(platform::WriteProfileString(folder_.File("Vevavuviz.dat"), "XML", "BrowsePath",
                                                 QString::fromStdString(out_.path())));
        ASSERT_TRUE(
            platform::WriteProfileString(folder_.File("Vevavuviz.dat"), "XML", "Language", "1"));
        g_languageIniPath = folder_.File("Language.ini");
        g_language = 1;
    }
    void TearDown() override { g_language = 0; }

    PlayerProcess Player(const char* name) {
        return PlayerProcess(folder_, InstanceName(name), 1080,
                             PromptEnvironment(script_, log_)
                                 << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.Root())
                                 << "SDL_AUDIODRIVER=dummy");
    }
    // The player with the search's rows listed; false when a step failed.
    bool Listed(PlayerProcess& player, XServer& x) {
        const std::optional<xcb_window_t> found = player.WaitForWindow(x);
        if (!found) return false;
        window_ = *found;
        auto lines = [&] {
            return TextLines(screen_.Grab(window_), List().adjusted(2, 2, -2, -2));
        };
        if (!WaitUntil([&] { return screen_.LitPixels(window_, List()) > 1000; }, kPatience))
            return false;
        const int empty = lines();
        return ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)) &&
               WaitUntil([&] { return lines() == empty + 2; }, kPatience);
    }
    QRect List() const { return PageControlRect<CSearchDlg>(CSearchDlg::kIdList); }
    QPoint FirstRow() const { return List().topLeft() + QPoint(200, 32); }
    QString Said(int n) {
        if (!WaitUntil([&] { return LogLines(log_).size() >= n; }, kPatience)) return {};
        return LogLines(log_)[n - 1];
    }

    PlayerFolder folder_;
    ReadFaultDisk disk_;
    fixtures::TempFolder out_;
    const QString log_ = folder_.File("prompts.log");
    const QString script_ = folder_.File("answers.txt");
    Screen screen_;
    xcb_window_t window_ = 0;
};

TEST_F(ReadFaultJobsJourney, ABackUpOfUnreadableRecordingsTellsTheirCountAndTheSystemsReason) {
    for (const char* name : {"zeb00000.qbv", "zeb00001.qbv"})
        ASSERT_TRUE(disk_.BadVideoFrames(name, 40, 60));
    ASSERT_TRUE(AppendAnswer(script_, "yes"));  // back up the selected rows
    XServer x;
    PlayerProcess player = Player("read-fault-backup");
    ASSERT_TRUE(Listed(player, x));
    ASSERT_TRUE(ClickAndRest(window_, FirstRow()));
    ASSERT_TRUE(Keys({"ctrl+a"}));
    ASSERT_TRUE(ClickAndRest(window_, PageControlAt<CSearchDlg>(CSearchDlg::kIdBackup)));
    const QString told = Said(2);
    screen_.Save(window_, "read-fault-backup");
    std::printf("told:\n%s\n", LogLines(log_).join('\n').toUtf8().constData());
    EXPECT_TRUE(told.contains(CountText(QStringLiteral("MessageBackupFailedCount"), 2)))
        << told.toStdString();
    EXPECT_TRUE(told.contains(": " + GetLangText("MessageBackupWhySource") + ": " +
                              QString::fromLocal8Bit(std::strerror(EIO))))
        << told.toStdString();
    EXPECT_FALSE(told.contains(GetLangText("MessageBackupWhyRead"))) << told.toStdString();
    EXPECT_TRUE(fs::is_empty(out_.path())) << "nothing left of the failed outputs";
}

TEST_F(ReadFaultJobsJourney, ALockWhoseIndexWriteFailsNamesTheSystemsReason) {
    const std::string index = disk_.Relative("index00.bin");
    ASSERT_FALSE(index.empty());
    const std::vector<std::uint8_t> before = fixtures::ReadFileBytes(disk_.Source() + "/" + index);
    disk_.Disk().WriteFailOn(index, 1, EIO);
    XServer x;
    PlayerProcess player = Player("read-fault-lock");
    ASSERT_TRUE(Listed(player, x));
    ASSERT_TRUE(ClickAndRest(window_, FirstRow()));
    ASSERT_TRUE(MenuKeys(x, player.Pid(), window_, FirstRow(), {"Down", "Return"}, kPatience));
    const QString told = Said(1);
    screen_.Save(window_, "read-fault-lock");
    std::printf("told:\n%s\n", LogLines(log_).join('\n').toUtf8().constData());
    EXPECT_TRUE(told.contains(
        GetLangText("MessageLockFailedWhy").arg(QString::fromLocal8Bit(std::strerror(EIO)))))
        << told.toStdString();
    EXPECT_EQ(fixtures::ReadFileBytes(disk_.Source() + "/" + index), before);
}

}  // namespace
