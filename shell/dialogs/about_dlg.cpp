/*
 * Builds a fixed-size modal box with an icon, two lines of text and a button that closes it, all
 * in the constructor. The widgets are children of the dialog and are deleted with it. Their object
 * names hold the control ids as text, so they can be looked up by id.
 */
#include "shell/dialogs/about_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "shell/assets/resource_registry.h"
#include "shell/lang_text.h"

namespace {

constexpr int kBuiltInIconId = 132;
constexpr int kIconSize = 32;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kDialogId));
    setFixedSize(340, 120);
    setModal(true);
    auto* icon = new QLabel(this);
    icon->setObjectName(QString::number(kIdIcon));
    icon->setGeometry(16, 18, kIconSize, kIconSize);
    auto* name = new QLabel(this);
    name->setObjectName(QString::number(kIdName));
    name->setGeometry(64, 16, 260, 22);
    auto* copyright = new QLabel(this);
    copyright->setObjectName(QString::number(kIdCopyright));
    copyright->setGeometry(64, 42, 260, 22);
    auto* ok = new QPushButton(this);
    ok->setObjectName(QString::number(kIdOk));
    ok->setGeometry(240, 80, 84, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setWindowTitle(GetLangText(QStringLiteral("T_Title")));
    copyright->setText(GetLangText(QStringLiteral("BtCopyRight")));
    ok->setText(GetLangText(QStringLiteral("BtOK")));
    name->setText(GetLangText(QStringLiteral("Static_About1")));

    const QIcon file(shell::ProgramIconPath());
    // A QIcon made from a path can be non-null even when the file gives no picture, so its list of
    // sizes is tested instead.
    QPixmap picture = file.availableSizes().isEmpty() ? QPixmap() : file.pixmap(kIconSize);
    if (picture.isNull()) {
        m_builtInIcon = true;
        picture = QPixmap::fromImage(shell::LoadResourceImage(kBuiltInIconId));
    }
    // Keeps the proportions: a picture of 48 by 24 becomes 32 by 16.
    icon->setPixmap(
        picture.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
