/*
 * Compares a listed recording with what now lies at its path and, when it is no longer there,
 * tells the user whether its disk was changed or removed and stops the caller with false.
 */
#include "browse/listed_recording.h"

#include <QFile>
#include <QFileInfo>

#include "media/disk/recording_check.h"
#include "platform/user_prompts.h"
#include "playback/panel/playback_dlg.h"
#include "playback/panel/player_page.h"
#include "shell/lang_text.h"

ListedRecording CheckListedRecording(const RecordingEntry& entry) {
    const RecordingAtPath found = CheckRecordingAtPath(entry);
    if (found == RecordingAtPath::Other) return ListedRecording::Changed;
    // Finding no recording is not enough for Gone: the file may exist and be unreadable. Only a
    // missing path counts, and the rest falls through to There.
    if (found == RecordingAtPath::NoRecording &&
        !QFileInfo::exists(QFile::decodeName(entry.path.c_str())))
        return ListedRecording::Gone;
    return ListedRecording::There;
}

bool TellListedRecording(QWidget* owner, const RecordingEntry& entry, ListedRecording found) {
    if (found == ListedRecording::There) return true;
    const char* key =
        found == ListedRecording::Changed ? "MessageDiskChanged" : "MessagePlayDiskGone";
    const std::string disk = DiskOfRecording(entry);
    // A play of that disk's that ends on the loss later says nothing more of it.
    if (CPlayBackDlg* panel = ThePlayerPanel()) panel->NoteDiskLossTold(disk);
    // Shown after the panel was noted, so a play that ends while the box is up already finds the
    // loss told.
    platform::ShowMessageBox(
        owner, GetLangText(QString::fromLatin1(key)).arg(QFile::decodeName(disk.c_str())),
        GetLangText(QStringLiteral("MessagePrompt")), platform::PromptButtons::Ok,
        platform::PromptIcon::Warning);
    return false;
}

bool ConfirmListedRecording(QWidget* owner, const RecordingEntry& entry) {
    return TellListedRecording(owner, entry, CheckListedRecording(entry));
}
