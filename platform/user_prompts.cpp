#include "platform/user_prompts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtGlobal>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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

// How long a picker's start folder may take to answer before the picker starts in the home
// folder instead: far more than a slow disk takes, far less than a window may stall.
constexpr int kStartAnswerMs = 1000;

// Where a picker asked to start at `start` (a folder, or with `fileKept` a file in one) can
// start without the window waiting on a disk: the folder is asked on a worker while the window
// repaints, and one that has not answered in time gives way to the home folder (with the file
// name kept). The picker itself asks its folder on the UI thread, so one whose disk hangs
// would freeze the window.
QString StartThatAnswers(const QString& start, bool fileKept = true) {
    if (start.isEmpty()) return start;
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const QFileInfo named(start);
    const QString folder = named.absolutePath();
    try {
        std::thread([answered, start, folder] {
            if (!QFileInfo(start).isDir()) QFileInfo(folder).isDir();
            *answered = true;
        }).detach();
    } catch (const std::system_error&) {
        return start;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (*answered) loop.exit(0);
    });
    QTimer::singleShot(kStartAnswerMs, &loop, [&] { loop.exit(0); });
    poll.start(5);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (*answered) return start;
    const QString name = named.fileName();
    if (!fileKept || name.isEmpty() || start.endsWith(u'/')) return QDir::homePath();
    return QDir::homePath() + u'/' + name;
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
    reply.path = QFileDialog::getOpenFileName(parent, caption, StartThatAnswers(start), filter);
    LogPrompt(request, AnswerWord(request, reply));
    return reply.path;
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                        const QString& filter, const QString& suffix) {
    PromptRequest request{PromptKind::SaveFile, caption, start, filter};
    PromptReply reply;
    if (Answered(request, &reply)) return reply.path;
    if (suffix.isEmpty()) {
        reply.path = QFileDialog::getSaveFileName(parent, caption, StartThatAnswers(start), filter);
    } else {
        QFileDialog dialog(parent, caption, StartThatAnswers(start), filter);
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
    reply.path = QFileDialog::getExistingDirectory(parent, caption, StartThatAnswers(start, false));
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
    QFileDialog dialog(parent, caption, StartThatAnswers(start), filter);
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
