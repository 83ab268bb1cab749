// Velmaro: converts one recording file into an AVI file.
#include <QApplication>

#include "converter/velmaro_app.h"

namespace {
CVelmaroApp theApp;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    theApp.InitInstance();
    return 0;
}
