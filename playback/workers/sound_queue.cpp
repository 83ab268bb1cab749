#include "playback/workers/sound_queue.h"

#include "media/audio/netdvr_audio_player.h"
#include "platform/dshow/dshow_audio_renderer.h"
#include "platform/dshow/dshow_unknown.h"

std::int64_t QueuedSoundBytes(CNetDvrAudioPlayer& player) {
    IGraphBuilder* const graph = player.Graph();
    if (!graph) return 0;
    ComRef<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.put())) || !filters) return 0;
    for (;;) {
        ComRef<IBaseFilter> filter;
        if (filters->Next(1, filter.put(), nullptr) != S_OK) return 0;
        if (CAudioRenderer* renderer = CAudioRenderer::FromFilter(filter.get()))
            return renderer->QueuedBytes();
    }
}
