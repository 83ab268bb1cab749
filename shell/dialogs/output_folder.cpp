#include "shell/dialogs/output_folder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/user_prompts.h"
#include "shell/lang_text.h"
#include "shell/program_files.h"

bool PrepareOutputFolder(const QString& path, QString* folder) {
    if (path.contains(u'\n') || path.contains(u'\r') || !QDir::isAbsolutePath(path)) return false;
    const QString cleaned = QDir::cleanPath(path);
    const QFileInfo info(cleaned);
    if (info.exists()) {
        if (!info.isDir() || !info.isWritable()) return false;
    } else {
        const QFileInfo parent(info.absolutePath());
        if (!parent.isDir() || !QDir(parent.absoluteFilePath()).mkdir(info.fileName()))
            return false;
    }
    *folder = cleaned;
    return true;
}

QString WantedOutputFolder(const QString& typed, const QString& defaultName) {
    if (!typed.isEmpty()) return typed;
    return (g_programDir.isEmpty() ? GetProgramDir() : g_programDir) + u'/' + defaultName;
}

bool TakeOutputFolder(QWidget* parent, const QString& typed, const QString& defaultName,
                      QString* folder) {
    const QString wanted = WantedOutputFolder(typed, defaultName);
    if (PrepareOutputFolder(wanted, folder)) return true;
    WarnFolderNotCreated(parent, wanted);
    return false;
}

bool MakeFolderIfMissing(QWidget* parent, const QString& path) {
    QString made;
    if (path.isEmpty() || QFileInfo(path).isDir() || PrepareOutputFolder(path, &made)) return true;
    WarnFolderNotCreated(parent, path);
    return false;
}

void WarnFolderNotCreated(QWidget* parent, const QString& path) {
    platform::ShowMessageBox(parent, path + GetLangText("MenuCreateError"),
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
