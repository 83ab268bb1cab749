#include "tests/own_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace test_session {

namespace {

// How long the X server may take to tell its display on a loaded machine.
constexpr int kServerPatienceMs = 60000;

// Mounts made from here on stay in this process and its children.
void OwnMountNamespace() {
    if (::geteuid() != 0) return;
    if (::unshare(CLONE_NEWNS) != 0) return;
    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

// Xvfb on the first free display (-displayfd: it takes the display's lock itself, so no other
// server starting beside it gets the same one); its pid, with the display's number in
// `display`, or -1.
pid_t StartServer(int width, int height, std::string* display) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        // The server goes with the test program, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
                 "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string said;
    pollfd watch{fds[0], POLLIN, 0};
    while (said.find('\n') == std::string::npos && ::poll(&watch, 1, kServerPatienceMs) > 0) {
        char buffer[32];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    const std::size_t digits = said.find_first_not_of("0123456789");
    if (said.empty() || digits == 0 || digits == std::string::npos || said[digits] != '\n') {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    *display = ":" + said.substr(0, digits);
    return pid;
}

// A process that outlives this one only to remove `folder`, however this one ends: killed at
// its time limit or by a signal, it runs no destructor. It waits for the end of a pipe whose
// only writer is this process, and holds nothing else of it open.
void RemoveWhenGone(const std::string& folder) {
    int fds[2];
    // Close-on-exec: the programs this one starts do not hold the pipe's end open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Out of the test's process group, so that a kill of the group leaves it to finish.
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::dup2(fds[0], 3);  // dup2 clears close-on-exec on the copy; nothing is run here
        ::close_range(4, ~0U, 0);
        char byte;
        while (::read(3, &byte, 1) < 0 && errno == EINTR) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ::_exit(0);
    }
    ::close(fds[0]);
    // The writing end stays open until this process ends, whichever way it does.
    if (pid < 0) ::close(fds[1]);
}

}  // namespace

OwnSession::OwnSession(int width, int height) {
    OwnMountNamespace();
    char folder[] = "/tmp/kv-session-XXXXXX";
    if (::mkdtemp(folder)) {
        folder_ = folder;
        RemoveWhenGone(folder_);
        // mkdtemp's folder is the user's own with mode 0700, as a runtime folder must be.
        for (const char* part : {"config", "cache", "data"})
            std::filesystem::create_directory(folder_ + "/" + part);
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder_ + "/cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    }
    std::string display;
    server_ = StartServer(width, height, &display);
    if (server_ > 0) ::setenv("DISPLAY", display.c_str(), 1);
}

OwnSession::~OwnSession() {
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
    // Only what the session made lies there: nothing is mounted below it.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace test_session
