// How a player started as a separate process is answered and watched by its tests. When
// KORVANE_PROMPT_SCRIPT names a file, each prompt takes the next answer line of that file;
// when KORVANE_PROMPT_LOG names a file, each prompt appends one line to it, flushed at once.
//
// Script lines (UTF-8; blank lines and lines starting with '#' are skipped):
//   ok | yes | no | cancel     the button a message box is answered with
//   path <path>                the file or folder a file or folder dialog is answered with
//                              (everything after "path " is the path); "cancel" cancels it
// An answer that the prompt could not give (yes to an Ok box, a path to a message box, an
// unknown word), a script that cannot be read and a prompt with no line left all cancel the
// prompt: a file dialog gives no path and a message box its closing answer (Cancel when it
// has a Cancel button, No for a Yes / No box, Ok for an Ok box). The file is read again at
// every prompt, so a test may append answers while the player runs.
//
// Log lines: kind, caption, text, options and answer, separated by tabs; kind is message,
// open, save or folder; options are "<buttons>/<icon>" of a message box (such as yesno/question)
// or a dialog's filter; the answer is ok, yes, no, cancel, "path <path>", or refused for a
// prompt asked off the UI thread. A backslash, tab, line feed and carriage return inside a
// field are written \\, \t, \n and \r.
#pragma once

#include <QString>

#include "platform/user_prompts.h"

namespace platform {

constexpr char kPromptScriptVariable[] = "KORVANE_PROMPT_SCRIPT";
constexpr char kPromptLogVariable[] = "KORVANE_PROMPT_LOG";

// Whether a message box's buttons can give the answer.
bool CanAnswer(const PromptRequest& request, int answer);
// The answer of a prompt closed without a choice.
PromptReply CancelReply(const PromptRequest& request);
// The answer one script line gives to a prompt.
PromptReply ReplyFromScriptLine(const PromptRequest& request, const QString& line);
// The log's word for an answer: ok, yes, no, cancel or "path <path>".
QString AnswerWord(const PromptRequest& request, const PromptReply& reply);
// One log line without its line end.
QString PromptLogLine(const PromptRequest& request, const QString& answer);

// When the environment names a script: its next answer in *reply, true. False otherwise.
bool TakeScriptReply(const PromptRequest& request, PromptReply* reply);
// Appends the prompt and its answer to the log the environment names, if any.
void LogPrompt(const PromptRequest& request, const QString& answer);

}  // namespace platform
