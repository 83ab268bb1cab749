// The steps of the player's start-up between the instance check and the main dialog.
#pragma once

#include <QString>

// The language index a StartupLang.ini value chooses: "Traditional Chinese" 3, "Simplified
// Chinese" 0, "Spanish" 4, any other non-empty text 1 (English); an empty value keeps current.
int StartupLanguageIndex(const QString& value, int current);

// Reads the one-shot language choice from g_startupLangPath into g_language.
void ApplyStartupLanguage();

// Empty output-folder settings become BackUpFile and PictureFile in the program folder; a
// folder that does not exist is created (one level), and one that cannot be is reported in a
// warning box while start-up goes on.
void EnsureOutputFolders(const QString& programDir);
