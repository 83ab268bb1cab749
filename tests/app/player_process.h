// Tests of the real korvane-player process: each player gets a program folder of its own (the
// executable hard-linked or copied beside its files), an instance name and a screen height, and
// is watched through the X server it runs on.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/profile_ini.h"
#include "platform/program_dir.h"

namespace player_test {

// How long one step of a journey may take on a loaded machine (a sanitizer build beside other
// work); a passing step returns as soon as it is done.
constexpr int kLoadedPatienceMs = 60000;

// The folder the tests and the built player lie in.
inline QString BuildBinDir() {
    return QString::fromStdString(platform::ProgramDirUtf8());
}

// A program folder: the player, Language.ini and the skin.
class PlayerFolder {
  public:
    explicit PlayerFolder(bool withSkin = true) : dir_(BuildBinDir() + "/player-XXXXXX") {
        const QString bin = BuildBinDir();
        if (::link(QFile::encodeName(bin + "/korvane-player").constData(),
                   QFile::encodeName(Exe()).constData()) != 0) {
            QFile::copy(bin + "/korvane-player", Exe());
        }
        QFile::copy(bin + "/Language.ini", File("Language.ini"));
        if (withSkin) {
            QDir(dir_.path()).mkdir("Styles");
            if (!QFile::copy(bin + "/Styles/zune.dat", File("Styles/zune.dat"))) {
                QFile skin(File("Styles/zune.dat"));
                if (skin.open(QIODevice::WriteOnly)) skin.write("QWidget { color: white; }\n");
            }
        }
    }
    bool Ready() const { return dir_.isValid() && QFileInfo(Exe()).isExecutable(); }
    // The bitmaps and icons of the panel's buttons and the pages' bars.
    void AddButtonImages() const {
        QDir().mkpath(File("Skin"));
        for (const QString& name : QDir(BuildBinDir() + "/Skin").entryList(QDir::Files))
            QFile::copy(BuildBinDir() + "/Skin/" + name, File("Skin/" + name));
    }
    // Ready, with the buttons' images and settings that show `channels` channels.
    bool ReadyForChannels(int channels) const {
        if (!Ready()) return false;
        AddButtonImages();
        return platform::WriteProfileString(File("Vevavuviz.dat"), "XML", "MaxChnNum",
                                            QString::number(channels));
    }
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }
    QString Exe() const { return File("korvane-player"); }

  private:
    QTemporaryDir dir_;
};

// A unique instance text for one test.
inline QString InstanceName(const char* what) {
    return QStringLiteral("ptest-%1-%2").arg(::getpid()).arg(what);
}

// The environment that points a player's prompt layer at an answer script and a log of the
// prompts it answered.
inline QStringList PromptEnvironment(const QString& script, const QString& log) {
    return {"KORVANE_PROMPT_SCRIPT=" + script, "KORVANE_PROMPT_LOG=" + log};
}

// The X server the tests run on, asked about the players' windows.
class XServer {
  public:
    // The server DISPLAY names, or another by its name (":91").
    explicit XServer(const char* display = nullptr) : connection_(xcb_connect(display, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pidAtom_ = Atom("_NET_WM_PID");
        nameAtom_ = Atom("_NET_WM_NAME");
        utf8Atom_ = Atom("UTF8_STRING");
        protocolsAtom_ = Atom("WM_PROTOCOLS");
        deleteAtom_ = Atom("WM_DELETE_WINDOW");
    }
    ~XServer() { xcb_disconnect(connection_); }

    // The top-level windows, bottom to top.
    std::vector<xcb_window_t> Stack() {
        std::vector<xcb_window_t> windows;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) return windows;
        xcb_window_t* children = xcb_query_tree_children(tree);
        windows.assign(children, children + xcb_query_tree_children_length(tree));
        free(tree);
        return windows;
    }
    // The shown main windows of a process (larger than Qt's helper windows); with a smaller
    // width, small menus too.
    std::vector<xcb_window_t> WindowsOf(qint64 pid, int widerThan = 100) {
        std::vector<xcb_window_t> found;
        for (xcb_window_t window : Stack()) {
            if (Pid(window) == pid && Mapped(window) && Width(window) > widerThan)
                found.push_back(window);
        }
        return found;
    }
    int StackIndex(xcb_window_t window) {
        std::vector<xcb_window_t> stack = Stack();
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack[i] == window) return static_cast<int>(i);
        return -1;
    }
    QString Title(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, nameAtom_, utf8Atom_, 0, 1024),
            nullptr);
        if (!reply) return {};
        QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                          xcb_get_property_value_length(reply));
        free(reply);
        return title;
    }
    // What the window's close box does.
    void Close(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocolsAtom_;
        event.data.data32[0] = deleteAtom_;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

  private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr);
        xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }
    qint64 Pid(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return pid;
    }
    bool Mapped(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return mapped;
    }
    int Width(xcb_window_t window) {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        int width = reply ? reply->width : 0;
        free(reply);
        return width;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_, nameAtom_, utf8Atom_, protocolsAtom_, deleteAtom_;
};

