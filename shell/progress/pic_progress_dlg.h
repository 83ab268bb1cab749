// The picture export's modal progress dialog: a bar that follows g_picExportDone against the
// range the export sets through g_picExportNewRange, ending once g_picExportTotal pictures
// are done. It has no close box and ignores Escape.
#pragma once

#include <QBasicTimer>
#include <QDialog>

class CSkinProgressCtrl;

class CPicProgressDlg : public QDialog {
    Q_OBJECT

  public:
    enum ControlId { kIdBar = 1151 };

    explicit CPicProgressDlg(QWidget* parent = nullptr);
    ~CPicProgressDlg() override;

    // Returns when the export is done; refused (false at once) off the UI thread.
    bool DoModal();

  protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

  private:
    void OnTimer();

    CSkinProgressCtrl* m_bar = nullptr;
    QBasicTimer m_timer;
};
