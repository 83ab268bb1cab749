/*
 * Feeds pushed PCM blocks into a filter graph through a single output pin. Pause activates the
 * pin, Stop deactivates it, and DeliverPcm copies each block into an allocator buffer and hands it
 * to the pin. Filter and pin share stateLock_, which must be re-entrant because Pause holds it
 * while calling Active and Stop.
 */
#include "media/audio/netdvr_audio_source.h"

#include <algorithm>
#include <cstring>
#include <new>

CNetDvrAudioSource::CNetDvrAudioSource(HRESULT* result)
    : CBaseFilter(&stateLock_, CLSID_NetDvrAudioSource) {
    HRESULT hr = S_OK;
    pin_ = new (std::nothrow) CNetDvrAudioPin(&hr, this, &stateLock_);
    if (!pin_) hr = E_OUTOFMEMORY;
    // pinMade_ is what GetPinCount and GetPin go by, so a pin whose construction failed stays
    // hidden but is still deleted with the filter.
    pinMade_ = pin_ && SUCCEEDED(hr) ? 1 : 0;
    if (result) *result = hr;
}

CNetDvrAudioSource::~CNetDvrAudioSource() {
    delete pin_;
}

HRESULT CNetDvrAudioSource::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), out);
    if (iid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), out);
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT CNetDvrAudioSource::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_NetDvrAudioSource;
    return S_OK;
}

HRESULT CNetDvrAudioSource::Stop() {
    CAutoLock lock(stateLock_);
    if (pin_) pin_->Inactive();
    state_ = State_Stopped;
    return S_OK;
}

HRESULT CNetDvrAudioSource::Pause() {
    CAutoLock lock(stateLock_);
    HRESULT hr = S_OK;
    // A running filter only changes state here; its pin is already active and keeps its queue.
    if (state_ != State_Stopped) {
        state_ = State_Paused;
    } else if (!pin_ || !pin_->IsConnected()) {
        hr = E_FAIL;
    } else {
        hr = pin_->Active();
        if (SUCCEEDED(hr)) state_ = State_Paused;
    }
    if (hr != S_OK) Stop();
    return hr;
}

HRESULT CNetDvrAudioSource::Run(REFERENCE_TIME start) {
    CAutoLock lock(stateLock_);
    return CBaseFilter::Run(start);
}

HRESULT CNetDvrAudioSource::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    // VFW_S_CANT_CUE tells the graph not to wait for a first sample while paused, as a push source
    // may have none to give.
    return *state == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

int CNetDvrAudioSource::GetPinCount() {
    CAutoLock lock(stateLock_);
    return pinMade_ ? 1 : 0;
}

CBasePin* CNetDvrAudioSource::GetPin(int index) {
    CAutoLock lock(stateLock_);
    return index == 0 && pinMade_ ? pin_ : nullptr;
}

HRESULT CNetDvrAudioSource::SetAudioFormat(WORD bits, DWORD rate) {
    if (!pin_ || pin_->IsConnected()) return S_FALSE;
    pin_->SetFormat(bits, rate);
    return S_OK;
}

HRESULT CNetDvrAudioSource::DeliverPcm(const BYTE* pcm, LONG length) {
    if (!pin_ || !pin_->IsConnected() || IsStopped()) return E_FAIL;
    IMediaSample* sample = nullptr;
    // May block until a buffer is free. stateLock_ is not held here, because Stop needs it to
    // deactivate the pin and end the wait.
    HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || !sample) return hr;
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    const LONG size = sample->GetSize();
    // Every path gives the buffer back, so none is lost to the allocator.
    if (FAILED(hr) || !buffer || size <= 0) {
        sample->Release();
        return FAILED(hr) ? hr : S_OK;
    }
    // With a 16384-byte buffer, a 20000-byte block loses its last 3616 bytes. Null pcm or a
    // negative length gives 0, and an empty sample is still delivered.
    const LONG count = pcm ? std::clamp<LONG>(length, 0, size) : 0;
    if (count > 0) std::memcpy(buffer, pcm, static_cast<size_t>(count));
    // Buffers are reused, so the length must be set each time or the one from an earlier block
    // would remain.
    sample->SetActualDataLength(count);
    sample->SetSyncPoint(TRUE);
    sample->SetTime(nullptr, nullptr);
    hr = pin_->Deliver(sample);
    sample->Release();
    return hr;
}
