// ctest: realtime
// The file and folder pickers started in a folder whose disk hangs: the window goes on
// answering, the picker opens (in the home folder) and can be left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/user_prompts.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/ui_hang_watch.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLimitMs = 20000;
constexpr long long kLongestStallMs = 500;

// Runs `ask` and leaves the picker it shows at once; the folder the picker was shown in, or
// nothing when none was shown.
std::optional<QString> FolderShownBy(const std::function<QString()>& ask, QString* answer) {
    std::optional<QString> shownIn;
    QTimer leave;
    leave.setInterval(20);
    QObject::connect(&leave, &QTimer::timeout, [&] {
        auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!picker || !picker->isVisible()) return;
        shownIn = picker->directory().absolutePath();
        picker->reject();
    });
    leave.start();
    *answer = ask();
    return shownIn;
}

TEST(FileDialogHang, PickersStartedInAHangingFolderOpenAndCanBeLeft) {
    fixtures::TempFolder base;
    const std::string source = base.File("source"), hung = base.File("hung");
    fs::create_directories(source + "/inner");
    fs::create_directories(hung);
    fixtures::TestMounts mounts;
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    fixtures::FaultDisk disk(mounts, source, hung);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    platform::SetPromptResponder(nullptr);

    const QString folder = QString::fromStdString(hung + "/inner");
    const QString file = folder + "/clip.qbv";
    struct Case {
        const char* name;
        std::function<QString()> ask;
    };
    const Case cases[] = {
        {"folder", [&] { return platform::AskFolder(nullptr, "pick", folder); }},
        {"open", [&] { return platform::AskOpenFileName(nullptr, "open", file, "*.qbv"); }},
        {"save", [&] { return platform::AskSaveFileName(nullptr, "save", file, "*.qbv"); }},
        {"save with suffix",
         [&] { return platform::AskSaveFileName(nullptr, "save", file, "*.bmp", "bmp"); }},
        {"target", [&] { return platform::AskTargetFileName(nullptr, "", file, "*.avi", "avi"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk.Hang();
        long long longest = 0;
        std::optional<QString> shownIn;
        QString answer = "none";
        {
            fixtures::HangRelease release(disk, kLimitMs);
            fixtures::StallMeter meter;
            shownIn = FolderShownBy(c.ask, &answer);
            longest = meter.LongestMs();
        }
        std::printf("%s: longest stall %lld ms, shown in %s\n", c.name, longest,
                    qPrintable(shownIn.value_or("(none)")));
        EXPECT_TRUE(answer.isEmpty());
        EXPECT_LT(longest, kLongestStallMs);
        EXPECT_EQ(shownIn, QDir::homePath());
    }

    // A folder that answers is where the picker starts.
    disk.Normal();
    QString answer;
    EXPECT_EQ(FolderShownBy([&] { return platform::AskFolder(nullptr, "pick", folder); }, &answer),
              folder);
}

}  // namespace
