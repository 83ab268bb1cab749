// Hands an output pin's samples to the connected input pin, either directly on the caller's
// thread or through a queue emptied by a thread of its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dshow/dshow_interfaces.h"

class COutputQueue {
  public:
    // With autoDetect the queue runs a thread only when the input pin's receive can block;
    // otherwise a thread runs when wantQueue is set. Failures are stored in *result.
    COutputQueue(IPin* inputPin, HRESULT* result, BOOL autoDetect, BOOL wantQueue, LONG batchSize,
                 BOOL batchExact, LONG listSize, int priority);
    ~COutputQueue();
    COutputQueue(const COutputQueue&) = delete;
    COutputQueue& operator=(const COutputQueue&) = delete;

    // Takes over the caller's reference on the sample.
    HRESULT Receive(IMediaSample* sample);
    void EOS();
    void BeginFlush();
    void EndFlush();
    void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    bool IsQueued() const { return queued_; }

  private:
    enum class Kind { Sample, EndOfStream, NewSegment };
    struct Packet {
        Kind kind;
        IMediaSample* sample;
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
        double rate;
    };

    void Post(const Packet& packet);
    HRESULT Send(const Packet& packet);
    void ThreadLoop();
    void DropQueued();

    IPin* const pin_;
    IMemInputPin* input_ = nullptr;
    bool queued_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Packet> packets_;
    bool quit_ = false;
    bool flushing_ = false;
    HRESULT lastResult_ = S_OK;
    std::thread thread_;
};
