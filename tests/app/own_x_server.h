// An X server of the test's own, on a display the server picks itself.
#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

namespace player_test {

// A second X server of its own size, on a display the server picks itself (-displayfd): it
// listens on the first free one and then tells its number on standard output, so no other
// server starting beside it can take the same one. It never resets: by default the server
// starts afresh whenever its last client leaves, and a client connecting meanwhile (a
// window manager starting while a short wmctrl call ends) is refused its display.
class OwnXServer {
  public:
    OwnXServer(int width, int height, int patienceMs = 60000) {
        process_.start("Xvfb",
                       {"-displayfd", "1", "-noreset", "-screen", "0",
                        QStringLiteral("%1x%2x24").arg(width).arg(height), "-nolisten", "tcp"});
        if (!process_.waitForStarted(patienceMs)) return;
        QByteArray said;
        (void)QTest::qWaitFor(
            [&] {
                said += process_.readAllStandardOutput();
                return said.contains('\n') || process_.state() == QProcess::NotRunning;
            },
            patienceMs);
        bool number = false;
        const int display = said.trimmed().toInt(&number);
        if (!number || process_.state() != QProcess::Running) return;
        name_ = QStringLiteral(":%1").arg(display);
        ready_ = true;
    }
    ~OwnXServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    bool Ready() const { return ready_; }
    const QString& Name() const { return name_; }
    qint64 Pid() const { return process_.processId(); }

  private:
    QProcess process_;
    QString name_;
    bool ready_ = false;
};

// The display the X clients a test starts (xdotool, wmctrl, the player) talk to, while it
// lives; an empty name leaves the test's own.
class UseDisplay {
  public:
    explicit UseDisplay(const QString& name) : saved_(qgetenv("DISPLAY")) {
        if (!name.isEmpty()) qputenv("DISPLAY", name.toLatin1());
    }
    ~UseDisplay() { qputenv("DISPLAY", saved_); }

  private:
    QByteArray saved_;
};

}  // namespace player_test
