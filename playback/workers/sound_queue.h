// How much sound a pane's output holds that has not been played yet, so that the audio
// worker waits (stop-aware) instead of blocking in a push when the output stops taking sound.
#pragma once

#include <cstdint>

class CNetDvrAudioPlayer;

// Bytes received by the output's renderer and not yet played; 0 without a running output.
std::int64_t QueuedSoundBytes(CNetDvrAudioPlayer& player);
