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
    // Installs itself on the application. `registered` tells at each key whether the hot keys
    // are registered; `onHotKey` gets the id of a pressed hot key.
    CMainKeyFilter(QWidget* mainWindow, std::function<bool()> registered,
                   std::function<void(int)> onHotKey);
    ~CMainKeyFilter() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool InsideMainWindow(QObject* watched) const;

    QWidget* m_mainWindow;
    std::function<bool()> m_registered;
    std::function<void(int)> m_onHotKey;
};
