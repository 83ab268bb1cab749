/*
 * Keeps an atomic reference count that starts at zero and deletes the object when a release brings
 * it back there; the base query refuses every interface.
 */
#include "platform/dshow/dshow_unknown.h"

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
    return ++refs_;
}

ULONG CUnknown::NonDelegatingRelease() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT GetInterface(IUnknown* unknown, void** out) {
    if (!out) return E_POINTER;
    *out = unknown;
    unknown->AddRef();
    return S_OK;
}
