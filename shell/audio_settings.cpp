#include "shell/audio_settings.h"

#include <algorithm>

std::atomic<int> g_volume{kMaxVolume};

int GetVolume() {
    return std::clamp(g_volume.load(), 0, kMaxVolume);
}
