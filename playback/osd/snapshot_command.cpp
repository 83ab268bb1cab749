#include "playback/osd/snapshot_command.h"

#include <QFileInfo>
#include <QWidget>
#include <optional>

#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "platform/worker_result.h"
#include "playback/context/play_channel.h"
#include "playback/osd/snapshot_bmp.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"

namespace {

void Tell(QWidget* parent, const char* key, platform::PromptIcon icon) {
    platform::ShowMessageBox(parent, GetLangText(QString::fromLatin1(key)),
                             GetLangText(QStringLiteral("MessagePrompt")),
                             platform::PromptButtons::Ok, icon);
}

// One snapshot's file, written on a worker so that a target disk that is slow or hangs never
// holds the window. The receiver is a hidden child of the window that asked: it tells a
// failure once the file is written and synced (or has failed) and then goes; when the window
// goes first, the receiver goes with it and the outcome is dropped.
class SnapshotWrite : public QWidget {
  public:
    SnapshotWrite(QWidget* parent, std::function<void()> ended)
        : QWidget(parent), m_ended(std::move(ended)), m_save(this, WM_SNAPSHOT_SAVED) {
        setAttribute(Qt::WA_DontShowOnScreen);
        hide();
        platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_SNAPSHOT_SAVED) {
                if (std::optional<SnapshotSave> saved = m_save.Take(wParam, lParam)) Told(*saved);
            }
            return LRESULT(0);
        });
    }
    ~SnapshotWrite() override { platform::RemoveMessageHandler(this); }

    bool Start(std::string path, PaneSnapshot snapshot) {
        return m_save.Start([path = std::move(path), snapshot = std::move(snapshot)] {
            return SaveSnapshotBmp(path, snapshot);
        });
    }

  private:
    void Told(SnapshotSave saved) {
        if (saved != SnapshotSave::Saved)
            Tell(parentWidget(), "MessageSnapshotFailed", platform::PromptIcon::Warning);
        if (m_ended) m_ended();
        deleteLater();
    }

    std::function<void()> m_ended;
    platform::WorkerResult<SnapshotSave> m_save;
};

}  // namespace

void RunSnapshotCommand(QWidget* parent, int pane, const std::function<void()>& resume,
                        std::function<void()> ended) {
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
    bool saving = false;
    if (!path.isEmpty() &&
        QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0) {
        Tell(parent, "MessageSnapshotNotBmp", platform::PromptIcon::Warning);
    } else if (!path.isEmpty()) {
        // The picture is the command's own copy: play resumes while the file is written.
        auto* save = taken ? new SnapshotWrite(parent, std::move(ended)) : nullptr;
        saving = save && save->Start(path.toStdString(), std::move(snapshot));
        if (!saving) {
            delete save;
            Tell(parent, "MessageSnapshotFailed", platform::PromptIcon::Warning);
        }
    }
    if (resume) resume();
    if (!saving && ended) ended();
}
