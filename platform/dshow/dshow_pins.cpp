/*
 * Connects pins and moves samples from an output pin to an input pin. Connect settles a media
 * type, calls the other pin's ReceiveConnection and then its own CompleteConnect, where an output
 * pin agrees on an allocator with the input pin. GetDeliveryBuffer and Deliver depend on that
 * step, and Active must commit the allocator before buffers flow. Connect, ReceiveConnection and
 * Disconnect run under the lock shared with the filter, while each pin guards its allocator
 * pointer with a mutex of its own.
 */
#include "platform/dshow/dshow_pins.h"

#include <new>

#include "platform/dshow/dshow_allocator.h"

CBasePin::CBasePin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name,
                   PIN_DIRECTION direction)
    : filter_(filter), lock_(lock), name_(name ? name : L""), direction_(direction) {}

CBasePin::~CBasePin() {
    // BreakConnect is not called here: the derived part is already destroyed, so its override
    // could not run. Derived destructors release their own pointers instead.
    if (IPin* pin = connected_.exchange(nullptr)) pin->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    // The class has several IUnknown bases, so IUnknown is answered through IPin each time; COM
    // compares objects by that one pointer.
    if (iid == IID_IUnknown || iid == IID_IPin) return GetInterface(static_cast<IPin*>(this), out);
    if (iid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// A reference to a pin keeps the whole filter alive, and releasing it never deletes the pin on its
// own.
ULONG CBasePin::NonDelegatingAddRef() {
    return filter_->AddRef();
}
ULONG CBasePin::NonDelegatingRelease() {
    return filter_->Release();
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) {
    if (!receivePin) return E_POINTER;
    CAutoLock lock(*lock_);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) return hr;
    // A type given by the caller is the only one tried; the pin's own list is then not consulted.
    if (mediaType) {
        CMediaType wanted;
        if (!wanted.Set(*mediaType)) return E_OUTOFMEMORY;
        return AttemptConnection(receivePin, wanted);
    }
    HRESULT last = VFW_E_CANNOT_CONNECT;
    for (int position = 0;; ++position) {
        CMediaType offered;
        hr = GetMediaType(position, &offered);
        // This is a success code, so FAILED would not catch it and the loop would go on with an
        // empty type.
        if (hr == VFW_S_NO_MORE_ITEMS) break;
        if (FAILED(hr)) return hr;
        last = AttemptConnection(receivePin, offered);
        if (SUCCEEDED(last)) return S_OK;
    }
    // Reports why the last offered type failed, or VFW_E_CANNOT_CONNECT if the list was empty.
    return last;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType& mediaType) {
    // Anything but S_OK refuses the type, so S_FALSE counts as a refusal too.
    if (CheckMediaType(&mediaType) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    receivePin->AddRef();
    // Pin and type are stored before the other pin is called, so that CompleteConnect and the
    // overrides it reaches can already read them.
    connected_ = receivePin;
    mediaType_ = mediaType;
    HRESULT hr = receivePin->ReceiveConnection(this, &mediaType);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return S_OK;
        // The other pin has accepted by now and holds a reference to this one, so it must be told
        // to let go; after a refused ReceiveConnection there is nothing to undo there.
        receivePin->Disconnect();
    }
    DropConnection();
    return hr;
}

void CBasePin::DropConnection() {
    // Runs while the connected pin and type are still set. It is also reached when CompleteConnect
    // never ran or failed halfway, so overrides must cope with nothing set up.
    BreakConnect();
    if (IPin* pin = connected_.exchange(nullptr)) pin->Release();
    mediaType_.ResetFormatBuffer();
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) {
    if (!connector || !mediaType) return E_POINTER;
    CAutoLock lock(*lock_);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) return hr;
    CMediaType offered;
    if (!offered.Set(*mediaType)) return E_OUTOFMEMORY;
    if (CheckMediaType(&offered) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    connector->AddRef();
    connected_ = connector;
    mediaType_ = offered;
    hr = CompleteConnect(connector);
    if (FAILED(hr)) DropConnection();
    return hr;
}

HRESULT CBasePin::Disconnect() {
    CAutoLock lock(*lock_);
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    if (!IsConnected()) return S_FALSE;
    // Ends this side only; the other pin keeps its reference until its own Disconnect is called.
    DropConnection();
    return S_OK;
}

// The caller receives a reference it must release; when unconnected, the result is set to null.
HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    CAutoLock lock(*lock_);
    *pin = connected_;
    if (!*pin) return VFW_E_NOT_CONNECTED;
    (*pin)->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    CAutoLock lock(*lock_);
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(mediaType, &mediaType_);
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

// A pin that does not override this can connect only with a type passed to Connect, since the
// search ends on this failure.
HRESULT CBasePin::GetMediaType(int, CMediaType*) {
    return E_UNEXPECTED;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION other;
    const HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr)) return hr;
    return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name)
    : CBasePin(filter, lock, name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (allocator_) allocator_->Release();
    if (inputPin_) inputPin_->Release();
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* receivePin) {
    IMemInputPin* input = nullptr;
    HRESULT hr = receivePin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr)) return hr;
    IMemAllocator* allocator = nullptr;
    hr = DecideAllocator(input, &allocator);
    if (FAILED(hr)) {
        input->Release();
        return hr;
    }
    // Negotiation is finished before the lock is taken, and both pointers appear together. Their
    // references pass to the members, which BreakConnect or the destructor releases.
    std::lock_guard<std::mutex> streaming(streaming_);
    inputPin_ = input;
    allocator_ = allocator;
    return S_OK;
}

