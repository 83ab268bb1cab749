// Message boxes and file and folder dialogs, in one layer that tests can answer. Every call
// runs on the UI thread; one made on another thread is refused (answered as cancelled, with
// a warning). A test either installs a responder in its own process, or names an answer
// script and a log for a player it starts (see prompt_script.h).
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace platform {

// Buttons and icons of a message box, and the answers, numbered as the dialogs compare them.
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum PromptAnswer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

enum class PromptKind { MessageBox, OpenFile, SaveFile, Folder };

struct PromptRequest {
    PromptKind kind = PromptKind::MessageBox;
    QString caption;
    QString text;  // message text, or the start folder / file of a file dialog
    QString filter;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    // The answers of Return (and Space on the focused button) and of Escape or the close
    // box; 0 gives the box's closing answer (see CancelReply), the safe one for a question
    // that destroys, overwrites or ends work. An answer the buttons cannot give counts as 0.
    int defaultAnswer = 0;
    int escapeAnswer = 0;
};

struct PromptReply {
    int answer = kAnswerCancel;  // message boxes
    QString path;                // file and folder dialogs; empty when cancelled
};

// Shows a message box and answers with kAnswerOk, kAnswerCancel, kAnswerYes or kAnswerNo.
// Its default and escape answers are as PromptRequest describes them.
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                   PromptButtons buttons = PromptButtons::Ok,
                   PromptIcon icon = PromptIcon::Information, int defaultAnswer = 0,
                   int escapeAnswer = 0);
// The answer Return and Escape give to a message box, after the rules above.
int DefaultAnswerOf(const PromptRequest& request);
int EscapeAnswerOf(const PromptRequest& request);
// The chosen file or folder, empty when the user cancelled.
QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter);
// A save dialog; a `suffix` is appended to a name typed without one before the dialog asks
// whether an existing file of the full name is to be replaced (default No).
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter, const QString& suffix = QString());
QString AskFolder(QWidget* parent, const QString& caption, const QString& start);
// An open-style file dialog that also takes a new name: `suffix` is appended to a name typed
// without it, and choosing an existing file asks before it is replaced (default No). Tests
// answer it as a save dialog.
QString AskTargetFileName(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter, const QString& suffix);

// Tests: every prompt goes to the responder instead of a window while one is set; the
// responder comes before an answer script.
using PromptResponder = std::function<PromptReply(const PromptRequest&)>;
void SetPromptResponder(PromptResponder responder);

}  // namespace platform
