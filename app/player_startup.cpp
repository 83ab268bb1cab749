/*
 * Settles the language and the output folders between loading the settings and opening the main
 * dialog. Both steps work on global settings in place and keep a value already there when nothing
 * replaces it, so the settings must be loaded before either runs.
 */
#include "app/player_startup.h"

#include <QDir>
#include <QFileInfo>

#include "platform/profile_ini.h"
#include "platform/user_prompts.h"
#include "shell/lang_text.h"
#include "shell/program_files.h"
#include "shell/settings.h"

namespace {

constexpr int kStartupLangChars = 259;

// Only the last level is created, so a path whose parent is missing ends in the warning, as does
// one whose name a plain file already holds.
void EnsureFolder(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    if (QDir().mkdir(path)) return;
    platform::ShowMessageBox(nullptr, path + GetLangText("MenuCreateError"),
                             GetLangText("MessageClueOn"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Warning);
}

}  // namespace

// The match is exact, case included: "spanish" gives 1, not 4.
int StartupLanguageIndex(const QString& value, int current) {
    if (value.isEmpty()) return current;
    if (value == QLatin1String("Traditional Chinese")) return 3;
    if (value == QLatin1String("Simplified Chinese")) return 0;
    if (value == QLatin1String("Spanish")) return 4;
    return 1;
}

void ApplyStartupLanguage() {
    QString value = platform::ReadProfileString(g_startupLangPath, "Lang", "StartupLang", QString(),
                                                kStartupLangChars);
    // A missing entry reads as the empty default, which leaves the language from the settings.
    g_language = StartupLanguageIndex(value, g_language);
}

void EnsureOutputFolders(const QString& programDir) {
    if (g_backupPath.isEmpty()) g_backupPath = programDir + "/BackUpFile";
    if (g_picturePath.isEmpty()) g_picturePath = programDir + "/PictureFile";
    EnsureFolder(g_backupPath);
    EnsureFolder(g_picturePath);
}
