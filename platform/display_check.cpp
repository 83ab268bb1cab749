#include "platform/display_check.h"

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr char kWhatToDo[] =
    "start it in a desktop session, or set DISPLAY to a running X server (such as :0)";
// A server that takes longer than this to answer is taken for one that does not answer.
constexpr std::chrono::seconds kAnswerWait{10};

// The platform asked for by "-platform NAME" (Qt takes it before QT_QPA_PLATFORM), or null.
const char* PlatformArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
    return nullptr;
}

// Whether Qt will take X: no platform asked for, or xcb; a Wayland session without DISPLAY
// is left to Qt's own choice.
bool UsesX(int argc, char** argv) {
    const char* platform = PlatformArgument(argc, argv);
    if (!platform) platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return std::strncmp(platform, "xcb", 3) == 0;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || !(wayland && *wayland);
}

enum class Answer { Waiting, Opened, Refused };

// What the connecting thread found; shared with it, since a server that never answers keeps
// that thread until the process ends.
struct Attempt {
    std::mutex lock;
    std::condition_variable changed;
    Answer answer = Answer::Waiting;
};

Answer Connect(const std::string& display) {
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, display] {
        xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
        const bool opened = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        std::lock_guard<std::mutex> hold(attempt->lock);
        attempt->answer = opened ? Answer::Opened : Answer::Refused;
        attempt->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(attempt->lock);
    attempt->changed.wait_for(hold, kAnswerWait,
                              [&] { return attempt->answer != Answer::Waiting; });
    return attempt->answer;
}

}  // namespace

bool DisplayReachable(const char* program, int argc, char** argv, std::string* message) {
    if (!UsesX(argc, argv)) return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        *message = std::string(program) + ": no display to open (DISPLAY is not set): " + kWhatToDo;
        return false;
    }
    const Answer answer = Connect(display);
    if (answer == Answer::Opened) return true;
    *message = std::string(program) + ": cannot open the display \"" + display + "\" (DISPLAY)" +
               (answer == Answer::Waiting ? ", which does not answer" : "") + ": " + kWhatToDo;
    return false;
}

int CheckDisplayOrExplain(const char* program, int argc, char** argv) {
    std::string message;
    if (DisplayReachable(program, argc, argv, &message)) return 0;
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

}  // namespace platform
