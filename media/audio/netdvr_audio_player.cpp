/*
 * Plays pushed PCM through a DirectShow graph that holds the push source and whatever Render adds
 * behind it. Create builds the graph and its source, SetFormat must come before Run because a
 * connected source refuses it, and Run connects and starts the graph. PushPcm then feeds blocks to
 * the source, and Stop disconnects the filters so that a new format and another Run are possible.
 * The recursive mutex guards the interface pointers and lets Create call ReleaseAll and
 * AddSourceFilter while holding it.
 */
#include "media/audio/netdvr_audio_player.h"

#include <new>

#include "media/audio/netdvr_audio_source.h"
#include "platform/dshow/dshow_filter_graph.h"

namespace {

constexpr const wchar_t* kSourceFilterName = L"ZRNetDvrSource";

// Level 100 gives 0 (full volume), 50 gives -5000 (-50 dB), and 0 gives -10000, the same value as
// kNetDvrMuteVolume.
long LevelToVolume(BYTE level) {
    return (static_cast<long>(level) - 100) * 100;
}

// Calls visit(pin, peer) for each pin of the direction until it returns true; peer is the
// connected pin or null.
template <typename Visit>
HRESULT VisitPins(IBaseFilter* filter, PIN_DIRECTION direction, Visit visit) {
    ComRef<IEnumPins> pins;
    const HRESULT hr = filter->EnumPins(pins.put());
    if (FAILED(hr)) return hr;
    for (;;) {
        ComRef<IPin> pin;
        if (pins->Next(1, pin.put(), nullptr) != S_OK) return S_FALSE;
        PIN_DIRECTION found;
        // The failure test comes first, so found is not read when QueryDirection did not set it.
        if (FAILED(pin->QueryDirection(&found)) || found != direction) continue;
        ComRef<IPin> peer;
        if (FAILED(pin->ConnectedTo(peer.put()))) peer.Reset();
        if (visit(pin.get(), peer.get())) return S_OK;
    }
}

// Disconnects both ends of every connected output pin of a filter.
void DisconnectOutputs(IGraphBuilder* graph, IBaseFilter* filter) {
    // The graph's Disconnect breaks one end only, hence the two calls. Returning false keeps the
    // walk going over the remaining pins.
    VisitPins(filter, PINDIR_OUTPUT, [graph](IPin* pin, IPin* peer) {
        if (peer) {
            graph->Disconnect(peer);
            graph->Disconnect(pin);
        }
        return false;
    });
}

}  // namespace

CNetDvrAudioPlayer::CNetDvrAudioPlayer() = default;

CNetDvrAudioPlayer::~CNetDvrAudioPlayer() {
    ReleaseAll();
}

void CNetDvrAudioPlayer::Create() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ReleaseAll();
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph_)))) {
        graph_ = nullptr;
        return;
    }
    // A graph without volume control is still usable: SetMute and SetVolume then return S_OK
    // without reaching the graph.
    if (FAILED(graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&basicAudio_))))
        basicAudio_ = nullptr;
    AddSourceFilter();
}

void CNetDvrAudioPlayer::ReleaseAll() {
    IBasicAudio* basicAudio;
    CNetDvrAudioSource* source;
    IGraphBuilder* graph;
    {
        // Taking the pointers out under the lock means a later PushPcm finds null and returns,
        // while one already under way holds its own reference to the source.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        basicAudio = basicAudio_;
        source = source_;
        graph = graph_;
        basicAudio_ = nullptr;
        source_ = nullptr;
        graph_ = nullptr;
    }
    // The last graph reference stops it, which ends any push waiting for a buffer.
    if (basicAudio) basicAudio->Release();
    if (source) source->Release();
    if (graph) graph->Release();
}

void CNetDvrAudioPlayer::AddSourceFilter() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (source_) {
        source_->Release();
        source_ = nullptr;
    }
    HRESULT hr = S_OK;
    // A source whose pin could not be made is kept all the same; it reports no pins, so Run ends
    // with E_FAIL from FindPin.
    source_ = new (std::nothrow) CNetDvrAudioSource(&hr);
    if (!source_) return;
    // This is the player's own reference. The one from QueryInterface below is given back once the
    // graph has had the chance to take its own.
    source_->AddRef();
    IBaseFilter* filter = nullptr;
    if (SUCCEEDED(source_->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
        if (graph_) graph_->AddFilter(filter, kSourceFilterName);
        filter->Release();
    }
}

