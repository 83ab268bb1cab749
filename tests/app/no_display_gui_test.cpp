// korvane-player and velmaro started where they cannot open a display: no DISPLAY, a display
// with no server, and a server that does not answer (stopped). Each says so in one line on
// standard error, naming the display and what to do, and ends with exit code 1, before Qt is
// asked (which would abort with a page of text and a core dump).
#include <signal.h>

#include <QProcess>

#include "tests/app/own_x_server.h"
#include "tests/app/player_process.h"

using namespace player_test;

namespace {

struct Start {
    int exitCode = -1;
    bool crashed = true;
    QByteArray said;
};

// The program started with DISPLAY set to `display`, or without DISPLAY when it is empty.
Start StartWithDisplay(const QString& program, const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    if (!display.isEmpty()) env.insert("DISPLAY", display);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(BuildBinDir() + "/" + program, {});
    Start start;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return start;
    }
    start.exitCode = process.exitCode();
    start.crashed = process.exitStatus() == QProcess::CrashExit;
    start.said = process.readAllStandardError();
    return start;
}

TEST(NoDisplay, OneLineNamingTheDisplayAndExitCode1) {
    OwnXServer silent(640, 480);
    ASSERT_TRUE(silent.Ready());
    ASSERT_EQ(::kill(static_cast<pid_t>(silent.Pid()), SIGSTOP), 0);
    struct Case {
        const char* program;
        QString display;
        const char* named;  // what the line names
    };
    const Case cases[] = {
        {"korvane-player", "", "DISPLAY is not set"},
        {"velmaro", "", "DISPLAY is not set"},
        // No server listens on a display of that number.
        {"korvane-player", ":65000", "\":65000\""},
        {"velmaro", ":65000", "\":65000\""},
        {"korvane-player", silent.Name(), "does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " with DISPLAY=" + c.display.toStdString());
        const Start start = StartWithDisplay(c.program, c.display);
        EXPECT_FALSE(start.crashed);
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_EQ(start.said.count('\n'), 1) << start.said.toStdString();
        EXPECT_TRUE(start.said.endsWith('\n'));
        EXPECT_TRUE(start.said.startsWith(QByteArray(c.program) + ": "));
        EXPECT_TRUE(start.said.contains(c.named)) << start.said.toStdString();
        EXPECT_TRUE(start.said.contains("set DISPLAY to a running X server"));
    }
    ::kill(static_cast<pid_t>(silent.Pid()), SIGCONT);
}

}  // namespace
