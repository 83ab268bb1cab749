#include "platform/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by InstallQuitSignals on the UI thread before any handler is in place; read by the
// signal handler (any thread) and the notifier (UI thread).
int g_pipe[2] = {-1, -1};
// Set by the signal handler; a second signal while it is set ends the process.
std::atomic<bool> g_quitAsked{false};

void OnQuitSignal(int sig) {
    if (g_quitAsked.exchange(true)) _exit(128 + sig);
    const unsigned char byte = static_cast<unsigned char>(sig);
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void InstallQuitSignals(std::function<void()> onQuit) {
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        auto* notifier =
            new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                         [onQuit = std::move(onQuit)] {
                             unsigned char bytes[16];
                             bool any = false;
                             while (::read(g_pipe[0], bytes, sizeof bytes) > 0) any = true;
                             if (any && onQuit) onQuit();
                         });
    }
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kQuitSignals) ::sigaction(sig, &sa, nullptr);
}

void RemoveQuitSignals() {
    for (int sig : kQuitSignals) ::signal(sig, SIG_DFL);
}

}  // namespace platform
