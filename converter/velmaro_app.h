// The converter's application object: runs the main dialog modally, then the program ends.
#pragma once

class CVelmaroDlg;

class CVelmaroApp {
  public:
    // Builds the main dialog, runs it and returns FALSE so that the program ends after it.
    int InitInstance();
};

// SIGINT, SIGTERM and SIGHUP close the dialog as its close box does, without asking: a
// running conversion is stopped and its unfinished AVI deleted. UI thread, once.
void CloseOnQuitSignals(CVelmaroDlg* dlg);
