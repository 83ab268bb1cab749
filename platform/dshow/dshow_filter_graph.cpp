/*
 * Owns a list of filters and drives them as one. Render appends an audio renderer when no free one
 * is in the list, and the state changes walk that list backwards, so what was added last changes
 * first. The list, the common state and the volume are guarded by one recursive mutex, because
 * public methods call each other while holding it. Each entry holds a reference to its filter,
 * while the filter is only told which graph it is in.
 */
#include "platform/dshow/dshow_filter_graph.h"

#include <algorithm>
#include <new>

#include "platform/dshow/dshow_audio_renderer.h"
#include "platform/dshow/dshow_enum.h"

namespace {

using CEnumFilters = CInterfaceEnum<IEnumFilters, IBaseFilter, IID_IEnumFilters>;

constexpr const wchar_t* kRendererName = L"Default Audio Renderer";

// Disconnects every connected pin of a filter.
void DisconnectPins(IBaseFilter* filter) {
    ComRef<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put()))) return;
    IPin* pin = nullptr;
    // A null count is allowed because one pin is asked for at a time. S_FALSE, the end of the
    // list, also ends the loop.
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        pin->Disconnect();
        pin->Release();
    }
}

}  // namespace

CFilterGraph::CFilterGraph() = default;

CFilterGraph::~CFilterGraph() {
    StopAll();
    // All pins are disconnected in a pass of their own, while every filter is still held, so no
    // filter is let go with connections left to undo in another.
    for (const Entry& entry : filters_) DisconnectPins(entry.filter);
    for (const Entry& entry : filters_) {
        entry.filter->JoinFilterGraph(nullptr, nullptr);
        entry.filter->Release();
    }
}

HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID iid, void** out) {
    // The class inherits IUnknown through three interfaces. Answering with the IGraphBuilder one
    // each time gives the object a single identity, which COM callers compare.
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph)
        return GetInterface(static_cast<IGraphBuilder*>(this), out);
    if (iid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), out);
    if (iid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, const wchar_t* name) {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    filter->AddRef();
    filters_.push_back({filter, name ? name : L""});
    filter->JoinFilterGraph(this, name);
    return S_OK;
}

void CFilterGraph::RemoveFilter(IBaseFilter* filter) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto found = std::find_if(filters_.begin(), filters_.end(),
                              [filter](const Entry& e) { return e.filter == filter; });
    if (found == filters_.end()) return;
    filters_.erase(found);
    filter->JoinFilterGraph(nullptr, nullptr);
    // Comes last because it may destroy the filter; Render keeps a reference of its own across
    // this call.
    filter->Release();
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** filters) {
    if (!filters) return E_POINTER;
    std::vector<IBaseFilter*> list;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (const Entry& entry : filters_) list.push_back(entry.filter);
    }
    auto* enumerator = new (std::nothrow) CEnumFilters(std::move(list));
    if (!enumerator) return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumFilters*>(enumerator), reinterpret_cast<void**>(filters));
}

HRESULT CFilterGraph::Disconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    return pin->Disconnect();
}

HRESULT CFilterGraph::ConnectToRenderer(IPin* output, IBaseFilter* renderer) {
    // The filter must be one that FromFilter recognises, since the result is used unchecked;
    // Render passes no other kind.
    CBasePin* input = CAudioRenderer::FromFilter(renderer)->GetPin(0);
    return output->Connect(input, nullptr);
}

HRESULT CFilterGraph::Render(IPin* output) {
    if (!output) return E_POINTER;
    PIN_DIRECTION direction;
    HRESULT hr = output->QueryDirection(&direction);
    if (FAILED(hr)) return hr;
    if (direction != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    ComRef<IPin> peer;
    if (SUCCEEDED(output->ConnectedTo(peer.put()))) return VFW_E_ALREADY_CONNECTED;

    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const Entry& entry : filters_) {
        CAudioRenderer* renderer = CAudioRenderer::FromFilter(entry.filter);
        // The first free renderer decides the outcome: if it refuses the connection, that failure
        // is returned and no new renderer is tried.
        if (renderer && !renderer->GetPin(0)->IsConnected())
            return ConnectToRenderer(output, entry.filter);
    }
    auto* renderer = new (std::nothrow) CAudioRenderer();
    if (!renderer) return E_OUTOFMEMORY;
    // This reference keeps the renderer alive through the steps below. After a failed connection
    // RemoveFilter drops the graph's reference, and the Release at the end drops this one.
    renderer->AddRef();
    // A volume set before this renderer existed has to reach it here, as put_Volume walks only the
    // filters already in the list.
    renderer->put_Volume(volume_);
    hr = AddFilter(renderer, kRendererName);
    if (SUCCEEDED(hr)) {
        hr = ConnectToRenderer(output, renderer);
        if (FAILED(hr)) RemoveFilter(renderer);
    }
    renderer->Release();
    return hr;
}

// With a source added first and a renderer second, the renderer is changed first. A failure stops
// the whole graph, including filters not yet reached, and returns the failure of the change, not
// the result of stopping.
template <typename Change>
HRESULT CFilterGraph::ChangeAll(Change change, FILTER_STATE reached) {
    // Downstream first, so a renderer is ready when its source starts.
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        const HRESULT hr = change(it->filter);
        if (FAILED(hr)) {
            StopAll();
            return hr;
        }
    }
    state_ = reached;
    return S_OK;
}

HRESULT CFilterGraph::Run() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_ == State_Stopped) {
        // Takes every filter to paused before the first one runs. On failure ChangeAll has already
        // stopped them all.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    return ChangeAll([](IBaseFilter* f) { return f->Run(0); }, State_Running);
}

HRESULT CFilterGraph::Pause() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return ChangeAll([](IBaseFilter* f) { return f->Pause(); }, State_Paused);
}

HRESULT CFilterGraph::Stop() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return StopAll();
}

// Callers hold mutex_, except the destructor. Every filter is asked to stop even after a failure;
// the first failure is returned and the graph counts as stopped regardless.
HRESULT CFilterGraph::StopAll() {
    HRESULT result = S_OK;
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        const HRESULT hr = it->filter->Stop();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    state_ = State_Stopped;
    return result;
}

HRESULT CFilterGraph::GetState(LONG, OAFilterState* state) {
    if (!state) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *state = state_;
    return S_OK;
}

HRESULT CFilterGraph::put_Volume(long volume) {
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Kept even if a renderer refuses it below, so get_Volume reports the last value within range.
    // Filters without IBasicAudio are skipped.
    volume_ = volume;
    HRESULT result = S_OK;
    for (const Entry& entry : filters_) {
        ComRef<IBasicAudio> audio;
        if (FAILED(entry.filter->QueryInterface(IID_IBasicAudio, audio.put_void()))) continue;
        const HRESULT hr = audio->put_Volume(volume);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

HRESULT CFilterGraph::get_Volume(long* volume) {
    if (!volume) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *volume = volume_;
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return E_INVALIDARG;  // nothing here is aggregated
    if (clsid != CLSID_FilterGraph) return REGDB_E_CLASSNOTREG;
    auto* graph = new (std::nothrow) CFilterGraph();
    if (!graph) return E_OUTOFMEMORY;
    // Holds the graph during the query. If the interface is not supported, the Release below
    // destroys the graph; otherwise the caller's reference keeps it.
    graph->AddRef();
    const HRESULT hr = graph->NonDelegatingQueryInterface(iid, out);
    graph->Release();
    return hr;
}
