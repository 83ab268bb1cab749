/*
 * Lends a fixed pool of media samples cut from one block of memory and takes each back when its
 * last reference goes. SetProperties must succeed before Commit, which builds the pool; GetBuffer
 * then moves a sample off the free list, and the sample's own Release leads back to ReleaseBuffer.
 * The mutex guards the properties, the committed flag and the free list, and the condition
 * variable wakes waiting callers when a sample returns or the pool is decommitted.
 */
#include "platform/dshow/dshow_allocator.h"

#include <chrono>
#include <new>

namespace {

// Keeps one allocation of all buffers within what a 32-bit length can describe.
constexpr std::int64_t kMaxAllocatorBytes = 256LL * 1024 * 1024;

bool IsPowerOfTwo(LONG value) {
    // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, while 12 & 11
    // is 8. Zero would pass that test too, hence the sign check.
    return value > 0 && (value & (value - 1)) == 0;
}

}  // namespace

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : allocator_(allocator), buffer_(buffer), size_(size) {}

HRESULT CMediaSample::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMediaSample) return GetInterface(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() {
    return ++refs_;
}

ULONG CMediaSample::Release() {
    // The count is kept in a local because ReleaseBuffer may drop the allocator's last reference,
    // which destroys this sample as well.
    const ULONG left = --refs_;
    if (left == 0) allocator_->ReleaseBuffer(this);
    return left;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    if (!start || !stop) return E_POINTER;
    if (!timeValid_) return VFW_E_SIZENOTSET;
    *start = start_;
    *stop = stop_;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    // Both times are needed; a null for either marks the sample as having no time.
    timeValid_ = start && stop;
    start_ = start ? *start : 0;
    stop_ = stop ? *stop : 0;
    return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
    sync_ = sync != FALSE;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0 || length > size_) return E_INVALIDARG;
    actual_ = length;
    return S_OK;
}

void CMediaSample::ResetProperties() {
    actual_ = 0;
    sync_ = false;
    timeValid_ = false;
    start_ = stop_ = 0;
}

CMemAllocator::CMemAllocator() = default;
CMemAllocator::~CMemAllocator() = default;

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (committed_) return VFW_E_ALREADY_COMMITTED;
    // Replacing the pool destroys its samples, so each must be back on the free list, even after a
    // decommit.
    if (free_.size() != samples_.size()) return VFW_E_BUFFERS_OUTSTANDING;
    if (!IsPowerOfTwo(request->cbAlign) || request->cbAlign > 16) return VFW_E_BADALIGN;
    if (request->cBuffers <= 0 || request->cbBuffer <= 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    // Widened to 64 bits before adding, so two large LONG values cannot overflow the sum.
    const std::int64_t each = std::int64_t{request->cbBuffer} + request->cbPrefix;
    if (each * request->cBuffers > kMaxAllocatorBytes) return E_OUTOFMEMORY;
    props_ = *request;
    propsSet_ = true;
    samples_.clear();
    free_.clear();
    memory_.reset();
    *actual = props_;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *props = props_;
    return S_OK;
}

HRESULT CMemAllocator::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!propsSet_) return VFW_E_SIZENOTSET;
    // Decommit keeps the samples and memory, so a later Commit reuses them until SetProperties
    // clears the pool.
    if (samples_.empty()) {
        const std::int64_t each = std::int64_t{props_.cbBuffer} + props_.cbPrefix;
        memory_.reset(new (std::nothrow) BYTE[static_cast<size_t>(each * props_.cBuffers)]);
        if (!memory_) return E_OUTOFMEMORY;
        for (LONG i = 0; i < props_.cBuffers; ++i) {
            // The prefix lies in front of the pointer handed out: with a prefix of 4 and buffers
            // of 100, buffer 1 starts at 104 + 4 = 108.
            BYTE* buffer = memory_.get() + each * i + props_.cbPrefix;
            samples_.push_back(std::make_unique<CMediaSample>(this, buffer, props_.cbBuffer));
            free_.push_back(samples_.back().get());
        }
    }
    committed_ = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        committed_ = false;
    }
    // Wakes all waiters, since each must now fail with VFW_E_NOT_COMMITTED.
    freed_.notify_all();
    return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ready = freed_.wait_for(lock, std::chrono::milliseconds(kBufferWaitLimitMs),
                                       [this] { return !committed_ || !free_.empty(); });
    // Tested before the timeout, because a decommit also ends the wait with the predicate true.
    if (!committed_) return VFW_E_NOT_COMMITTED;
    if (!ready) return VFW_E_TIMEOUT;
    CMediaSample* taken = free_.back();
    free_.pop_back();
    taken->ResetProperties();
    taken->AddRef();
    lock.unlock();
    // A lent-out sample keeps its allocator alive.
    AddRef();
    *sample = taken;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    {
        // The lock's scope ends before Release below, which may destroy the mutex along with the
        // allocator.
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(static_cast<CMediaSample*>(sample));
    }
    freed_.notify_one();
    Release();  // may delete this allocator; nothing follows
    return S_OK;
}

LONG CMemAllocator::BuffersInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<LONG>(samples_.size() - free_.size());
}
