#include "shell/dialogs/path_dialog_parts.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <utility>

#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"
#include "shell/dialogs/output_folder.h"
#include "shell/drive_probe.h"
#include "shell/private_messages.h"

namespace {

constexpr int kBrowseBitmap = 142;
const QColor kBrowseText(0xBE, 0xBE, 0xBE);

}  // namespace

CPathDialog::CPathDialog(QWidget* parent)
    : QDialog(parent), m_check(this, WM_FOLDER_CHECKED), m_checkBound(new QTimer(this)) {
    setModal(true);
    m_checkBound->setSingleShot(true);
    m_checkBound->setInterval(DriveProber::kStallMs);
    connect(m_checkBound, &QTimer::timeout, this, &CPathDialog::OnCheckUnanswered);
    platform::SetMessageHandler(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_FOLDER_CHECKED)
            if (std::optional<FolderAnswer> answer = m_check.Take(wParam, lParam))
                OnFolderChecked(*answer);
        return LRESULT(0);
    });
}

// A check still out is left to its worker; its answer is dropped with the handler.
CPathDialog::~CPathDialog() {
    LeaveCheck();
    platform::RemoveMessageHandler(this);
}

void CPathDialog::MakePathControls(int editId, int browseId) {
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QString::number(editId));
    m_pathEdit->setGeometry(14, 14, 262, 26);
    m_browse = new CSkinButton(this);
    m_browse->setObjectName(QString::number(browseId));
    m_browse->setText(QStringLiteral("..."));
    m_browse->setGeometry(286, 13, 80, 28);
    m_browse->setAutoDefault(false);
    m_browse->setDefault(false);
    m_browse->SetSkin(kBrowseBitmap, 5, 1, 1, 1, 1);
    m_browse->SetSkinFont(shell::MakeWin32Font(QStringLiteral("Tahoma"), 15, 200));
    m_browse->SetTextColor(kBrowseText);
    m_browse->SetPressedTextColor(true, kBrowseText);
    connect(m_browse, &QPushButton::clicked, this, &CPathDialog::BrowseForFolder);
}

void CPathDialog::BrowseForFolder() {
    m_browse->setEnabled(false);
    const QString chosen = PickOutputFolder(this, m_pathEdit->text());
    if (!chosen.isEmpty()) m_pathEdit->setText(chosen);
    m_browse->setEnabled(true);
}

void CPathDialog::ShowStoredFolder(const QString& path) {
    m_storedFolder = path;
    m_pathEdit->setText(path);
    if (path.isEmpty()) return;
    StartCheck([path](const std::atomic<bool>& left) {
        FolderAnswer answer;
        answer.ready = MakeFolderIfMissing(path, &answer.why, &left);
        return answer;
    });
}

bool CPathDialog::StartCheck(std::function<FolderAnswer(const std::atomic<bool>& left)> work) {
    LeaveCheck();
    auto left = std::make_shared<std::atomic<bool>>(false);
    if (!m_check.Start([work = std::move(work), left] { return work(*left); })) return false;
    m_checkLeft = std::move(left);
    setCursor(Qt::BusyCursor);
    m_checkBound->start();
    return true;
}

void CPathDialog::OnFolderChecked(const FolderAnswer& answer) {
    m_checkBound->stop();
    m_checkLeft.reset();
    unsetCursor();
    if (m_takeLoop) {
        m_takeAnswer = answer;
        m_takeLoop->exit(0);
        return;
    }
    // The stored folder's check, from the dialog's start.
    if (answer.ready) return;
    WarnFolderRefused(this, m_storedFolder, answer.why);
    NoteTold(m_storedFolder);
}

// A check left while its disk hangs makes no folder once the disk answers.
void CPathDialog::LeaveCheck() {
    if (m_checkLeft) *m_checkLeft = true;
    m_checkLeft.reset();
    m_check.Forget();
}

void CPathDialog::OnCheckUnanswered() {
    LeaveCheck();
    unsetCursor();
    if (m_takeLoop) {
        m_takeLoop->exit(0);
        return;
    }
    WarnFolderUnanswered(this, m_storedFolder);
    NoteTold(m_storedFolder);
}

std::optional<FolderAnswer> CPathDialog::PrepareAndWait(const QString& wanted) {
    auto prepare = [wanted](const std::atomic<bool>& left) {
        FolderAnswer answer;
        answer.ready = PrepareOutputFolder(wanted, &answer.folder, &answer.why, &left);
        return answer;
    };
    // Without a thread to be had the check can only run here.
    if (!StartCheck(prepare)) return prepare(std::atomic<bool>(false));
    QEventLoop loop;
    m_takeLoop = &loop;
    m_takeAnswer.reset();
    // Clicks and keys meanwhile wait for the answer, so that no second way out or restart
    // question starts inside this one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_takeLoop = nullptr;
    return std::exchange(m_takeAnswer, std::nullopt);
}

bool CPathDialog::TakeEditedFolder(const QString& defaultName, QString* folder) {
    const QString typed = m_pathEdit->text();
    const QString wanted = WantedOutputFolder(typed, defaultName);
    const std::optional<FolderAnswer> answer = PrepareAndWait(wanted);
    if (answer && answer->ready) {
        *folder = answer->folder;
        return true;
    }
    if (!m_told || typed != m_toldText) {
        if (answer)
            WarnFolderRefused(this, wanted, answer->why);
        else
            WarnFolderUnanswered(this, wanted);
    }
    NoteTold(typed);
    // The stored folder, on a card that was pulled or beside a program in a read-only folder,
    // is kept as it is; a typed one is dropped for it. Either way nothing else is held up.
    *folder = m_storedFolder;
    return typed == m_storedFolder;
}

void CPathDialog::NoteTold(const QString& text) {
    m_told = true;
    m_toldText = text;
}

// The close box and Escape come here; the dialog always ends, once the way out under way (a
// close box pressed again while its check waits) has ended it.
void CPathDialog::reject() {
    if (m_takeLoop) return;
    OnClose();
    QDialog::reject();
}

void CPathDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
