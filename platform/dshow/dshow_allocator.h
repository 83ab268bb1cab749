// Samples and the memory allocator that lends them out: a fixed set of equal buffers; asking
// for one while all are lent out waits until one comes back, the allocator is decommitted, or
// the wait limit passes.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/dshow_unknown.h"

class CMemAllocator;

// One buffer of an allocator; the last reference gives it back.
class CMediaSample : public IMediaSample {
  public:
    CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
    virtual ~CMediaSample() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override { return size_; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL sync) override;
    LONG GetActualDataLength() override { return actual_; }
    HRESULT SetActualDataLength(LONG length) override;

    // Back to a fresh state before it is lent out again.
    void ResetProperties();

  private:
    CMemAllocator* const allocator_;
    BYTE* const buffer_;
    const LONG size_;
    std::atomic<ULONG> refs_{0};
    LONG actual_ = 0;
    bool sync_ = false;
    bool timeValid_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
};

class CMemAllocator : public CUnknown, public IMemAllocator {
  public:
    // How long a request for a buffer waits while all are lent out.
    static constexpr unsigned kBufferWaitLimitMs = 2000;

    CMemAllocator();
    ~CMemAllocator() override;

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                      DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    // Buffers lent out at the moment.
    LONG BuffersInFlight() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    ALLOCATOR_PROPERTIES props_{};
    bool propsSet_ = false;
    bool committed_ = false;
    std::unique_ptr<BYTE[]> memory_;
    std::vector<std::unique_ptr<CMediaSample>> samples_;
    std::vector<CMediaSample*> free_;
};
