/*
 * Answers prompts from a script file and logs them, both switched on by environment variables.
 * TakeScriptReply rereads the script at each prompt, picks the next unused line and lets
 * ReplyFromScriptLine turn it into a reply, with CancelReply as the starting point and fallback.
 * The script position is shared by the whole process under one lock, and log writes are serialised
 * by another. LogPrompt is separate: the caller passes it the answer word, which AnswerWord can
 * supply.
 */
#include "platform/prompt_script.h"

#include <QFile>
#include <QStringList>
#include <mutex>

namespace platform {

namespace {

// A script larger than this is not a test's answer list.
constexpr qint64 kMaxScriptBytes = 1 << 20;

std::mutex g_scriptLock;
QString g_scriptPath;  // the script the count belongs to
// Counts kept answer lines, not raw file lines, so adding comments or blank lines to the script
// does not shift it. Guarded by g_scriptLock, as is the path.
int g_scriptTaken = 0;

std::mutex g_logLock;

bool HasCancel(PromptButtons buttons) {
    return buttons == PromptButtons::OkCancel || buttons == PromptButtons::YesNoCancel;
}

bool HasYesNo(PromptButtons buttons) {
    return buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel;
}

bool HasOk(PromptButtons buttons) {
    return buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel;
}

const char* ButtonsWord(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::OkCancel:
            return "okcancel";
        case PromptButtons::YesNo:
            return "yesno";
        case PromptButtons::YesNoCancel:
            return "yesnocancel";
        case PromptButtons::Ok:
            break;
    }
    return "ok";
}

const char* IconWord(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return "information";
        case PromptIcon::Warning:
            return "warning";
        case PromptIcon::Error:
            return "error";
        case PromptIcon::Question:
            return "question";
        case PromptIcon::None:
            break;
    }
    return "none";
}

const char* KindWord(PromptKind kind) {
    switch (kind) {
        case PromptKind::OpenFile:
            return "open";
        case PromptKind::SaveFile:
            return "save";
        case PromptKind::Folder:
            return "folder";
        case PromptKind::MessageBox:
            break;
    }
    return "message";
}

// Escaping the backslash itself keeps a literal backslash followed by 't' distinct from a tab.
QString Escaped(const QString& field) {
    QString out;
    out.reserve(field.size());
    for (QChar c : field) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The answer lines of a script, or false when it cannot be read.
bool ReadAnswerLines(const QString& path, QStringList* lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Asking for one byte over the limit tells a file of exactly the limit from a larger one
    // without reading the rest.
    QByteArray bytes = file.read(kMaxScriptBytes + 1);
    if (bytes.size() > kMaxScriptBytes) return false;
    for (const QString& raw : QString::fromUtf8(bytes).split('\n')) {
        QString line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        QString word = line.trimmed();
        if (word.isEmpty() || word.startsWith('#')) continue;
        // The untrimmed line is kept because trailing blanks may belong to a path.
        lines->append(line);
    }
    return true;
}

}  // namespace

// File and folder dialogs are answered by a path, so no button answer fits them.
bool CanAnswer(const PromptRequest& request, int answer) {
    if (request.kind != PromptKind::MessageBox) return false;
    switch (answer) {
        case kAnswerOk:
            return HasOk(request.buttons);
        case kAnswerYes:
        case kAnswerNo:
            return HasYesNo(request.buttons);
        case kAnswerCancel:
            return HasCancel(request.buttons);
        default:
            return false;
    }
}

PromptReply CancelReply(const PromptRequest& request) {
    PromptReply reply;
    if (request.kind != PromptKind::MessageBox) return reply;  // no path
    if (HasCancel(request.buttons))
        reply.answer = kAnswerCancel;
    else if (HasYesNo(request.buttons))
        reply.answer = kAnswerNo;
    else
        reply.answer = kAnswerOk;
    return reply;
}

PromptReply ReplyFromScriptLine(const PromptRequest& request, const QString& line) {
    QString word = line.trimmed();
    // Starting from the cancel reply means that "cancel", unknown words and buttons the box lacks
    // need no branch of their own.
    PromptReply reply = CancelReply(request);
    if (request.kind == PromptKind::MessageBox) {
        if (word == "ok" && HasOk(request.buttons))
            reply.answer = kAnswerOk;
        else if (word == "yes" && HasYesNo(request.buttons))
            reply.answer = kAnswerYes;
        else if (word == "no" && HasYesNo(request.buttons))
            reply.answer = kAnswerNo;
        return reply;
    }
    qsizetype first = 0;
    while (first < line.size() && line[first].isSpace()) ++first;
    QStringView rest = QStringView(line).mid(first);
    // "  path /a b" gives "/a b". With nothing after the blank the path stays empty, which
    // AnswerWord reports as "cancel".
    if (rest.startsWith(u"path ")) reply.path = rest.mid(5).toString();  // kept as written
    return reply;
}

QString AnswerWord(const PromptRequest& request, const PromptReply& reply) {
    if (request.kind != PromptKind::MessageBox)
        return reply.path.isEmpty() ? QString("cancel") : "path " + reply.path;
    switch (reply.answer) {
        case kAnswerOk:
            return "ok";
        case kAnswerYes:
            return "yes";
        case kAnswerNo:
            return "no";
        default:
            return "cancel";
    }
}

// With tabs and line ends escaped inside the fields, a line holds exactly four tabs and one prompt
// takes one line.
QString PromptLogLine(const PromptRequest& request, const QString& answer) {
    QString options =
        request.kind == PromptKind::MessageBox
            ? QString("%1/%2").arg(ButtonsWord(request.buttons), IconWord(request.icon))
            : request.filter;
    return QStringList{KindWord(request.kind), Escaped(request.caption), Escaped(request.text),
                       Escaped(options), Escaped(answer)}
        .join('\t');
}

// True means that a script is named, even if it is unreadable or used up; *reply is then the
// cancel reply and the count stays where it is, so a line appended later is still taken.
bool TakeScriptReply(const PromptRequest& request, PromptReply* reply) {
    QString path = qEnvironmentVariable(kPromptScriptVariable);
    if (path.isEmpty()) return false;
    // Held across both the read and the count, so prompts on two threads cannot take the same
    // line.
    std::lock_guard<std::mutex> hold(g_scriptLock);
    if (path != g_scriptPath) {
        g_scriptPath = path;
        // A different script path starts from its first answer; returning to an earlier path
        // starts that one over too.
        g_scriptTaken = 0;
    }
    QStringList lines;
    if (ReadAnswerLines(path, &lines) && g_scriptTaken < lines.size())
        *reply = ReplyFromScriptLine(request, lines[g_scriptTaken++]);
    else
        *reply = CancelReply(request);
    return true;
}

void LogPrompt(const PromptRequest& request, const QString& answer) {
    QString path = qEnvironmentVariable(kPromptLogVariable);
    if (path.isEmpty()) return;
    QByteArray line = PromptLogLine(request, answer).toUtf8() + '\n';
    std::lock_guard<std::mutex> hold(g_logLock);
    // Opened for each prompt and closed before the lock is released, as file is destroyed before
    // hold.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(line);
    file.flush();
}

}  // namespace platform
