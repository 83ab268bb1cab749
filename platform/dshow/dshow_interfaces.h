// The interfaces of the media-graph layer: reference-counted objects that answer interface
// queries, filters with pins, samples and their allocator, and the graph's controls.
#pragma once

#include "platform/dshow/dshow_types.h"

// Declares the contracts through which graph, filters, pins and samples meet without knowing each
// other's classes. A graph holds filters, a filter lists its pins, and a connected output pin
// passes samples to the IMemInputPin side of its peer. Samples come from an allocator and go back
// to it when their last reference is released, which is how a slow receiver holds back its sender.
// Methods that hand out an interface pointer give the caller a reference to release.
struct IStream;  // persistence streams are never used by the graph layer's objects
struct IFilterGraph;
struct IPin;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    // Protected and not virtual, so an object cannot be deleted through an interface pointer; its
    // lifetime ends through Release.
    ~IUnknown() = default;
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStream : IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(std::uint64_t* size) = 0;
};

struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    // The capacity of the buffer, which the sample's actual data length may fall short of.
    virtual LONG GetSize() = 0;
    // Times count units of 100 nanoseconds, so one second is 10000000.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // Null pointers clear the time stamps.
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
};

// Properties are settled before Commit, and buffers can be had only between Commit and Decommit.
// GetBuffer may wait until a sample in use is released.
struct IMemAllocator : IUnknown {
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

// Part of a single line of inheritance from IUnknown to IBaseFilter, which lets one IBaseFilter
// pointer answer queries for IPersist and IMediaFilter too.
struct IMediaFilter : IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
};

struct IEnumPins : IUnknown {
    // S_OK means the full count was given and S_FALSE that the list ran out first, so a loop
    // taking one pin at a time ends on anything but S_OK.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const wchar_t* name) = 0;
};

struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IPin : IUnknown {
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) = 0;
    // Called by the connecting pin on its peer during Connect; the receiving side can still refuse
    // the media type here.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT Disconnect() = 0;
    // Fails when the pin has no peer, which is how the graph tells a free output pin from a
    // connected one.
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    // Fills the caller's record with a copy, whose format block the caller frees with
    // FreeMediaType.
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mediaType) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    // Belongs in order with the samples, as does NewSegment, so a queue must pass both on in their
    // place. BeginFlush and EndFlush overtake what is queued.
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

// Not derived from IPin: a sender holding an IPin has to query for this interface before it can
// deliver samples.
struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    // The caller keeps its own reference and may release it right after the call, so a receiver
    // that holds on to the sample must add one.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    // S_OK when Receive may block the caller, S_FALSE when it never does.
    virtual HRESULT ReceiveCanBlock() = 0;
};

struct IQualityControl : IUnknown {
    virtual HRESULT Notify(IBaseFilter* self, Quality quality) = 0;
    virtual HRESULT SetSink(IQualityControl* sink) = 0;
};

struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

struct IGraphBuilder : IFilterGraph {
    // Completes the graph from an unconnected output pin to a renderer.
    virtual HRESULT Render(IPin* output) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG milliseconds, OAFilterState* state) = 0;
};

// Volume in hundredths of a decibel, -10000 (silence) to 0 (full level).
struct IBasicAudio : IUnknown {
    virtual HRESULT put_Volume(long volume) = 0;
    virtual HRESULT get_Volume(long* volume) = 0;
};

struct IAMFilterMiscFlags : IUnknown {
    // Returns the flags themselves, not an HRESULT, so there is no failure to test for.
    virtual ULONG GetMiscFlags() = 0;
};

struct IAMLatency : IUnknown {
    virtual HRESULT GetLatency(REFERENCE_TIME* latency) = 0;
};

struct IAMPushSource : IAMLatency {
    virtual HRESULT GetPushSourceFlags(ULONG* flags) = 0;
    virtual HRESULT SetPushSourceFlags(ULONG flags) = 0;
    virtual HRESULT SetStreamOffset(REFERENCE_TIME offset) = 0;
    virtual HRESULT GetStreamOffset(REFERENCE_TIME* offset) = 0;
    virtual HRESULT GetMaxStreamOffset(REFERENCE_TIME* offset) = 0;
    virtual HRESULT SetMaxStreamOffset(REFERENCE_TIME offset) = 0;
};

struct IKsPropertySet : IUnknown {
    // A property is named by the set and the id together; the same id in another set is a
    // different property.
    virtual HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data,
                        DWORD dataLength) = 0;
    virtual HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data,
                        DWORD dataLength, DWORD* returned) = 0;
    virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;
};
