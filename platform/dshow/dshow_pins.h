// Pins: connection and media-type negotiation, and the sample transport between an output pin
// and an input pin (the output pin's allocator decision, delivery, the input pin's receive).
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/dshow/dshow_filter.h"
#include "platform/dshow/dshow_media_type.h"

constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208u);

// A pin lives inside its filter and counts its references on the filter.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
  public:
    CBasePin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name, PIN_DIRECTION direction);
    ~CBasePin() override;

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // Offers this pin's media types in turn to the receiving pin.
    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mediaType) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    HRESULT SetSink(IQualityControl*) override { return S_OK; }

    // The media type at a position: S_OK, VFW_S_NO_MORE_ITEMS past the last, or a failure.
    virtual HRESULT GetMediaType(int position, CMediaType* mediaType);
    // S_OK when the media type is acceptable.
    virtual HRESULT CheckMediaType(const CMediaType* mediaType) = 0;
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    bool IsConnected() const { return connected_ != nullptr; }
    IPin* GetConnected() const { return connected_; }
    const CMediaType& CurrentMediaType() const { return mediaType_; }
    CBaseFilter* Filter() const { return filter_; }

  protected:
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }

    CBaseFilter* const filter_;
    CCritSec* const lock_;

  private:
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType& mediaType);
    void DropConnection();

    const std::wstring name_;
    const PIN_DIRECTION direction_;
    std::atomic<IPin*> connected_{nullptr};
    CMediaType mediaType_;
};

class CBaseOutputPin : public CBasePin {
  public:
    CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name);
    ~CBaseOutputPin() override;

    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    // Sets the allocator's buffer count and size for the connection.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // A free buffer of the allocator; waits while all are lent out.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags);
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    HRESULT Active() override;
    HRESULT Inactive() override;

    IMemInputPin* InputPin() const { return inputPin_; }

  protected:
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // Held while a sample is handed on and while the transport is torn down.
    std::mutex& StreamingLock() { return streaming_; }

  private:
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    HRESULT TryAllocator(IMemInputPin* pin, IMemAllocator* allocator);

    std::mutex streaming_;
    IMemAllocator* allocator_ = nullptr;
    IMemInputPin* inputPin_ = nullptr;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
  public:
    CBaseInputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name);
    ~CBaseInputPin() override;

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // Refuses samples while the filter is stopped.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveCanBlock() override { return S_FALSE; }

    HRESULT Inactive() override;

  protected:
    HRESULT BreakConnect() override;

  private:
    std::mutex allocatorMutex_;
    IMemAllocator* allocator_ = nullptr;
};
