// The player's push source of PCM sound: a filter with one output pin that hands each pushed
// block to the connected renderer as one untimed sample.
#pragma once

#include "platform/dshow/dshow_output_queue.h"
#include "platform/dshow/dshow_persist.h"
#include "platform/dshow/dshow_pins.h"

// {3114CFB1-8D94-437E-8EBF-7D2026C45A63}
inline constexpr CLSID CLSID_NetDvrAudioSource{
    0x3114CFB1, 0x8D94, 0x437E, {0x8E, 0xBF, 0x7D, 0x20, 0x26, 0xC4, 0x5A, 0x63}};

constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT E_PROP_SET_UNSUPPORTED = static_cast<HRESULT>(0x80070492u);

// One sample buffer holds one pushed block; longer blocks are cut.
constexpr LONG kNetDvrAudioBufferCount = 30;
constexpr LONG kNetDvrAudioBufferSize = 16384;

class CNetDvrAudioSource;

class CNetDvrAudioPin : public CBaseOutputPin, public IAMPushSource, public IKsPropertySet {
  public:
    CNetDvrAudioPin(HRESULT* result, CNetDvrAudioSource* filter, CCritSec* lock);
    ~CNetDvrAudioPin() override;

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Mono PCM in the pin's bits and rate.
    HRESULT GetMediaType(int position, CMediaType* mediaType) override;
    HRESULT CheckMediaType(const CMediaType* mediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Notify(IBaseFilter* self, Quality quality) override;

    HRESULT GetLatency(REFERENCE_TIME* latency) override;
    HRESULT GetPushSourceFlags(ULONG* flags) override;
    HRESULT SetPushSourceFlags(ULONG flags) override;
    HRESULT SetStreamOffset(REFERENCE_TIME offset) override;
    HRESULT GetStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT GetMaxStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT SetMaxStreamOffset(REFERENCE_TIME offset) override;

    HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data,
                DWORD dataLength) override;
    HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data,
                DWORD dataLength, DWORD* returned) override;
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    WORD BitsPerSample() const { return bitsPerSample_; }
    DWORD SampleRate() const { return sampleRate_; }
    void SetFormat(WORD bits, DWORD rate);
    bool HasOutputQueue() const { return outputQueue_ != nullptr; }

  private:
    COutputQueue* outputQueue_ = nullptr;
    WORD bitsPerSample_ = 16;
    DWORD sampleRate_ = 8000;
};

class CNetDvrAudioSource : public CBaseFilter, public CPersistStream, public IAMFilterMiscFlags {
  public:
    explicit CNetDvrAudioSource(HRESULT* result);
    ~CNetDvrAudioSource() override;

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    // From stopped it needs a connected pin, which it activates.
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    // VFW_S_CANT_CUE while paused.
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    // 1 when there is no pin or it is connected; a new format takes effect at the next connection.
    HRESULT SetAudioFormat(WORD bits, DWORD rate);
    // One sample of at most one buffer's size; E_FAIL unless the pin is connected and the filter
    // paused or running. Waits while all buffers are in flight.
    HRESULT DeliverPcm(const BYTE* pcm, LONG length);

    CNetDvrAudioPin* Pin() const { return pin_; }

  protected:
    int SizeMax() override { return 24; }

  private:
    CCritSec stateLock_;
    CNetDvrAudioPin* pin_ = nullptr;
    LONG pinMade_ = 0;
};