HRESULT CNetDvrAudioPlayer::FindPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
    if (!filter || !pin) return E_POINTER;
    *pin = nullptr;
    const HRESULT hr = VisitPins(filter, direction, [pin](IPin* candidate, IPin* peer) {
        if (peer) return false;
        *pin = candidate;
        candidate->AddRef();
        return true;
    });
    // VisitPins gives S_FALSE when no free pin was found, which is not a failure, so the null pin
    // decides the result.
    if (FAILED(hr)) return hr;
    return *pin ? S_OK : E_FAIL;
}

HRESULT CNetDvrAudioPlayer::Run() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ComRef<IPin> pin;
    HRESULT hr = FindPin(source_, PINDIR_OUTPUT, pin.put());
    if (FAILED(hr)) return hr;
    hr = graph_->Render(pin.get());
    // Render also has success codes for partly rendered streams; these are returned as they are
    // and the graph is not started.
    if (hr != S_OK) return hr;
    ComRef<IMediaControl> control;
    hr = graph_->QueryInterface(IID_IMediaControl, control.put_void());
    if (FAILED(hr)) return hr;
    return control->Run();
}

HRESULT CNetDvrAudioPlayer::Stop() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!graph_) return S_FALSE;
    ComRef<IMediaControl> control;
    HRESULT hr = graph_->QueryInterface(IID_IMediaControl, control.put_void());
    if (FAILED(hr)) return hr;
    hr = control->Stop();
    if (FAILED(hr)) return hr;
    // Leaving the outputs connected would make the next Run fail in FindPin and SetFormat return
    // S_FALSE. The filters themselves stay in the graph.
    ComRef<IEnumFilters> filters;
    if (SUCCEEDED(graph_->EnumFilters(filters.put()))) {
        for (;;) {
            ComRef<IBaseFilter> filter;
            if (filters->Next(1, filter.put(), nullptr) != S_OK) break;
            DisconnectOutputs(graph_, filter.get());
        }
    }
    return S_OK;
}

HRESULT CNetDvrAudioPlayer::SetFormat(WORD bitsPerSample, DWORD sampleRate) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!source_) return S_FALSE;
    return source_->SetAudioFormat(bitsPerSample, sampleRate);
}

void CNetDvrAudioPlayer::PushPcm(const BYTE* pcm, LONG length) {
    CNetDvrAudioSource* source;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        source = source_;
        if (!source) return;
        // Keeps the source alive through the delivery even if ReleaseAll drops the player's
        // reference meanwhile. The delivery result is discarded, so a block pushed while stopped
        // is simply lost.
        source->AddRef();
    }
    // Outside the lock: the delivery may wait for a buffer, and a stop must be able to end it.
    source->DeliverPcm(pcm, length);
    source->Release();
}

HRESULT CNetDvrAudioPlayer::SetMute(BOOL on) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Reduces any nonzero BOOL to 1, so that the comparison with muted_ holds. The flag changes
    // only after put_Volume succeeds, so a failed call can be repeated.
    const BOOL wanted = on ? 1 : 0;
    if (!basicAudio_ || wanted == muted_) return S_OK;
    if (wanted) {
        const HRESULT hr = basicAudio_->put_Volume(kNetDvrMuteVolume);
        if (SUCCEEDED(hr)) muted_ = 1;
        return hr;
    }
    const HRESULT hr = basicAudio_->put_Volume(LevelToVolume(volume_));
    if (SUCCEEDED(hr)) muted_ = 0;
    return hr;
}

HRESULT CNetDvrAudioPlayer::SetVolume(BYTE level) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (level > kNetDvrMaxVolumeLevel) return S_FALSE;
    // Stored even without a volume control, since unmuting restores the volume from this value.
    volume_ = level;
    if (!basicAudio_) return S_OK;
    return basicAudio_->put_Volume(LevelToVolume(level));
}
