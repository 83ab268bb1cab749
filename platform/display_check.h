// Whether a desktop program can open its display, asked before the QApplication is built: Qt
// itself, without one, aborts with a page of text and a core dump.
#pragma once

#include <string>

namespace platform {

// True when the window system Qt will use can be reached: another platform chosen by
// "-platform NAME" among the arguments or in QT_QPA_PLATFORM (offscreen, minimal, wayland ...)
// is left to Qt; for X the display DISPLAY names is opened and closed again. False with one
// line in `message` naming the display and what to do.
bool DisplayReachable(const char* program, int argc, char** argv, std::string* message);

// For a main, before its QApplication: prints the line to standard error and gives exit code 1
// when there is no display, else 0.
int CheckDisplayOrExplain(const char* program, int argc, char** argv);

}  // namespace platform
