// Korvane Player: plays, searches and manages the recordings of vehicle video recorders.
#include <unistd.h>

#include <QApplication>
#include <clocale>

#include "app/player_app.h"
#include "platform/display_check.h"
#include "platform/heap_blocks.h"

int main(int argc, char** argv) {
    platform::ShareFewHeaps();
    if (const int noDisplay = platform::CheckDisplayOrExplain("korvane-player", argc, argv))
        return noDisplay;
    // The map's web engine refuses to start its sandbox as root; run so, the player goes
    // without it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The map's web engine shares OpenGL contexts, which must be asked before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Qt takes the user's locale; numbers in settings, GPS texts and scripts must not.
    std::setlocale(LC_NUMERIC, "C");
    CPlayerApp player(PlayerStartOptions::FromEnvironment());
    player.InitInstance();
    return player.ExitInstance();
}
