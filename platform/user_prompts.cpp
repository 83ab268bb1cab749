#include "platform/user_prompts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QtGlobal>
#include <mutex>

#include "platform/prompt_script.h"
#include "platform/ui_dispatch.h"

namespace platform {

namespace {

std::mutex g_lock;
PromptResponder g_responder;

// Answers a prompt without a window when that is asked for: off the UI thread (refused), by
// the test's responder, or by the answer script. False when a real window must ask.
bool Answered(const PromptRequest& request, PromptReply* reply) {
    if (!IsUiThread()) {
        qWarning("prompt \"%s\" refused: prompts run on the UI thread only",
                 qUtf8Printable(request.caption));
        *reply = CancelReply(request);
        LogPrompt(request, "refused");
        return true;
    }
    PromptResponder responder;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        responder = g_responder;
    }
    if (responder)
        *reply = responder(request);
    else if (!TakeScriptReply(request, reply))
        return false;
    LogPrompt(request, AnswerWord(request, *reply));
    return true;
}

QMessageBox::StandardButtons ToButtons(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case PromptButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case PromptButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case PromptButtons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ToButton(int answer) {
    switch (answer) {
        case kAnswerYes:
            return QMessageBox::Yes;
        case kAnswerNo:
            return QMessageBox::No;
        case kAnswerOk:
            return QMessageBox::Ok;
        default:
            return QMessageBox::Cancel;
    }
}

int ToAnswer(int button) {
    switch (button) {
        case QMessageBox::Yes:
            return kAnswerYes;
        case QMessageBox::No:
            return kAnswerNo;
        case QMessageBox::Ok:
            return kAnswerOk;
        default:
            return kAnswerCancel;
    }
}

}  // namespace

int DefaultAnswerOf(const PromptRequest& request) {
    return CanAnswer(request, request.defaultAnswer) ? request.defaultAnswer
                                                     : CancelReply(request).answer;
}

int EscapeAnswerOf(const PromptRequest& request) {
    return CanAnswer(request, request.escapeAnswer) ? request.escapeAnswer
                                                    : CancelReply(request).answer;
}

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                   PromptButtons buttons, PromptIcon icon, int defaultAnswer, int escapeAnswer) {
    PromptRequest request;
    request.kind = PromptKind::MessageBox;
    request.caption = caption;
    request.text = text;
    request.buttons = buttons;
    request.icon = icon;
    request.defaultAnswer = defaultAnswer;
    request.escapeAnswer = escapeAnswer;
    PromptReply reply;
    if (Answered(request, &reply)) return reply.answer;
    QMessageBox box(ToIcon(icon), caption, text, ToButtons(buttons), parent);
    // Left to itself the box makes its first accepting button (Yes) the default.
    box.setDefaultButton(ToButton(DefaultAnswerOf(request)));
    box.setEscapeButton(box.button(ToButton(EscapeAnswerOf(request))));
    const int button = box.exec();
    // A box ended by the program's exit, no button pressed, gives its closing answer.
    reply.answer = box.clickedButton() ? ToAnswer(button) : CancelReply(request).answer;
    LogPrompt(request, AnswerWord(request, reply));
    return reply.answer;
}

QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter) {
    PromptRequest request{PromptKind::OpenFile, caption, start, filter};
    PromptReply reply;
    if (Answered(request, &reply)) return reply.path;
    reply.path = QFileDialog::getOpenFileName(parent, caption, start, filter);
    LogPrompt(request, AnswerWord(request, reply));
    return reply.path;
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter, const QString& suffix) {
    PromptRequest request{PromptKind::SaveFile, caption, start, filter};
    PromptReply reply;
    if (Answered(request, &reply)) return reply.path;
    if (suffix.isEmpty()) {
        reply.path = QFileDialog::getSaveFileName(parent, caption, start, filter);
    } else {
        QFileDialog dialog(parent, caption, start, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() == QDialog::Accepted) reply.path = dialog.selectedFiles().value(0);
    }
    LogPrompt(request, AnswerWord(request, reply));
    return reply.path;
}

QString AskFolder(QWidget* parent, const QString& caption, const QString& start) {
    PromptRequest request{PromptKind::Folder, caption, start, QString()};
    PromptReply reply;
    if (Answered(request, &reply)) return reply.path;
    reply.path = QFileDialog::getExistingDirectory(parent, caption, start);
    LogPrompt(request, AnswerWord(request, reply));
    return reply.path;
}

QString AskTargetFileName(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter, const QString& suffix) {
    PromptRequest request{PromptKind::SaveFile, caption, start, filter};
    PromptReply reply;
    if (Answered(request, &reply)) return reply.path;
    // A save dialog asks before it replaces a file; its title and button stay those of an
    // open dialog, in Qt's own words.
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    dialog.setLabelText(QFileDialog::Accept, QFileDialog::tr("&Open"));
    if (caption.isEmpty()) dialog.setWindowTitle(QFileDialog::tr("Open"));
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* accept = buttons->button(QDialogButtonBox::Save))
            accept->setIcon(dialog.style()->standardIcon(QStyle::SP_DialogOpenButton));
    }
    if (dialog.exec() == QDialog::Accepted) reply.path = dialog.selectedFiles().value(0);
    LogPrompt(request, AnswerWord(request, reply));
    return reply.path;
}

void SetPromptResponder(PromptResponder responder) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_responder = std::move(responder);
}

}  // namespace platform
