#include "platform/heap_blocks.h"

#include <cstddef>  // brings the C library's own defines, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void ShareFewHeaps() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

void KeepLargeBlocksMapped() {
#if defined(__GLIBC__)
    // Setting the limit also ends its raising (and that of the heaps' trim limit).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void GiveBackFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform
