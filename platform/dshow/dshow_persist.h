// Persistence of a filter's settings in a stream; the default keeps nothing.
#pragma once

#include "platform/dshow/dshow_interfaces.h"

// Serves stream loading and saving through three protected hooks that by default succeed, touch no
// data and report a size of zero. A class with settings to keep overrides ReadFromStream,
// WriteToStream and SizeMax together.
class CPersistStream : public IPersistStream {
  public:
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override { return ReadFromStream(stream); }
    HRESULT Save(IStream* stream, BOOL clearDirty) override {
        const HRESULT hr = WriteToStream(stream);
        if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
        return hr;
    }
    HRESULT GetSizeMax(std::uint64_t* size) override {
        if (!size) return E_POINTER;
        *size = static_cast<std::uint64_t>(SizeMax());
        return S_OK;
    }

  protected:
    ~CPersistStream() = default;
    virtual HRESULT ReadFromStream(IStream*) { return S_OK; }
    virtual HRESULT WriteToStream(IStream*) { return S_OK; }
    // Must not be negative: GetSizeMax casts it to an unsigned 64-bit value, so -1 would become
    // 2^64 - 1.
    virtual int SizeMax() { return 0; }

  private:
    bool dirty_ = false;
};
