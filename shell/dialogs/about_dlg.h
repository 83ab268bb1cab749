// The about dialog: the program's icon, name and copyright, and an OK button.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 100;
    static constexpr int kIdIcon = 1202;
    static constexpr int kIdName = 1130;
    static constexpr int kIdCopyright = 1047;
    static constexpr int kIdOk = 1;  // IDOK

    explicit CAboutDlg(QWidget* parent = nullptr);

    // True when the icon file beside the program could not be read and the built-in icon shows.
    bool ShowsBuiltInIcon() const { return m_builtInIcon; }

  private:
    bool m_builtInIcon = false;
};
