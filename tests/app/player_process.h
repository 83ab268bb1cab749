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
QString BuildBinDir();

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
    void AddButtonImages() const;
    // Ready, with the buttons' images and settings that show `channels` channels.
    bool ReadyForChannels(int channels) const;
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }
    QString Exe() const { return File("korvane-player"); }

  private:
    QTemporaryDir dir_;
};

// A unique instance text for one test.
QString InstanceName(const char* what);

// The environment that points a player's prompt layer at an answer script and a log of the
// prompts it answered.
QStringList PromptEnvironment(const QString& script, const QString& log);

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
    std::vector<xcb_window_t> Stack();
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
    int StackIndex(xcb_window_t window);
    QString Title(xcb_window_t window);
    // What the window's close box does.
    void Close(xcb_window_t window);

  private:
    xcb_atom_t Atom(const char* name);
    qint64 Pid(xcb_window_t window);
    bool Mapped(xcb_window_t window);
    int Width(xcb_window_t window);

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
std::vector<qint64> ProcessesOf(const QString& exe);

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
qint64 CloseAndTime(XServer& x, PlayerProcess& player, xcb_window_t window, int ms);

// The bytes of a file and its change time, to tell whether anything touched it.
struct FileState {
    bool exists = false;
    QByteArray bytes;
    QDateTime changed;
    static FileState Of(const QString& path);
    bool operator==(const FileState& other) const {
        return exists == other.exists && bytes == other.bytes && changed == other.changed;
    }
};

}  // namespace player_test
