// Velmaro: converts one recording file into an AVI file.
#include <QApplication>

#include "converter/velmaro_app.h"
#include "platform/display_check.h"

namespace {
CVelmaroApp theApp;
}

int main(int argc, char** argv) {
    if (const int noDisplay = platform::CheckDisplayOrExplain("velmaro", argc, argv))
        return noDisplay;
    QApplication app(argc, argv);
    theApp.InitInstance();
    return 0;
}
