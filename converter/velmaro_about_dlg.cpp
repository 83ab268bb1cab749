/*
 * Lays out a fixed-size box with the program icon, a version text and one default button whose
 * click accepts the dialog.
 */
#include "converter/velmaro_about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "converter/dialog_units.h"
#include "converter/velmaro_dlg.h"

CVelmaroAboutDlg::CVelmaroAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("100");
    setWindowTitle(QString::fromUtf8("关于 Velmaro"));
    setFont(VelmaroDialogFont());
    // The units are measured from the font just set, so setFont has to come first.
    DialogUnits du(font());
    setFixedSize(du.X(235), du.Y(55));

    auto* icon = new QLabel(this);
    icon->setPixmap(VelmaroIcon().pixmap(32, 32));
    // Only the position scales with the font; the size stays at the pixmap's 32 pixels.
    icon->setGeometry(du.X(11), du.Y(17), 32, 32);
    auto* text = new QLabel(QString::fromUtf8("Velmaro 1.0 版"), this);
    text->setGeometry(du.ToPixels(40, 10, 119, 8));
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName("1");
    ok->setGeometry(du.ToPixels(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
