// The texts of the player in its five languages, from Language.ini, and a test for UTF-8 text.
#pragma once

#include <QString>
#include <cstdint>

// Path of Language.ini; beside the program until start-up sets it (the UI thread, before any
// worker starts); read by GetLangText on any thread. Never destroyed.
extern QString& g_languageIniPath;

// The text of a language key in the current language (section "Lang" and the language index),
// or with fixedSection nonzero in section "Lang4"; a missing key or file gives an empty text.
// The file is read once per path and then shared; safe to call from any thread.
QString GetLangText(const QString& key, int fixedSection = 0);

// The caption of the boxes that carry the program's name: the main window's title text in the
// current language.
QString ProgramCaption();

// True when the bytes hold at least one byte of 0x80 or more and every multi-byte sequence is
// complete with the continuation bytes its lead byte asks for.
bool IsUtf8Text(const void* bytes, std::int32_t length);
