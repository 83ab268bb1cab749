// The video play worker of one pane: opens the pane's recording, reads its video frames in
// stamp order (skipping at speeds above normal), waits for the video password at protected
// frames, turns the private data into on-screen texts, map points and G-sensor values,
// decodes, presents each picture at its deadline on the monotonic clock and obeys the pane's
// play state, seek requests, speed and stop flag. Reports position, end and picture size.
//
// Deadlines: an anchor (clock, stamp) is set at the first picture, after a seek, a hold
// (pause, step), a speed change and a picture that came far too late; each picture is due
// at anchor + stamp distance / 2^exponent. Every wait is cut into slices and ends on stop,
// seek, play-state change and speed change. The pane's audio worker queues its sound against
// the same anchor (pane_timeline.h).
//
// Runs through mypthread with a PlayThreadArg whose run block it alone ends; no message is
// sent while a pane lock is held.
#pragma once

// The thread routine; `arg` is the PlayThreadArg of the pane's run. Returns null.
void* VideoPlayThread(void* arg);
