// The check of a folder the user typed or picked for back-ups or exported pictures, shared by
// the settings and picture-path dialogs.
#pragma once

#include <QString>
#include <atomic>

class QWidget;

// Why a folder was refused: a path that does not start at the root, or one that names no
// folder that is there or could be made there.
enum class FolderRefusal { NotFullPath, CannotCreate };

// Makes `path` a usable output folder: an existing writable folder, or a new folder made under
// a parent that exists (missing parents are never made: a path on an unmounted card would
// otherwise land on the system disk). Relative paths and paths with a line break are refused,
// with the reason in `why` when given. On success `folder` gets the cleaned path. A check the
// dialog has left (`left` set) makes no folder.
bool PrepareOutputFolder(const QString& path, QString* folder, FolderRefusal* why = nullptr,
                         const std::atomic<bool>* left = nullptr);

// The folder a dialog's text stands for: an empty text means the program's own folder
// `defaultName` (BackUpFile, PictureFile), any other text itself.
QString WantedOutputFolder(const QString& typed, const QString& defaultName);

// A dialog's folder at its start: made when it is set but missing; false when that fails, with
// the reason in `why`. Asks the disk: run it beside the UI thread.
bool MakeFolderIfMissing(const QString& path, FolderRefusal* why,
                         const std::atomic<bool>* left = nullptr);

// The warning box for a folder that cannot be used: the path, then the reason
// ("MessageNotFullPath" or "MenuCreateError").
void WarnFolderRefused(QWidget* parent, const QString& path, FolderRefusal why);

// The box for a folder whose disk did not answer the dialog's check in time: the words the
// search page has for such a disk ("MessageDiskNoAnswer" with the path).
void WarnFolderUnanswered(QWidget* parent, const QString& path);

// The settings could not be written: "MessageSaveSettingsFailed" and the file's path.
void WarnSettingsNotSaved(QWidget* parent, const QString& filePath);

// The folder picker of both dialogs, preselected on `start`, titled "BtSelelctFolder"; the
// chosen folder, or empty when cancelled.
QString PickOutputFolder(QWidget* parent, const QString& start);
