// The program's own files beside the executable, and where start-up put them.
#pragma once

#include <QString>

// The running executable's folder, without a trailing '/'.
QString GetProgramDir();

// The main dialog's copy of the program folder, set when it is built.
extern QString g_programDir;

// Path of StartupLang.ini, the one-shot language choice; beside the program until start-up
// sets it.
extern QString g_startupLangPath;
