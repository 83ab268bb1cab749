// The volume of the player's sound, as the volume popup and Sound.dat set it and the audio
// workers read it once per frame. The equalizer's switch and gains live with the filter
// (g_eqEnabled and g_eqBands in media/audio/equalizer.h). Until the volume popup exists the
// volume keeps its start value.
#pragma once

#include <atomic>

constexpr int kMaxVolume = 100;

// 0..100, 100 at program start.
extern std::atomic<int> g_volume;

// The volume, kept in 0..100 whatever was stored.
int GetVolume();
