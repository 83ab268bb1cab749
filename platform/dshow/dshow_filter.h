// The base of every filter: a state (stopped, paused, running) changed under the filter's lock,
// its pins, and its place in a graph.
#pragma once

#include <atomic>
#include <string>

#include "platform/dshow/dshow_unknown.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
  public:
    CBaseFilter(CCritSec* lock, const CLSID& clsid);

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT GetClassID(CLSID* clsid) override;
    // Stop deactivates the connected pins; Pause from stopped activates them; Run pauses first.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const wchar_t* name) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    FILTER_STATE State() const { return state_; }
    bool IsStopped() const { return state_ == State_Stopped; }
    IFilterGraph* Graph() const { return graph_; }

  protected:
    CCritSec* const lock_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    REFERENCE_TIME start_ = 0;

  private:
    const CLSID clsid_;
    IFilterGraph* graph_ = nullptr;  // not counted: the graph holds its filters
    std::wstring name_;
};
