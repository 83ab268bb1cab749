#include "browse/listed_recording.h"

#include <QFile>
#include <QFileInfo>

#include "media/disk/recording_check.h"
#include "platform/user_prompts.h"
#include "shell/lang_text.h"

bool ConfirmListedRecording(QWidget* owner, const RecordingEntry& entry) {
    const RecordingAtPath found = CheckRecordingAtPath(entry);
    const QString path = QFile::decodeName(entry.path.c_str());
    const char* key = nullptr;
    if (found == RecordingAtPath::Other) key = "MessageDiskChanged";
    if (found == RecordingAtPath::NoRecording && !QFileInfo::exists(path))
        key = "MessagePlayDiskGone";
    if (!key) return true;
    platform::ShowMessageBox(owner,
                             GetLangText(QString::fromLatin1(key))
                                 .arg(QFile::decodeName(DiskOfRecording(entry).c_str())),
                             GetLangText(QStringLiteral("MessagePrompt")),
                             platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    return false;
}