HRESULT CBaseOutputPin::TryAllocator(IMemInputPin* pin, IMemAllocator* allocator) {
    ALLOCATOR_PROPERTIES request{};
    // The result is ignored because answering is optional: CBaseInputPin returns E_NOTIMPL, the
    // request stays all zero, and DecideBufferSize then sees an alignment of 1.
    pin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) request.cbAlign = 1;
    HRESULT hr = DecideBufferSize(allocator, &request);
    if (FAILED(hr)) return hr;
    return pin->NotifyAllocator(allocator, FALSE);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        // The input pin's allocator is tried first. If sizing it or announcing it fails, it is
        // released and one made here goes through the same steps.
        hr = TryAllocator(pin, *allocator);
        if (SUCCEEDED(hr)) return S_OK;
        (*allocator)->Release();
        *allocator = nullptr;
    }
    auto* own = new (std::nothrow) CMemAllocator();
    if (!own) return E_OUTOFMEMORY;
    // This reference is released on failure or handed to the caller on success.
    own->AddRef();
    hr = TryAllocator(pin, own);
    if (FAILED(hr)) {
        own->Release();
        return hr;
    }
    *allocator = own;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    // Waits for a Deliver in progress, so the input pin is not released while its Receive is
    // running.
    std::lock_guard<std::mutex> streaming(streaming_);
    if (allocator_) {
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    if (inputPin_) {
        inputPin_->Release();
        inputPin_ = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    ComRef<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> streaming(streaming_);
        if (!allocator_) return VFW_E_NO_ALLOCATOR;
        // Keeps the allocator alive after the lock is dropped, even if BreakConnect releases the
        // pin's own reference meanwhile; ComRef gives this one back on return.
        allocator_->AddRef();
        *allocator.put() = allocator_;
    }
    // The wait for a free buffer runs without the streaming lock, so a stop can end it.
    return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    // Held through the whole Receive call. The mutex is not recursive, so Receive must not call
    // back into this pin's Deliver, Active, Inactive or BreakConnect on the same thread.
    std::lock_guard<std::mutex> streaming(streaming_);
    if (!inputPin_) return VFW_E_NOT_CONNECTED;
    return inputPin_->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    IPin* pin = GetConnected();
    return pin ? pin->EndOfStream() : VFW_E_NOT_CONNECTED;
}

// Like the other notifications, goes to the connected pin without the streaming lock, so a flush
// can arrive while Deliver is still inside Receive.
HRESULT CBaseOutputPin::DeliverBeginFlush() {
    IPin* pin = GetConnected();
    return pin ? pin->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    IPin* pin = GetConnected();
    return pin ? pin->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    IPin* pin = GetConnected();
    return pin ? pin->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::Active() {
    std::lock_guard<std::mutex> streaming(streaming_);
    return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive() {
    std::lock_guard<std::mutex> streaming(streaming_);
    return allocator_ ? allocator_->Decommit() : VFW_E_NO_ALLOCATOR;
}

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, CCritSec* lock, const wchar_t* name)
    : CBasePin(filter, lock, name, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (allocator_) allocator_->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), out);
    return CBasePin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    std::lock_guard<std::mutex> lock(allocatorMutex_);
    // Created on first request and kept, so later calls return the same allocator until
    // NotifyAllocator replaces it or BreakConnect drops it.
    if (!allocator_) {
        allocator_ = new (std::nothrow) CMemAllocator();
        if (!allocator_) return E_OUTOFMEMORY;
        allocator_->AddRef();
    }
    return GetInterface(allocator_, reinterpret_cast<void**>(allocator));
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    if (!allocator) return E_POINTER;
    std::lock_guard<std::mutex> lock(allocatorMutex_);
    // Added before the old one is released, since both may be the same object: a count of 1 goes
    // to 2 and back, instead of reaching 0 and deleting it.
    allocator->AddRef();
    if (allocator_) allocator_->Release();
    allocator_ = allocator;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    return filter_->IsStopped() ? VFW_E_WRONG_STATE : S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    std::lock_guard<std::mutex> lock(allocatorMutex_);
    // Having no allocator is no error here, whereas an output pin reports VFW_E_NO_ALLOCATOR.
    return allocator_ ? allocator_->Decommit() : S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    std::lock_guard<std::mutex> lock(allocatorMutex_);
    if (allocator_) {
        allocator_->Release();
        allocator_ = nullptr;
    }
    return S_OK;
}
