// Signals that close the program reach the UI thread once; a second one ends it at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include "platform/quit_signals.h"

namespace {

TEST(QuitSignals, EachSignalReachesTheUiThreadAndASecondEndsAtOnce) {
    // The child runs the test again from main, with an application of its own, rather than a
    // fork of this one with its X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                int calls = 0;
                platform::InstallQuitSignals([&] { ++calls; });
                ::raise(sig);
                QDeadlineTimer deadline(10000);
                while (calls == 0 && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                if (calls != 1) _exit(3);
                ::raise(sig);  // still "closing": ends the process
                _exit(4);
            },
            ::testing::ExitedWithCode(128 + sig), "")
            << "signal " << sig;
    }
}

}  // namespace
