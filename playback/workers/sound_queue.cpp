/*
 * Looks up the audio renderer in the player's filter graph anew on each call and keeps no pointer
 * to it between calls; with no renderer there, the counts are 0 and the other calls do nothing.
 */
#include "playback/workers/sound_queue.h"

#include "media/audio/netdvr_audio_player.h"
#include "platform/dshow/dshow_audio_renderer.h"
#include "platform/dshow/dshow_unknown.h"

namespace {

// The renderer of the player's graph (no reference added); null without one.
CAudioRenderer* RendererOf(CNetDvrAudioPlayer& player) {
    IGraphBuilder* const graph = player.Graph();
    if (!graph) return nullptr;
    ComRef<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.put())) || !filters) return nullptr;
    for (;;) {
        ComRef<IBaseFilter> filter;
        // S_OK means the one filter asked for was delivered; the list's end or an error stops the
        // search.
        if (filters->Next(1, filter.put(), nullptr) != S_OK) return nullptr;
        // `filter` drops its reference on return, so the graph must keep the renderer alive while
        // the caller uses it.
        if (CAudioRenderer* renderer = CAudioRenderer::FromFilter(filter.get())) return renderer;
    }
}

}  // namespace

std::int64_t QueuedSoundBytes(CNetDvrAudioPlayer& player) {
    CAudioRenderer* const renderer = RendererOf(player);
    return renderer ? renderer->QueuedBytes() : 0;
}

std::int64_t UnheardSoundBytes(CNetDvrAudioPlayer& player) {
    CAudioRenderer* const renderer = RendererOf(player);
    return renderer ? renderer->UnheardBytes() : 0;
}

void ClearQueuedSound(CNetDvrAudioPlayer& player) {
    if (CAudioRenderer* const renderer = RendererOf(player)) renderer->ClearQueued();
}

void ReleaseSoundDevice(CNetDvrAudioPlayer& player) {
    if (CAudioRenderer* const renderer = RendererOf(player)) renderer->ReleaseDevice();
}
