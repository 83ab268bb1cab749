// How much sound a pane's output holds that has not been played yet, so that the audio
// worker waits (stop-aware) instead of blocking in a push when the output stops taking sound
// and can tell what is heard now; what it holds dropped at a seek; and the output's device
// given up while the pane is not heard.
#pragma once

#include <cstdint>

class CNetDvrAudioPlayer;

// Bytes received by the output's renderer and not yet played; 0 without a running output.
std::int64_t QueuedSoundBytes(CNetDvrAudioPlayer& player);

// Bytes received by the output and not yet heard (QueuedSoundBytes and what the device's
// clock has not reached of its last buffer); 0 without a running output.
std::int64_t UnheardSoundBytes(CNetDvrAudioPlayer& player);

// Drops what the output holds and has not played; the device stays open.
void ClearQueuedSound(CNetDvrAudioPlayer& player);

// Closes the output's sound device and drops what it holds, so that only the heard pane keeps
// one; the next push opens it again.
void ReleaseSoundDevice(CNetDvrAudioPlayer& player);
