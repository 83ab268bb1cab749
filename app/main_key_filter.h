// The player's keyboard rules, in one application event filter: the hot keys (Right, Left,
// Down and Escape, application-wide while registered) and the drop of Enter, Escape and Alt
// before any window inside the main window sees them.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Hot key ids as the main dialog's hot-key handler knows them.
constexpr int kHotKeyRight = 1001;
constexpr int kHotKeyLeft = 1002;
constexpr int kHotKeyDown = 1003;
constexpr int kHotKeyEscape = 1004;

class CMainKeyFilter : public QObject {
    Q_OBJECT
  public:
    // Installs itself on the application; `onHotKey` gets the id of a pressed hot key.
    CMainKeyFilter(QWidget* mainWindow, std::function<void(int)> onHotKey);
    ~CMainKeyFilter() override;

    void RegisterHotKeys() { m_registered = true; }
    void UnregisterHotKeys() { m_registered = false; }
    bool HotKeysRegistered() const { return m_registered; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool InsideMainWindow(QObject* watched) const;

    QWidget* m_mainWindow;
    std::function<void(int)> m_onHotKey;
    bool m_registered = false;
};
