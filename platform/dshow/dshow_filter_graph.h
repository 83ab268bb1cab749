// The filter graph: holds filters, renders an output pin to the default audio renderer,
// changes the state of all its filters together and sets the volume of its renderers.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/dshow_unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 2;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

class CFilterGraph : public CUnknown,
                     public IGraphBuilder,
                     public IMediaControl,
                     public IBasicAudio {
  public:
    CFilterGraph();
    // Stops and disconnects every filter before letting it go.
    ~CFilterGraph() override;

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT Disconnect(IPin* pin) override;
    // Connects the pin to an unconnected default audio renderer of the graph, or to a new
    // one; a media type the renderer cannot play fails the render.
    HRESULT Render(IPin* output) override;

    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG milliseconds, OAFilterState* state) override;

    // Applies to every renderer, including those the graph adds later.
    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override;

  private:
    struct Entry {
        IBaseFilter* filter;
        std::wstring name;
    };

    HRESULT ConnectToRenderer(IPin* output, IBaseFilter* renderer);
    void RemoveFilter(IBaseFilter* filter);
    HRESULT StopAll();
    // Changes every filter's state, stopping all of them when one fails.
    template <typename Change>
    HRESULT ChangeAll(Change change, FILTER_STATE reached);

    std::recursive_mutex mutex_;
    std::vector<Entry> filters_;
    FILTER_STATE state_ = State_Stopped;
    long volume_ = 0;
};

// Makes the objects the layer offers by class (the filter graph).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// Threads need no start-up for the layer's objects.
inline HRESULT CoInitialize(void*) {
    return S_OK;
}
inline void CoUninitialize() {}
