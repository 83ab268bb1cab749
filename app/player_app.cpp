#include "app/player_app.h"

#include <QApplication>
#include <QProcess>
#include <cstdlib>
#include <set>

#include "app/main_dlg.h"
#include "app/player_startup.h"
#include "app/single_instance.h"
#include "media/disk/recorder_log.h"
#include "platform/quit_signals.h"
#include "platform/user_prompts.h"
#include "shell/assets/resource_registry.h"
#include "shell/assets/skin.h"
#include "shell/lang_text.h"
#include "shell/program_files.h"
#include "shell/progress/progress_dlg.h"
#include "shell/settings.h"

const char* const g_instancePropName =
    "0x5b2e9c41,0x7d3a,0x4f16,0x8e,0x52,0x1c,0xa9,0x3f,0x60,0xd7,0x2b";

PlayerStartOptions PlayerStartOptions::FromEnvironment() {
    PlayerStartOptions options;
    options.programDir = GetProgramDir();
    options.executable = QCoreApplication::applicationFilePath();
    const char* instance = std::getenv("KORVANE_INSTANCE_NAME");
    options.instanceText =
        (instance && *instance) ? QString::fromLocal8Bit(instance) : g_instancePropName;
    return options;
}

CPlayerApp::CPlayerApp(PlayerStartOptions options) : m_options(std::move(options)) {}

CPlayerApp::~CPlayerApp() = default;

BOOL CPlayerApp::InitInstance() {
    // The instance name is taken before anything else, so that two quick starts cannot both
    // run; a second start only brings the first player's window to the front.
    m_instance = std::make_unique<CSingleInstance>(m_options.instanceText);
    const CSingleInstance::Claim claim = m_instance->ClaimOrAskOther();
    if (claim == CSingleInstance::Claim::OtherRunning) return FALSE;
    m_instance->SetShowHandler([this] { ShowMainWindow(); });
    // From here SIGINT, SIGTERM and SIGHUP close the player as its close box does.
    platform::InstallQuitSignals([this] { OnQuitSignal(); });
    struct SignalsRemoved {
        ~SignalsRemoved() { platform::RemoveQuitSignals(); }
    } signalsRemoved;

    const QString dir = m_options.programDir;
    shell::SetResourceFolder(dir);
    if (!shell::LoadSkin()) {
        platform::ShowMessageBox(nullptr, shell::SkinStyleSheetPath(),
                                 QCoreApplication::applicationName(), platform::PromptButtons::Ok,
                                 platform::PromptIcon::Error);
        m_exitCode = 1;
        return FALSE;
    }
    g_languageIniPath = dir + "/Language.ini";
    g_settingsPath = dir + "/Vevavuviz.dat";
    g_startupLangPath = dir + "/StartupLang.ini";
    LoadSettings();
    ApplyStartupLanguage();
    m_qtTexts.Select(LanguageIndex());
    set_log_language(g_language);
    // Running without the guard is allowed, never unnoticed.
    if (claim == CSingleInstance::Claim::Failed)
        platform::ShowMessageBox(nullptr, GetLangText("MessageNoInstanceGuard"),
                                 GetLangText("MessagePrompt"), platform::PromptButtons::Ok,
                                 platform::PromptIcon::Warning);
    EnsureOutputFolders(dir);
    // The map's web engine needs nothing here: Qt starts it with its first view.

    bool restart = false;
    {
        CMainDlg dlg;
        m_mainDlg = &dlg;
        bool closed = false;
        dlg.SetClosedHandler([&closed] {
            closed = true;
            QCoreApplication::quit();
        });
        dlg.SetLanguageHandler([this] { m_qtTexts.Select(LanguageIndex()); });
        dlg.show();
        if (m_showRequested) ShowMainWindow();
        if (!m_quitSignalled) QApplication::exec();
        // A quit signal ended every event loop, nested ones too: the window closes here, where
        // no dialog or wait is under way any more, as its close box closes it.
        if (!closed) dlg.close();
        restart = dlg.RestartRequested();
        m_mainDlg = nullptr;
    }  // the main dialog goes: the settings are saved and StartupLang.ini deleted

    // The new player starts only now: the settings are on disk and the name is free, so it
    // does not find this one and end.
    m_instance->Release();
    if (restart) StartNewPlayer(m_options.executable);
    return FALSE;
}

void CPlayerApp::OnQuitSignal() {
    m_quitSignalled = true;
    // Every event loop ends once the UI thread is back in it; a dialog opened meanwhile
    // returns at once, with its closing answer.
    QCoreApplication::exit(0);
    // The modal windows, topmost first, end as their close box ends them: a message box with
    // its closing answer, a dialog through its close handler, a long job cancelled as its
    // Cancel cancels it.
    std::set<QWidget*> ended;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!ended.insert(modal).second) break;  // one that refuses to close stays to the end
        if (auto* progress = qobject_cast<CProgressDlg*>(modal))
            progress->EndForExit();
        else
            modal->close();
    }
}

void CPlayerApp::ShowMainWindow() {
    if (!m_mainDlg) {
        m_showRequested = true;  // shown once the window is up
        return;
    }
    m_mainDlg->setWindowState(m_mainDlg->windowState() & ~Qt::WindowMinimized);
    m_mainDlg->show();
    m_mainDlg->raise();
    m_mainDlg->activateWindow();
}

bool StartNewPlayer(const QString& executable) {
    if (QProcess::startDetached(executable, {})) return true;
    platform::ShowMessageBox(nullptr, GetLangText("MessageRestartFailed") + u'\n' + executable,
                             GetLangText("MessageClueOn"), platform::PromptButtons::Ok,
                             platform::PromptIcon::Warning);
    return false;
}
