// The converter's About dialog.
#pragma once

#include <QDialog>

class CVelmaroAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CVelmaroAboutDlg(QWidget* parent = nullptr);
};
