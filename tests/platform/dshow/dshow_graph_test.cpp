/*
 * Exercises the buffer allocator, the output queue, the renderer's volume and the creation of a
 * filter graph, without any media. Two helpers commit an allocator and borrow its buffers, so that
 * a test can bring about an empty pool, a wait or a refusal at will. Waits are ended by a second
 * thread or by the allocator's own limit and timed with a steady clock. The queue test passes
 * samples from such an allocator to a small sink filter, compares thread ids, and checks that the
 * buffers came back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/dshow/dshow_allocator.h"
#include "platform/dshow/dshow_audio_renderer.h"
#include "platform/dshow/dshow_filter_graph.h"
#include "platform/dshow/dshow_output_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Storing the bare pointer through put() counts no reference, so AddRef supplies the one that the
// ComRef gives up later. Properties come before Commit because a committed allocator refuses them.
ComRef<CMemAllocator> CommittedAllocator(LONG count, LONG size) {
    ComRef<CMemAllocator> allocator;
    *allocator.put() = new CMemAllocator();
    allocator->AddRef();
    // The fields are buffer count, bytes per buffer, alignment and prefix.
    ALLOCATOR_PROPERTIES request{count, size, 1, 0}, actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
    return allocator;
}

// Each sample carries a reference that the caller must release; until then its buffer is in
// flight. Asking for more than the pool has left would block here.
std::vector<IMediaSample*> TakeAll(IMemAllocator* allocator, int count) {
    std::vector<IMediaSample*> taken(count);
    for (IMediaSample*& sample : taken)
        EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    return taken;
}

TEST(DshowAllocator, WaitsWhileAllBuffersAreLentOut) {
    ComRef<CMemAllocator> allocator = CommittedAllocator(3, 64);
    std::vector<IMediaSample*> taken = TakeAll(allocator.get(), 3);
    EXPECT_EQ(allocator->BuffersInFlight(), 3);

    // A buffer given back ends the wait. The givers' delays are the waits measured.
    const auto start = Clock::now();
    std::thread giver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        taken[0]->Release();
    });
    IMediaSample* next = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&next, nullptr, nullptr, 0), S_OK);
    // The giver sleeps 150 ms, started just after the clock; the 10 ms of slack absorbs rounding
    // and scheduling, while a call that did not wait would show about 0.
    EXPECT_GE(MillisecondsSince(start), 140);
    giver.join();
    // The new sample takes the released one's place, so the pool is empty again for the next wait
    // and the final loop releases each sample once.
    taken[0] = next;

    // So does a decommit, which refuses further requests.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        allocator->Decommit();
    });
    EXPECT_EQ(allocator->GetBuffer(&next, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    stopper.join();
    // Samples lent out before the decommit are still given back after it, and the count must reach
    // zero.
    for (IMediaSample* sample : taken) sample->Release();
    EXPECT_EQ(allocator->BuffersInFlight(), 0);
}

TEST(DshowAllocator, WaitEndsAfterItsLimit) {
    ComRef<CMemAllocator> allocator = CommittedAllocator(1, 16);
    std::vector<IMediaSample*> taken = TakeAll(allocator.get(), 1);
    const auto start = Clock::now();
    IMediaSample* next = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&next, nullptr, nullptr, 0), VFW_E_TIMEOUT);
    // There is no upper bound, since a busy machine may wake the waiter late.
    EXPECT_GE(MillisecondsSince(start), CMemAllocator::kBufferWaitLimitMs - 50);
    taken[0]->Release();
}

TEST(DshowAllocator, PropertiesAreRefusedWhileInUse) {
    ComRef<CMemAllocator> allocator = CommittedAllocator(2, 32);
    ALLOCATOR_PROPERTIES request{4, 32, 1, 0}, actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
    std::vector<IMediaSample*> taken = TakeAll(allocator.get(), 1);
    // Decommitting is not enough to change the properties: one sample is still out, so the refusal
    // changes its reason.
    allocator->Decommit();
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
    taken[0]->Release();
    // Neither a commit nor a lent buffer stands in the way now, so the values themselves are
    // judged: first the alignment of 3, then a count of zero buffers.
    request.cbAlign = 3;
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BADALIGN);
    request = {0, 32, 1, 0};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), E_INVALIDARG);
    IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}

// A sink whose input pin records the thread each sample arrives on.
class RecordingSink;

// Keeps no reference to a sample, so its buffer can go home once Receive returns. The mutex is
// needed because a queue's worker may append while the test thread polls Threads(), which returns
// a copy for the same reason.
class RecordingPin : public CBaseInputPin {
  public:
    RecordingPin(CBaseFilter* filter, CCritSec* lock, bool canBlock)
        : CBaseInputPin(filter, lock, L"In"), canBlock_(canBlock) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT ReceiveCanBlock() override { return canBlock_ ? S_OK : S_FALSE; }
    HRESULT Receive(IMediaSample*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.push_back(std::this_thread::get_id());
        return S_OK;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

  private:
    const bool canBlock_;
    std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

class RecordingSink : public CBaseFilter {
  public:
    explicit RecordingSink(bool canBlock)
        : CBaseFilter(&lock_, GUID_NULL), pin_(this, &lock_, canBlock) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }
    RecordingPin& Pin() { return pin_; }

  private:
    // Declared before pin_, which is given its address: members are destroyed in reverse order, so
    // the pin goes first.
    CCritSec lock_;
    RecordingPin pin_;
};

TEST(DshowOutputQueue, QueuesOnlyWhenTheReceiverCanBlock) {
    for (bool canBlock : {false, true}) {
        SCOPED_TRACE(canBlock ? "receiver can block" : "receiver never blocks");
        ComRef<RecordingSink> sink;
        *sink.put() = new RecordingSink(canBlock);
        sink->AddRef();
        ComRef<CMemAllocator> allocator = CommittedAllocator(4, 16);
        HRESULT hr = E_FAIL;
        {
            // The TRUE lets the queue ask the pin's ReceiveCanBlock and choose between a worker
            // thread and direct delivery. A batch size of 1 passes each sample on without waiting
            // for more.
            COutputQueue queue(&sink->Pin(), &hr, TRUE, FALSE, 1, FALSE, 10, 0);
            ASSERT_EQ(hr, S_OK);
            EXPECT_EQ(queue.IsQueued(), canBlock);
            for (int i = 0; i < 3; ++i) {
                IMediaSample* sample = nullptr;
                ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
                // The queue takes over the reference from GetBuffer, so there is no Release here.
                queue.Receive(sample);
            }
            const auto start = Clock::now();
            // With a worker the samples arrive a little later; with direct delivery they are
            // already there and the loop ends at once.
            while (sink->Pin().Threads().size() < 3 && MillisecondsSince(start) < 2000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The queue has been destroyed by now and its worker has ended, so no sample is still on
        // its way.
        const std::vector<std::thread::id> threads = sink->Pin().Threads();
        ASSERT_EQ(threads.size(), 3u);
        for (std::thread::id id : threads) EXPECT_EQ(id == std::this_thread::get_id(), !canBlock);
        EXPECT_EQ(allocator->BuffersInFlight(), 0);
    }
}

// The range runs from -10000 to 0, and one step beyond either end is refused. The -2000 set here
// is -20 dB.
TEST(DshowRenderer, VolumeIsHundredthsOfADecibel) {
    ComRef<CAudioRenderer> renderer;
    *renderer.put() = new CAudioRenderer();
    renderer->AddRef();
    long volume = 1;
    EXPECT_EQ(renderer->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(renderer->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(renderer->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(renderer->put_Volume(-2000), S_OK);
    renderer->get_Volume(&volume);
    EXPECT_EQ(volume, -2000);
}

TEST(DshowGraph, OnlyTheFilterGraphIsMade) {
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_AudioRender, nullptr, CLSCTX_INPROC, IID_IUnknown, &out),
              REGDB_E_CLASSNOTREG);
    ComRef<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                               graph.put_void()),
              S_OK);
    ComRef<IMediaControl> control;
    EXPECT_EQ(graph->QueryInterface(IID_IMediaControl, control.put_void()), S_OK);
    EXPECT_EQ(graph->Render(nullptr), E_POINTER);
}

}  // namespace
