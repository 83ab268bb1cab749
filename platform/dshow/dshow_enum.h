// An enumerator over a snapshot of interfaces (the pins of a filter, the filters of a graph).
#pragma once

#include <vector>

#include "platform/dshow/dshow_unknown.h"

// Hands out a list of interface pointers fixed when the enumerator is made, so later changes to
// the filter or graph do not disturb a walk. The enumerator keeps a reference to each item until
// it is destroyed, and Next adds another that the caller must release.
template <typename EnumInterface, typename Item, const IID& kEnumIid>
class CInterfaceEnum : public CUnknown, public EnumInterface {
  public:
    explicit CInterfaceEnum(std::vector<Item*> items) : items_(std::move(items)) {
        for (Item* item : items_) item->AddRef();
    }
    ~CInterfaceEnum() override {
        for (Item* item : items_) item->Release();
    }

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == kEnumIid)
            return GetInterface(static_cast<EnumInterface*>(this), out);
        return CUnknown::NonDelegatingQueryInterface(iid, out);
    }

    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override {
        // Without fetched the caller learns the number given only from the result, so null is
        // accepted for a count of one alone.
        if (!out || (!fetched && count != 1)) return E_POINTER;
        ULONG given = 0;
        while (given < count && next_ < items_.size()) {
            out[given] = items_[next_++];
            out[given]->AddRef();
            ++given;
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

  private:
    std::vector<Item*> items_;
    size_t next_ = 0;
};
