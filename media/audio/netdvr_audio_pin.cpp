/*
 * Implements the output end of a live audio source: it offers one mono PCM type, negotiates sample
 * buffers and passes samples to the connected input through an output queue. Active makes the
 * queue and Inactive deletes it; Deliver and the stream events reach it under the streaming lock
 * and do nothing when it is gone. State changes take the filter's lock first and the streaming
 * lock second, while delivery takes the streaming lock alone.
 */
#include <cstring>
#include <new>

#include "media/audio/netdvr_audio_source.h"

namespace {

constexpr DWORD kPinCategorySize = sizeof(GUID);

// The set is tested before the id, so a foreign set gives E_PROP_SET_UNSUPPORTED whatever the id
// is.
HRESULT CheckPinProperty(REFGUID set, DWORD id) {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    return S_OK;
}

}  // namespace

CNetDvrAudioPin::CNetDvrAudioPin(HRESULT* result, CNetDvrAudioSource* filter, CCritSec* lock)
    : CBaseOutputPin(filter, lock, L"Audio Output") {
    if (result) *result = S_OK;
}

// Covers a pin destroyed without a preceding Inactive; after one, the pointer is null and the
// delete does nothing.
CNetDvrAudioPin::~CNetDvrAudioPin() {
    delete outputQueue_;
}

HRESULT CNetDvrAudioPin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), out);
    // IAMPushSource derives from IAMLatency, so one cast serves both interfaces.
    if (iid == IID_IAMPushSource || iid == IID_IAMLatency)
        return GetInterface(static_cast<IAMPushSource*>(this), out);
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, out);
}

// Only stores the values: GetMediaType reads them at the next negotiation, and an existing
// connection keeps its format.
void CNetDvrAudioPin::SetFormat(WORD bits, DWORD rate) {
    bitsPerSample_ = bits;
    sampleRate_ = rate;
}

HRESULT CNetDvrAudioPin::GetMediaType(int position, CMediaType* mediaType) {
    if (!filter_ || !mediaType) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    // The format block belongs to mediaType and is filled in place. With 16 bits at 8000 Hz,
    // nBlockAlign becomes 2 and nAvgBytesPerSec 16000.
    auto* format =
        reinterpret_cast<WAVEFORMATEX*>(mediaType->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!format) return E_OUTOFMEMORY;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = 1;
    format->nSamplesPerSec = sampleRate_;
    format->nBlockAlign = static_cast<WORD>(bitsPerSample_ >> 3);
    format->nAvgBytesPerSec = sampleRate_ * format->nBlockAlign;
    format->wBitsPerSample = bitsPerSample_;
    format->cbSize = 0;
    // FALSE leaves the format block as it stands; only the other fields of the type are derived
    // from it.
    return CreateAudioMediaType(format, mediaType, FALSE);
}

// Looks at the major type alone. S_FALSE is a success code, so a caller must compare with S_OK;
// SUCCEEDED would accept every type.
HRESULT CNetDvrAudioPin::CheckMediaType(const CMediaType* mediaType) {
    return mediaType && mediaType->majortype == MEDIATYPE_Audio ? S_OK : S_FALSE;
}

HRESULT CNetDvrAudioPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request) return E_POINTER;
    request->cBuffers = kNetDvrAudioBufferCount;
    request->cbBuffer = kNetDvrAudioBufferSize;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant less than was asked: a smaller buffer is refused here, while fewer
    // buffers than requested are accepted.
    return actual.cbBuffer < kNetDvrAudioBufferSize ? E_FAIL : S_OK;
}

// An unconnected pin succeeds without a queue, and an existing queue is kept. If the base call
// fails, the new queue stays until Inactive, which the filter's Pause reaches through Stop.
HRESULT CNetDvrAudioPin::Active() {
    CAutoLock lock(*lock_);
    if (!IsConnected()) return S_OK;
    if (!outputQueue_) {
        HRESULT hr = S_OK;
        auto* queue =
            new (std::nothrow) COutputQueue(GetConnected(), &hr, TRUE, FALSE, 1, FALSE, 10, 0);
        if (!queue) return E_OUTOFMEMORY;
        if (FAILED(hr)) {
            delete queue;
            return hr;
        }
        // Deliver reads the pointer from the pushing thread, so it is published under the lock
        // that Deliver holds.
        std::lock_guard<std::mutex> streaming(StreamingLock());
        outputQueue_ = queue;
    }
    return CBaseOutputPin::Active();
}

