#include "playback/osd/snapshot_command.h"

#include <QFileInfo>

#include "platform/user_prompts.h"
#include "playback/context/play_channel.h"
#include "playback/osd/snapshot_bmp.h"
#include "shell/lang_text.h"

namespace {

void Tell(QWidget* parent, const char* key, platform::PromptIcon icon) {
    platform::ShowMessageBox(parent, GetLangText(QString::fromLatin1(key)),
                             GetLangText(QStringLiteral("MessagePrompt")),
                             platform::PromptButtons::Ok, icon);
}

}  // namespace

void RunSnapshotCommand(QWidget* parent, int pane, const std::function<void()>& resume) {
    if (pane < 0 || pane >= static_cast<int>(g_playChannels.size())) return;
    PlayChannel& channel = *g_playChannels[pane];
    if (!channel.HasVideoWorker()) {
        Tell(parent, "MessageNoPlayFile", platform::PromptIcon::Information);
        return;
    }
    channel.playState = kPlayPausedAfterStep;
    PaneSnapshot snapshot;
    const bool taken = channel.snapshot.Take(&snapshot, kSnapshotWaitMs);

    QString path =
        platform::AskSaveFileName(parent, QString(), QString(), QStringLiteral("BMP File (*.bmp)"));
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".bmp");
    // The file is a BMP whatever the case of its extension; a name of another kind is refused
    // with its reason rather than written under a misleading extension.
    if (!path.isEmpty() &&
        QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0) {
        Tell(parent, "MessageSnapshotNotBmp", platform::PromptIcon::Warning);
    } else if (!path.isEmpty()) {
        const SnapshotSave saved =
            taken ? SaveSnapshotBmp(path.toStdString(), snapshot) : SnapshotSave::NothingToSave;
        if (saved != SnapshotSave::Saved)
            Tell(parent, "MessageSnapshotFailed", platform::PromptIcon::Warning);
    }
    if (resume) resume();
}
