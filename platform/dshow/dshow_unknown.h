// Reference counting and interface queries shared by every object of the media-graph layer.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/dshow/dshow_interfaces.h"

// The lock a filter shares with its pins; a filter's owner may take it again.
using CCritSec = std::recursive_mutex;
using CAutoLock = std::lock_guard<std::recursive_mutex>;

// Counts references and answers queries; objects start with no reference and delete
// themselves when the last one goes.
class CUnknown {
  public:
    CUnknown() = default;
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown() = default;

    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** out);
    virtual ULONG NonDelegatingAddRef();
    virtual ULONG NonDelegatingRelease();

  private:
    std::atomic<ULONG> refs_{0};
};

// Hands out an interface with one reference added.
HRESULT GetInterface(IUnknown* unknown, void** out);

// The three IUnknown methods of a class with several interfaces, all answered by its
// non-delegating implementation.
#define DSHOW_UNKNOWN_METHODS                                 \
    HRESULT QueryInterface(REFIID iid, void** out) override { \
        return NonDelegatingQueryInterface(iid, out);         \
    }                                                         \
    ULONG AddRef() override {                                 \
        return NonDelegatingAddRef();                         \
    }                                                         \
    ULONG Release() override {                                \
        return NonDelegatingRelease();                        \
    }

// Holds one reference and releases it when it goes.
template <typename T>
class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    ~ComRef() { Reset(); }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // Out parameter for calls that hand over a reference.
    T** put() {
        Reset();
        return &ptr_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void Reset() {
        if (ptr_) ptr_->Release();
        ptr_ = nullptr;
    }

  private:
    T* ptr_ = nullptr;
};
