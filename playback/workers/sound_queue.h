// How much sound a pane's output holds that has not been played yet, so that the audio
// worker waits (stop-aware) instead of blocking in a push when the output stops taking sound;
// and the output's device given up while the pane is not heard.
#pragma once

#include <cstdint>

class CNetDvrAudioPlayer;

// Bytes received by the output's renderer and not yet played; 0 without a running output.
std::int64_t QueuedSoundBytes(CNetDvrAudioPlayer& player);

// Closes the output's sound device and drops what it holds, so that only the heard pane keeps
// one; the next push opens it again.
void ReleaseSoundDevice(CNetDvrAudioPlayer& player);
