#include "shell/dialogs/path_dialog_parts.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"
#include "shell/dialogs/output_folder.h"

namespace {

constexpr int kBrowseBitmap = 142;
const QColor kBrowseText(0xBE, 0xBE, 0xBE);

}  // namespace

CPathDialog::CPathDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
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
    if (!MakeFolderIfMissing(this, path)) NoteTold(path);
}

bool CPathDialog::TakeEditedFolder(const QString& defaultName, QString* folder) {
    const QString typed = m_pathEdit->text();
    const QString wanted = WantedOutputFolder(typed, defaultName);
    FolderRefusal why;
    if (PrepareOutputFolder(wanted, folder, &why)) return true;
    if (!m_told || typed != m_toldText) WarnFolderRefused(this, wanted, why);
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

// The close box and Escape come here; the dialog always ends.
void CPathDialog::reject() {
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
