// Byte buffers that every user writes before it reads: growing one leaves the new bytes
// unset, so a large buffer costs only the pages that are used, not a clearing of all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

template <class T>
struct UnsetOnGrowth : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetOnGrowth<U>;
    };
    UnsetOnGrowth() = default;
    template <class U>
    UnsetOnGrowth(const UnsetOnGrowth<U>&) noexcept {}

    // A value-initialised element (what resize asks for) is left unset.
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using ScratchBytes = std::vector<std::uint8_t, UnsetOnGrowth<std::uint8_t>>;
