/*
 * Delivers samples, end-of-stream marks and segment changes to an input pin, either directly on
 * the caller's thread or through a worker thread. In queued mode everything goes through one list,
 * which keeps the order of the calls. The mutex guards the list, the flags and the last failure,
 * and is not held while the pin is called.
 */
#include "platform/dshow/dshow_output_queue.h"

#include <system_error>

COutputQueue::COutputQueue(IPin* inputPin, HRESULT* result, BOOL autoDetect, BOOL wantQueue, LONG,
                           BOOL, LONG, int)
    : pin_(inputPin) {
    *result = S_OK;
    if (!pin_) {
        *result = E_POINTER;
        return;
    }
    pin_->AddRef();
    const HRESULT hr = pin_->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input_));
    if (FAILED(hr)) {
        *result = hr;
        return;
    }
    // With autoDetect the pin decides and wantQueue is ignored: a thread is started only if
    // Receive may block.
    queued_ = autoDetect ? input_->ReceiveCanBlock() == S_OK : wantQueue != FALSE;
    if (!queued_) return;
    try {
        thread_ = std::thread(&COutputQueue::ThreadLoop, this);
    } catch (const std::system_error&) {
        *result = E_OUTOFMEMORY;
    }
}

COutputQueue::~COutputQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    // The thread uses both interface pointers, so it must end before they are released. Packets
    // still waiting are dropped, not delivered.
    if (thread_.joinable()) thread_.join();
    DropQueued();
    if (input_) input_->Release();
    if (pin_) pin_->Release();
}

void COutputQueue::DropQueued() {
    std::deque<Packet> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes the packets out under the lock and releases the samples after it, since a release
        // can run the allocator's code.
        dropped.swap(packets_);
    }
    for (const Packet& packet : dropped)
        if (packet.sample) packet.sample->Release();
}

HRESULT COutputQueue::Send(const Packet& packet) {
    switch (packet.kind) {
        case Kind::Sample: {
            const HRESULT hr = input_->Receive(packet.sample);
            // Send uses up the reference that came with the packet, whatever the pin answered.
            packet.sample->Release();
            return hr;
        }
        case Kind::EndOfStream:
            return pin_->EndOfStream();
        case Kind::NewSegment:
            return pin_->NewSegment(packet.start, packet.stop, packet.rate);
    }
    return S_OK;
}

void COutputQueue::Post(const Packet& packet) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        packets_.push_back(packet);
    }
    wake_.notify_one();
}

// Takes over the caller's reference to a sample on every path, failures included, so the caller
// must not release it afterwards.
HRESULT COutputQueue::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    if (!input_) {
        sample->Release();
        return E_UNEXPECTED;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (flushing_) {
        lock.unlock();
        sample->Release();
        return S_FALSE;
    }
    if (!queued_) {
        lock.unlock();
        return Send({Kind::Sample, sample, 0, 0, 0.0});
    }
    // The outcome of this sample is not known yet, so the caller gets the last failure the thread
    // has met, or S_OK.
    const HRESULT last = lastResult_;
    lock.unlock();
    Post({Kind::Sample, sample, 0, 0, 0.0});
    return last;
}

void COutputQueue::EOS() {
    if (!input_) return;
    if (queued_)
        Post({Kind::EndOfStream, nullptr, 0, 0, 0.0});
    else
        Send({Kind::EndOfStream, nullptr, 0, 0, 0.0});
}

void COutputQueue::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!input_) return;
    if (queued_)
        Post({Kind::NewSegment, nullptr, start, stop, rate});
    else
        Send({Kind::NewSegment, nullptr, start, stop, rate});
}

void COutputQueue::BeginFlush() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flushing_ = true;
    }
    DropQueued();
    if (pin_) pin_->BeginFlush();
}

void COutputQueue::EndFlush() {
    // The pin leaves its flush before new samples are let in, as it could still turn them away.
    if (pin_) pin_->EndFlush();
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = false;
    lastResult_ = S_OK;
}

void COutputQueue::ThreadLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !packets_.empty(); });
        if (quit_) return;
        const Packet packet = packets_.front();
        packets_.pop_front();
        // Sending may block for long; without the lock, callers can go on posting and a flush can
        // begin meanwhile.
        lock.unlock();
        const HRESULT hr = Send(packet);
        lock.lock();
        // A later success does not clear a failure; it is reported until EndFlush resets it.
        if (FAILED(hr)) lastResult_ = hr;
    }
}
