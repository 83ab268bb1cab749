/*
 * Defines the shared main dialog pointer, null until it is set.
 */
#include "shell/main_host.h"

CMainDlgHost* g_mainDlg = nullptr;