HRESULT CNetDvrAudioPin::Inactive() {
    CAutoLock lock(*lock_);
    {
        // A delivery in progress finishes before its queue goes.
        std::lock_guard<std::mutex> streaming(StreamingLock());
        delete outputQueue_;
        outputQueue_ = nullptr;
    }
    // The base call decommits the allocator, which ends a push still waiting for a free buffer;
    // that wait happens before Deliver, so it does not hold the streaming lock taken above.
    return CBaseOutputPin::Inactive();
}

HRESULT CNetDvrAudioPin::Deliver(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    std::lock_guard<std::mutex> streaming(StreamingLock());
    if (!outputQueue_) return S_OK;
    // The queue consumes one reference, and DeliverPcm releases its own afterwards; without this
    // one the sample would be released once too often.
    sample->AddRef();
    return outputQueue_->Receive(sample);
}

// Going through the queue keeps the end of stream behind samples still waiting there.
HRESULT CNetDvrAudioPin::DeliverEndOfStream() {
    std::lock_guard<std::mutex> streaming(StreamingLock());
    if (outputQueue_) outputQueue_->EOS();
    return S_OK;
}

HRESULT CNetDvrAudioPin::DeliverBeginFlush() {
    std::lock_guard<std::mutex> streaming(StreamingLock());
    if (outputQueue_) outputQueue_->BeginFlush();
    return S_OK;
}

HRESULT CNetDvrAudioPin::DeliverEndFlush() {
    std::lock_guard<std::mutex> streaming(StreamingLock());
    if (outputQueue_) outputQueue_->EndFlush();
    return S_OK;
}

HRESULT CNetDvrAudioPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    std::lock_guard<std::mutex> streaming(StreamingLock());
    if (outputQueue_) outputQueue_->NewSegment(start, stop, rate);
    return S_OK;
}

HRESULT CNetDvrAudioPin::Notify(IBaseFilter*, Quality) {
    return S_OK;
}

HRESULT CNetDvrAudioPin::GetLatency(REFERENCE_TIME*) {
    return E_NOTIMPL;
}

HRESULT CNetDvrAudioPin::GetPushSourceFlags(ULONG* flags) {
    if (!flags) return E_POINTER;
    *flags = AM_PUSHSOURCECAPS_PRIVATE_CLOCK;
    return S_OK;
}

HRESULT CNetDvrAudioPin::SetPushSourceFlags(ULONG) {
    return E_NOTIMPL;
}
HRESULT CNetDvrAudioPin::SetStreamOffset(REFERENCE_TIME) {
    return E_NOTIMPL;
}
HRESULT CNetDvrAudioPin::GetStreamOffset(REFERENCE_TIME*) {
    return E_NOTIMPL;
}
HRESULT CNetDvrAudioPin::GetMaxStreamOffset(REFERENCE_TIME*) {
    return E_NOTIMPL;
}
HRESULT CNetDvrAudioPin::SetMaxStreamOffset(REFERENCE_TIME) {
    return E_NOTIMPL;
}

HRESULT CNetDvrAudioPin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) {
    return E_NOTIMPL;
}

HRESULT CNetDvrAudioPin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength,
                             DWORD* returned) {
    const HRESULT hr = CheckPinProperty(set, id);
    if (FAILED(hr)) return hr;
    if (!data && !returned) return E_POINTER;
    // The size is reported before the buffer is checked, so a call with null data learns that 16
    // bytes are needed, and a call with too short a buffer still gets the size along with
    // E_UNEXPECTED.
    if (returned) *returned = kPinCategorySize;
    if (!data) return S_OK;
    if (dataLength < kPinCategorySize) return E_UNEXPECTED;
    std::memcpy(data, &PIN_CATEGORY_CAPTURE, kPinCategorySize);
    return S_OK;
}

HRESULT CNetDvrAudioPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    const HRESULT hr = CheckPinProperty(set, id);
    if (FAILED(hr)) return hr;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}
