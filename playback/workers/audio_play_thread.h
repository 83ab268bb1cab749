// The audio play worker of one pane: opens the pane's recording a second time, reads and
// decodes its audio frames, equalises them when the equalizer is on, and queues them in the
// pane's sound output 100 to 200 ms ahead of the moment they are due by the pane's video time
// line (pane_timeline.h), on the same monotonic clock as the pictures.
//
// The sound is heard only at normal speed, while the pane plays (not paused, not stepping)
// and is not held; otherwise the worker mutes its output and waits. Leaving such a hold, and
// after a seek, it waits for the video's new anchor and seeks the sound to the picture. Sound
// whose moment has passed is dropped; sound far ahead of or behind the picture is sought
// again. Every wait is cut into slices and ends on stop, seek, pause and speed change.
//
// Runs through mypthread with the PlayThreadArg of the pane's run; a stop that arrives during
// its set-up ends it.
#pragma once

// The thread routine; `arg` is the PlayThreadArg of the pane's run. Returns null.
void* AudioPlayThread(void* arg);

// The output volume level (45..100) of a volume 0..100: quiet at 0, never silent.
int VolumeLevelOf(int volume);
