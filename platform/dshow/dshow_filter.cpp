/*
 * Moves a filter between stopped, paused and running and keeps its connected pins in step. Derived
 * filters supply the pins through GetPinCount and GetPin, and the state changes here hold the lock
 * given to the constructor. Pins are activated on leaving the stopped state and deactivated on
 * returning to it, so going between paused and running leaves them alone.
 */
#include "platform/dshow/dshow_filter.h"

#include <vector>

#include "platform/dshow/dshow_enum.h"
#include "platform/dshow/dshow_pins.h"

namespace {

using CEnumPins = CInterfaceEnum<IEnumPins, IPin, IID_IEnumPins>;

}  // namespace

CBaseFilter::CBaseFilter(CCritSec* lock, const CLSID& clsid) : lock_(lock), clsid_(clsid) {}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter ||
        iid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT CBaseFilter::Stop() {
    CAutoLock lock(*lock_);
    HRESULT result = S_OK;
    if (state_ != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                // A failing pin does not keep the rest from being deactivated. The caller gets the
                // first failure, and the filter counts as stopped all the same.
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    state_ = State_Stopped;
    return result;
}

HRESULT CBaseFilter::Pause() {
    CAutoLock lock(*lock_);
    if (state_ == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (FAILED(hr)) return hr;
            }
        }
    }
    state_ = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(*lock_);
    start_ = start;
    if (state_ == State_Stopped) {
        // Pause is virtual, so a derived filter's own version runs here. The base version takes
        // lock_ again on this thread, which requires a recursive lock.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    state_ = State_Running;
    return S_OK;
}

// The time-out is ignored: the current state is read without the lock and returned at once.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    std::vector<IPin*> list;
    {
        CAutoLock lock(*lock_);
        for (int i = 0; i < GetPinCount(); ++i)
            if (CBasePin* pin = GetPin(i)) list.push_back(pin);
    }
    auto* enumerator = new (std::nothrow) CEnumPins(std::move(list));
    if (!enumerator) return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumPins*>(enumerator), reinterpret_cast<void**>(pins));
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const wchar_t* name) {
    CAutoLock lock(*lock_);
    graph_ = graph;
    name_ = name ? name : L"";
    return S_OK;
}
