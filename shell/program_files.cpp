/*
 * Turns the program folder's UTF-8 path into Qt text; g_startupLangPath is built from it during
 * static initialization.
 */
#include "shell/program_files.h"

#include "platform/program_dir.h"

QString GetProgramDir() {
    return QString::fromStdString(platform::ProgramDirUtf8());
}

QString g_programDir;
QString g_startupLangPath = GetProgramDir() + "/StartupLang.ini";
