// The player's application object: one running player, the skin, the program's files and
// settings, the main window's life, and the restart after a change of the channel mode.
#pragma once

#include <QString>
#include <memory>

#include "platform/win_types.h"
#include "shell/qt_translations.h"

class CMainDlg;
class CSingleInstance;

// Where the player's files are and which instance it is.
struct PlayerStartOptions {
    QString programDir;    // the program's own files lie here
    QString executable;    // what a restart starts
    QString instanceText;  // part of the instance name

    // The running program: its folder and path, and KORVANE_INSTANCE_NAME as the instance
    // text when set.
    static PlayerStartOptions FromEnvironment();
};

// The instance text built into the program: a GUID as eleven numbers.
extern const char* const g_instancePropName;

class CPlayerApp {
  public:
    explicit CPlayerApp(PlayerStartOptions options);
    ~CPlayerApp();

    // The whole life of the player, on the QApplication's thread. Always FALSE: the program
    // ends when it returns.
    BOOL InitInstance();
    // The program's exit code: 1 when the skin could not be read, else 0.
    int ExitInstance() const { return m_exitCode; }

  private:
    void ShowMainWindow();
    // SIGINT, SIGTERM or SIGHUP reached the UI thread.
    void OnQuitSignal();

    PlayerStartOptions m_options;
    std::unique_ptr<CSingleInstance> m_instance;
    CQtTranslations m_qtTexts;  // Qt's own texts, in the language set
    CMainDlg* m_mainDlg = nullptr;
    bool m_showRequested = false;
    bool m_quitSignalled = false;
    int m_exitCode = 0;
};

// Starts the program again as a new process without arguments; a start that fails is told to
// the user. False when it did not start.
bool StartNewPlayer(const QString& executable);
