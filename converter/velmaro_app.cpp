#include "converter/velmaro_app.h"

#include "converter/velmaro_dlg.h"
#include "platform/win_types.h"

int CVelmaroApp::InitInstance() {
    CVelmaroDlg dlg;
    dlg.exec();
    return FALSE;
}
