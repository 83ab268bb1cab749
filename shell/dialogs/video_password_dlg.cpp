/*
 * Builds one fixed-size password window and reuses it: closing only hides it, and each showing
 * loads the texts again. Both buttons lead to close(), so closeEvent and OnClose are where the
 * waiting workers get their answer. OnClose knows the outcome from g_videoPasswordAccepted alone,
 * so that flag has to be right before the window closes. A refusal also stops playback through the
 * installed hooks.
 */
#include "shell/dialogs/video_password_dlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/user_prompts.h"
#include "shell/dialogs/video_password_state.h"
#include "shell/lang_text.h"

namespace {

constexpr QPoint kOffsetFromMain(200, 300);

// The type test comes first because the cast to QKeyEvent is valid only for key events such as
// these three.
bool IsEnterOrEscape(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace

CVideoPasswordDlg::CVideoPasswordDlg() : QWidget(nullptr, Qt::Dialog) {
    setObjectName(QString::number(kDialogId));
    setFixedSize(kWidth, kHeight);
    m_label = new QLabel(this);
    m_label->setObjectName(QString::number(kLabelId));
    m_label->setGeometry(12, 30, 90, 22);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kEditId));
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setGeometry(104, 28, 190, 24);
    m_login = new QPushButton(this);
    m_login->setObjectName(QString::number(kLoginId));
    m_login->setGeometry(60, 80, 84, 28);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QString::number(kCancelId));
    m_cancel->setGeometry(166, 80, 84, 28);
    for (QPushButton* button : {m_login, m_cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // A filter sees only the events of objects it is installed on, so the window and each control
    // that can take the focus are watched.
    for (QObject* watched : std::initializer_list<QObject*>{this, m_edit, m_login, m_cancel})
        watched->installEventFilter(this);
    connect(m_login, &QPushButton::clicked, this, [this] { OnLogin(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancelButton(); });
    OnInitDialog();
}

CVideoPasswordDlg::~CVideoPasswordDlg() = default;

void CVideoPasswordDlg::OnInitDialog() {
    m_label->setText(GetLangText(QStringLiteral("T_STPassName")));
    m_login->setText(GetLangText(QStringLiteral("T_BTNLogin")));
    m_cancel->setText(GetLangText(QStringLiteral("T_BTNCancel")));
    setWindowTitle(GetLangText(QStringLiteral("T_PasswdTitleName")));
}

bool CVideoPasswordDlg::ShowPrompt(const QRect& mainWindow) {
    if (isVisible() || g_videoPasswordAccepted != 0) return false;
    OnInitDialog();
    // A main window at (50, 40) puts the prompt at (250, 340).
    move(mainWindow.topLeft() + kOffsetFromMain);
    show();
    raise();
    activateWindow();
    m_edit->setFocus();
    return true;
}

void CVideoPasswordDlg::OnLogin() {
    if (VideoPasswordMatches(m_edit->text())) {
        // close() runs OnClose before it returns; with the flag still 0, a right password would be
        // handled as a refusal.
        g_videoPasswordAccepted = 1;
        close();
        return;
    }
    // The prompt stays open and the answer event unset, so the user can try again while the
    // workers wait.
    platform::ShowMessageBox(this, GetLangText(QStringLiteral("MessagePasswordError")),
                             GetLangText(QStringLiteral("MessagePrompt")),
                             platform::PromptButtons::Ok, platform::PromptIcon::Information);
}

void CVideoPasswordDlg::OnCancelButton() {
    close();
}

void CVideoPasswordDlg::OnClose() {
    const bool refused = g_videoPasswordAccepted == 0;
    const PasswordRefusalHooks hooks = GetPasswordRefusalHooks();
    // The stop flags go up before the answer, so no released worker shows a protected
    // picture; the wait for the workers' ends comes after it, so none is left waiting.
    if (refused && hooks.requestStop) hooks.requestStop();
    g_passwordAnswered.Set();
    if (refused) {
        if (hooks.stopAndWait) hooks.stopAndWait();
        // Cleared after the wait, so a worker that is still ending cannot claim a new prompt. An
        // accepted password leaves it at 1.
        g_passwordPromptShown = 0;
    }
    // The window is reused, so the typed text would otherwise be there at the next showing.
    m_edit->clear();
}

void CVideoPasswordDlg::closeEvent(QCloseEvent* event) {
    OnClose();
    event->accept();  // hides the prompt; the window stays for the next one
}

// Returning true drops the key before the edit or a button can act on it.
bool CVideoPasswordDlg::eventFilter(QObject* watched, QEvent* event) {
    if (IsEnterOrEscape(event)) return true;
    return QWidget::eventFilter(watched, event);
}
