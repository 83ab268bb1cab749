#include "app/main_key_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The hot key a key event is, or 0. Hot keys have no modifiers (the keypad's arrows count).
int HotKeyOf(const QKeyEvent& key) {
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return 0;
    switch (key.key()) {
        case Qt::Key_Right:
            return kHotKeyRight;
        case Qt::Key_Left:
            return kHotKeyLeft;
        case Qt::Key_Down:
            return kHotKeyDown;
        case Qt::Key_Escape:
            return kHotKeyEscape;
        default:
            return 0;
    }
}

// Enter, Escape and Alt, with any modifiers.
bool IsDroppedKey(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return true;
        default:
            return false;
    }
}

}  // namespace

CMainKeyFilter::CMainKeyFilter(QWidget* mainWindow, std::function<bool()> registered,
                               std::function<void(int)> onHotKey)
    : m_mainWindow(mainWindow),
      m_registered(std::move(registered)),
      m_onHotKey(std::move(onHotKey)) {
    qApp->installEventFilter(this);
}

CMainKeyFilter::~CMainKeyFilter() {
    qApp->removeEventFilter(this);
}

bool CMainKeyFilter::InsideMainWindow(QObject* watched) const {
    if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == m_mainWindow;
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window == m_mainWindow->windowHandle();
    return false;
}

bool CMainKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // A registered hot key goes to the main dialog whichever control has the focus; no
    // control sees it, as no window sees a key the system has taken for a hot key.
    if (int id = HotKeyOf(key); id != 0 && m_registered && m_registered()) {
        {
            if (type == QEvent::KeyPress && m_onHotKey) m_onHotKey(id);
            return true;
        }
    }
    return IsDroppedKey(key) && InsideMainWindow(watched);
}