// Waits, keeping this test's own events going, until the condition holds.
template <typename Condition>
bool WaitUntil(Condition condition, int ms) {
    return QTest::qWaitFor(condition, ms);
}

// The processes running the folder's executable (also those it started itself).
inline std::vector<qint64> ProcessesOf(const QString& exe) {
    std::vector<qint64> found;
    const QString target = QFileInfo(exe).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        if (QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == target) found.push_back(pid);
    }
    return found;
}

// One player started by the test.
class PlayerProcess {
  public:
    PlayerProcess(const PlayerFolder& folder, const QString& instance, int screenHeight,
                  const QStringList& extraEnvironment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVANE_INSTANCE_NAME", instance);
        env.insert("KORVANE_SCREEN_HEIGHT", QString::number(screenHeight));
        // The map's web engine trips the new/delete type check as its page is torn down.
        env.insert("ASAN_OPTIONS", "detect_leaks=0:new_delete_type_mismatch=0");
        for (const QString& pair : extraEnvironment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        process_.setProcessEnvironment(env);
        process_.setProgram(folder.Exe());
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    ~PlayerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    qint64 Pid() const { return process_.processId(); }
    // The player's main window once shown.
    std::optional<xcb_window_t> WaitForWindow(XServer& x, int ms = kLoadedPatienceMs) {
        std::optional<xcb_window_t> window;
        WaitUntil(
            [&] {
                std::vector<xcb_window_t> windows = x.WindowsOf(Pid());
                if (!windows.empty()) window = windows.front();
                return window.has_value() || process_.state() == QProcess::NotRunning;
            },
            ms);
        return window;
    }
    // True when it ended within the time; sawWindow tells whether it showed one meanwhile.
    bool WaitForExit(int ms, XServer* x = nullptr, bool* sawWindow = nullptr) {
        const qint64 pid = Pid();
        return WaitUntil(
            [&] {
                if (x && sawWindow && !x->WindowsOf(pid).empty()) *sawWindow = true;
                return process_.state() == QProcess::NotRunning;
            },
            ms);
    }
    int ExitCode() const { return process_.exitCode(); }
    bool Crashed() const { return process_.exitStatus() == QProcess::CrashExit; }

  private:
    QProcess process_;
};

// Closes the window by its close box: the ms until the player's windows had gone, -1 when
// they had not within `ms`.
inline qint64 CloseAndTime(XServer& x, PlayerProcess& player, xcb_window_t window, int ms) {
    QElapsedTimer closing;
    closing.start();
    x.Close(window);
    const qint64 pid = player.Pid();
    if (!WaitUntil([&] { return x.WindowsOf(pid).empty(); }, ms)) return -1;
    return closing.elapsed();
}

// The bytes of a file and its change time, to tell whether anything touched it.
struct FileState {
    bool exists = false;
    QByteArray bytes;
    QDateTime changed;
    static FileState Of(const QString& path) {
        FileState state;
        QFile file(path);
        state.exists = file.open(QIODevice::ReadOnly);
        if (state.exists) state.bytes = file.readAll();
        state.changed = QFileInfo(path).lastModified();
        return state;
    }
    bool operator==(const FileState& other) const {
        return exists == other.exists && bytes == other.bytes && changed == other.changed;
    }
};

}  // namespace player_test
