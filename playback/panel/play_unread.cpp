// The player panel's word on recordings that could not be read in part: a stretch a pane
// passed over, a pane whose play ended at one, a recording of play by time that did not open.
// Each kind is told once for the play, whichever panes meet it.
#include "playback/panel/play_unread.h"

#include <QFile>
#include <cstring>

#include "platform/user_prompts.h"
#include "playback/panel/playback_dlg.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "shell/time_helpers.h"

namespace {

// hh:mm:ss of a recorder second.
QString ClockText(std::uint32_t second) {
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(second), &t);
    return QString("%1:%2:%3")
        .arg(t.wHour, 2, 10, QChar('0'))
        .arg(t.wMinute, 2, 10, QChar('0'))
        .arg(t.wSecond, 2, 10, QChar('0'));
}

QString Reason(int systemError) {
    return QString::fromLocal8Bit(std::strerror(systemError));
}

}  // namespace

QString PlayUnreadText(const PlayUnreadRecord& record) {
    const QString path = QFile::decodeName(record.path.c_str());
    switch (record.kind) {
        case PlayUnreadRecord::Kind::Skipped:
            return GetLangText("MessagePlaySkipped")
                .arg(path, ClockText(record.fromSecond), ClockText(record.toSecond),
                     Reason(record.systemError));
        case PlayUnreadRecord::Kind::Ended:
            return GetLangText("MessagePlayUnreadEnd")
                .arg(path, ClockText(record.fromSecond), Reason(record.systemError));
        case PlayUnreadRecord::Kind::Unopened:
            break;
    }
    QString text = path + ": " + GetLangText("MessageBackupWhySource");
    if (record.systemError != 0) text += ": " + Reason(record.systemError);
    return text;
}

LRESULT CPlayBackDlg::OnPlayUnread(LPARAM lParam) {
    const std::unique_ptr<PlayUnreadRecord> record = TakePlayUnread(lParam);
    if (!record || !m_unreadTold.insert(static_cast<int>(record->kind)).second) return 0;
    platform::ShowMessageBox(this, PlayUnreadText(*record), GetLangText("MessagePrompt"),
                             platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    return 0;
}
