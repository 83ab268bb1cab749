// How the C library's allocator keeps what the play workers free. By default it maps a block
// of 128 KB or more on its own, but each time such a block is freed it raises that limit to the
// block's size (up to 32 MB), so that later large blocks come from its heaps; and what is freed
// in a heap stays with the process unless it lies at the heap's top. Every play makes and
// frees many blocks on many threads (frame buffers, decoders and their pictures, one set per
// pane and recording), each thread in a heap of its own, so the process would keep what every
// play left behind and grow with each one.
#pragma once

namespace platform {

// Lets all threads share two heaps. Left alone, the allocator makes up to eight heaps a core,
// and a thread keeps the heap it first took: the web engine's, the renderer's and the players'
// threads fill dozens, and each play's new workers spread over them, leaving a few blocks in
// use in each. Those keep whole pages that the trim below cannot give back, so the process
// grew with every play. Once, in main before any thread is started; any later thread.
void ShareFewHeaps();

// Keeps the limit at 128 KB: every larger block is mapped alone and given back when freed.
// Once, before the play workers start; any thread.
void KeepLargeBlocksMapped();

// Gives the free memory of every heap back to the system (a few milliseconds). When nothing
// plays any more; any thread.
void GiveBackFreedHeap();

}  // namespace platform
