// The video worker's side of the video password: it waits at a protected frame until the
// password is accepted or its run is asked to stop, without ever touching the prompt itself.
#pragma once

#include <atomic>

// True once the password is accepted; false when `stop` was set first. Claims the prompt
// when no other worker has, asks the UI thread to show it (giving up on `stop`) and waits in
// slices, checking "accepted" again after every wake: a stale answer never lets a protected
// picture through, and an answer that neither accepts nor stops this worker never makes it
// spin.
bool AwaitVideoPassword(const std::atomic<bool>& stop);
