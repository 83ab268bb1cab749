// The video password prompt: a top-level window without parent, made once by the main
// dialog, hidden, and shown on the UI thread when a video worker asks for it. Enter and
// Escape do nothing in it; the OK button checks the typed password, and every way out
// (Cancel, the close box, a right password) goes through OnClose, which answers the waiting
// workers.
#pragma once

#include <QRect>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class CVideoPasswordDlg : public QWidget {
  public:
    static constexpr int kDialogId = 201;
    static constexpr int kLabelId = 1124;
    static constexpr int kEditId = 1125;
    static constexpr int kLoginId = 1126;
    static constexpr int kCancelId = 1127;
    static constexpr int kWidth = 310;
    static constexpr int kHeight = 150;

    CVideoPasswordDlg();
    ~CVideoPasswordDlg() override;

    // Shows the prompt at the main window's top-left corner + (200, 300), 310 x 150, with its
    // texts, unless it is already shown or the password was already accepted (then nothing).
    // True when it was shown by this call.
    bool ShowPrompt(const QRect& mainWindow);

    void OnInitDialog();
    void OnLogin();
    void OnCancelButton();
    void OnClose();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* m_label;
    QLineEdit* m_edit;
    QPushButton* m_login;
    QPushButton* m_cancel;
};
