#include "platform/user_prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <mutex>

namespace platform {

namespace {

std::mutex g_lock;
PromptResponder g_responder;

bool Answered(const PromptRequest& request, PromptReply* reply) {
    PromptResponder responder;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        responder = g_responder;
    }
    if (!responder) return false;
    *reply = responder(request);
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

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                   PromptButtons buttons, PromptIcon icon) {
    PromptRequest request;
    request.kind = PromptKind::MessageBox;
    request.caption = caption;
    request.text = text;
    request.buttons = buttons;
    request.icon = icon;
    PromptReply reply;
    if (Answered(request, &reply)) return reply.answer;
    QMessageBox box(ToIcon(icon), caption, text, ToButtons(buttons), parent);
    return ToAnswer(box.exec());
}

QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter) {
    PromptRequest request{PromptKind::OpenFile, caption, start, filter};
    PromptReply reply;
    if (Answered(request, &reply)) return reply.path;
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter) {
    PromptRequest request{PromptKind::SaveFile, caption, start, filter};
    PromptReply reply;
    if (Answered(request, &reply)) return reply.path;
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

QString AskFolder(QWidget* parent, const QString& caption, const QString& start) {
    PromptRequest request{PromptKind::Folder, caption, start, QString()};
    PromptReply reply;
    if (Answered(request, &reply)) return reply.path;
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

void SetPromptResponder(PromptResponder responder) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_responder = std::move(responder);
}

}  // namespace platform
