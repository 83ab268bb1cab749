#include "media/stream/protected_frame_keys.h"

#include <atomic>

namespace {
std::atomic<std::uint8_t> g_headerKey{kDefaultProtectedHeaderKey};
std::atomic<std::uint8_t> g_bodyKey{kDefaultProtectedBodyKey};
}  // namespace

std::uint8_t GetProtectedHeaderKey() {
    return g_headerKey.load(std::memory_order_relaxed);
}
std::uint8_t GetProtectedBodyKey() {
    return g_bodyKey.load(std::memory_order_relaxed);
}

void SetProtectedFrameKeys(std::uint8_t headerKey, std::uint8_t bodyKey) {
    g_headerKey.store(headerKey, std::memory_order_relaxed);
    g_bodyKey.store(bodyKey, std::memory_order_relaxed);
}
