// The player's snapshot command: the selected pane's paused picture, with its texts, saved
// as a BMP file the user names.
#pragma once

#include <functional>

class QWidget;

// How long the command waits for the pane's worker to hand its picture over.
constexpr unsigned kSnapshotWaitMs = 2000;

// On the UI thread, for pane `pane`: without a video worker a message box and nothing else;
// otherwise the pane is paused for the snapshot (play state 1), its picture taken, the user
// asked for a file (a BMP, its extension "bmp" in any case), and `resume` runs whatever the
// outcome, before the file is written: the file is written and synced on a worker, so that a
// slow or hanging target never holds the window. A name of another extension, a picture that
// cannot be had or a file that cannot be written is told in a message box (the last once its
// worker has ended); no partial file is left. `ended` runs on the UI thread once the outcome
// has been told (at once when nothing is written); not when `parent` went first.
void RunSnapshotCommand(QWidget* parent, int pane, const std::function<void()>& resume,
                        std::function<void()> ended = {});
