// The converter's application object: runs the main dialog modally, then the program ends.
#pragma once

class CVelmaroApp {
  public:
    // Builds the main dialog, runs it and returns FALSE so that the program ends after it.
    int InitInstance();
};
