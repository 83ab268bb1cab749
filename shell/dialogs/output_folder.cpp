/*
 * Checks or makes the folder a path stands for, and shows the message boxes for the cases where
 * that fails. WantedOutputFolder supplies the path for an empty text, and PrepareOutputFolder does
 * the checks and makes at most one folder level. MakeFolderIfMissing calls it only for a set path
 * that is not yet a folder.
 */
#include "shell/dialogs/output_folder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/user_prompts.h"
#include "shell/lang_text.h"
#include "shell/program_files.h"

bool PrepareOutputFolder(const QString& path, QString* folder, FolderRefusal* why,
                         const std::atomic<bool>* left) {
    FolderRefusal unused;
    FolderRefusal& reason = why ? *why : unused;
    // Preset for the failures below that set no reason of their own; it also stays after success,
    // so `why` counts only when false is returned.
    reason = FolderRefusal::CannotCreate;
    if (path.contains(u'\n') || path.contains(u'\r')) return false;
    if (!QDir::isAbsolutePath(path)) {
        reason = FolderRefusal::NotFullPath;
        return false;
    }
    // "/media/card/" becomes "/media/card", so that fileName() gives "card"; with the trailing
    // slash it would be empty.
    const QString cleaned = QDir::cleanPath(path);
    const QFileInfo info(cleaned);
    if (info.exists()) {
        if (!info.isDir() || !info.isWritable()) return false;
    } else {
        const QFileInfo parent(info.absolutePath());
        // `left` is read after the disk queries above, as they may have hung until the dialog gave
        // up.
        if (!parent.isDir() || (left && *left) ||
            !QDir(parent.absoluteFilePath()).mkdir(info.fileName()))
            return false;
    }
    *folder = cleaned;
    return true;
}

QString WantedOutputFolder(const QString& typed, const QString& defaultName) {
    if (!typed.isEmpty()) return typed;
    return (g_programDir.isEmpty() ? GetProgramDir() : g_programDir) + u'/' + defaultName;
}

bool MakeFolderIfMissing(const QString& path, FolderRefusal* why, const std::atomic<bool>* left) {
    QString made;
    // An empty path and an existing folder count as ready with `why` untouched; whether that
    // existing folder is writable is not asked.
    return path.isEmpty() || QFileInfo(path).isDir() || PrepareOutputFolder(path, &made, why, left);
}

void WarnFolderRefused(QWidget* parent, const QString& path, FolderRefusal why) {
    const char* reason =
        why == FolderRefusal::NotFullPath ? "MessageNotFullPath" : "MenuCreateError";
    platform::ShowMessageBox(parent, path + GetLangText(reason), GetLangText("MessageClueOn"),
                             platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}

void WarnFolderUnanswered(QWidget* parent, const QString& path) {
    platform::ShowMessageBox(parent, GetLangText("MessageDiskNoAnswer").arg(path),
                             GetLangText("MessageClueOn"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Warning);
}

void WarnSettingsNotSaved(QWidget* parent, const QString& filePath) {
    platform::ShowMessageBox(parent, GetLangText("MessageSaveSettingsFailed") + u'\n' + filePath,
                             GetLangText("MessageClueOn"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Warning);
}

QString PickOutputFolder(QWidget* parent, const QString& start) {
    return platform::AskFolder(parent, GetLangText("BtSelelctFolder"), start);
}
