// A worker whose disk answers only after the program has begun to end: the program's objects
// have been destroyed by then, and what a page load calls once its read returns (the drive
// lists, a text of the program) must still be safe to call. The program is a child process
// of the test that ends with std::exit while its worker waits on a hanging fault disk; its
// last exit step, after every object of the program has gone, tells the test to let the disk
// answer and waits for the worker. AddressSanitizer in the test build ends the child with an
// error code when the worker touches what was freed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/recorder_drives.h"
#include "shell/settings.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;

// What the child's last exit step needs: plain values, nothing to destroy. Set by the child's
// main thread before it ends; read by the last exit step and the worker.
int g_exitReportFd = -1;
std::atomic<int> g_lateResult{-1};  // the worker's: 0 all found, else what was missing

constexpr int kWorkerLimitMs = 30000;

// Runs after every object of the program has been destroyed: it was registered before any
// of them was made.
void LastExitStep() {
    if (g_exitReportFd < 0) return;
    const char began = 'x';
    if (::write(g_exitReportFd, &began, 1) != 1) ::_exit(5);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWorkerLimitMs);
    while (g_lateResult.load() < 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd none{};
        ::poll(&none, 0, 10);  // no std::this_thread here: the worker's end is what ends it
    }
    ::_exit(g_lateResult.load() < 0 ? 3 : g_lateResult.load());
}

__attribute__((constructor(101))) void RegisterLastExitStep() {
    std::atexit(LastExitStep);
}

// Waits on the hanging disk, then makes the calls a page load makes once its read returns.
void LateWorker(std::string mount) {
    struct stat st {};
    ::stat((mount + "/INDEX00.bin").c_str(), &st);
    const QString root = QString::fromStdString(mount);
    const std::vector<LogicalDrive> named = ListLogicalDrivesToRead();
    const bool listed = std::any_of(named.begin(), named.end(),
                                    [&](const LogicalDrive& d) { return d.root == root; });
    const bool found = DriveAt(root).root == root;
    const bool texted = GetLangText("T_Greeting") == "hello";
    g_lateResult = listed ? (found ? (texted ? 0 : 6) : 7) : 8;
}

// The child: a worker held by the disk, then the end of the program.
[[noreturn]] void RunChild(fixtures::FaultDisk& disk, int reportFd, const std::string& ini) {
    g_exitReportFd = reportFd;
    g_languageIniPath = QString::fromStdString(ini);
    g_language = 0;
    if (GetLangText("T_Greeting") != "hello") ::_exit(9);  // read once, as the player does
    std::thread(LateWorker, disk.MountPoint()).detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (disk.Held() == 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd none{};
        ::poll(&none, 0, 10);
    }
    if (disk.Held() == 0) ::_exit(10);
    std::exit(0);
}

// The child's status once it has ended, or -1 when it did not within `ms`.
int WaitForChild(pid_t child, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        pollfd none{};
        ::poll(&none, 0, 10);
    }
    return status;
}

TEST(LateDiskWorker, ADiskAnsweringAfterTheProgramBeganToEndHarmsNothing) {
    fixtures::TempFolder base;
    fixtures::TestMounts mounts;  // undone before the folder goes
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    const std::string source = base.File("source"), card = base.File("card");
    for (const std::string& f : {source, card}) fs::create_directories(f);
    fixtures::WriteRecorderDisk(source, {});
    fixtures::FaultDisk disk(mounts, source, card);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    platform::ProfileFile texts;
    texts.SetValue("Lang0", "T_Greeting", "hello");
    const std::string ini = base.File("Language.ini");
    ASSERT_TRUE(texts.Save(QString::fromStdString(ini)));
    ::setenv("KORVANE_RECORDER_ROOTS", card.c_str(), 1);

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    disk.Hang();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        RunChild(disk, report[1], ini);
    }
    ::close(report[1]);
    pollfd began{report[0], POLLIN, 0};
    const bool exitBegan = ::poll(&began, 1, 20000) == 1;
    ::close(report[0]);
    disk.Normal();
    ::unsetenv("KORVANE_RECORDER_ROOTS");
    const int status = WaitForChild(child, kWorkerLimitMs + 10000);
    EXPECT_TRUE(exitBegan) << "the child did not reach the end of its exit";
    ASSERT_NE(status, -1) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    // 1: the sanitizer's report; 3: the worker never ended; 6-8: a text or drive was missing.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
