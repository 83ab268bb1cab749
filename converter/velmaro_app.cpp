/*
 * Runs the main dialog on the stack and passes quit signals on to it.
 */
#include "converter/velmaro_app.h"

#include <QPointer>

#include "converter/velmaro_dlg.h"
#include "platform/quit_signals.h"
#include "platform/win_types.h"

void CloseOnQuitSignals(CVelmaroDlg* dlg) {
    // Turns null once the dialog is destroyed, so a later signal does nothing.
    QPointer<CVelmaroDlg> target(dlg);
    platform::InstallQuitSignals([target] {
        if (target) target->OnQuitSignal();
    });
}

int CVelmaroApp::InitInstance() {
    CVelmaroDlg dlg;
    CloseOnQuitSignals(&dlg);
    dlg.exec();
    return FALSE;
}
