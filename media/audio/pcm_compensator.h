// Mono PCM passed through libswresample at its own rate, a few samples added or taken out per
// block (its compensation), so that the sound can follow an output whose clock runs a little
// slower or faster than the picture's.
#pragma once

#include <cstddef>
#include <cstdint>

struct SwrContext;

class PcmCompensator {
  public:
    PcmCompensator() = default;
    PcmCompensator(const PcmCompensator&) = delete;
    PcmCompensator& operator=(const PcmCompensator&) = delete;
    ~PcmCompensator();

    // 8-bit unsigned or 16-bit signed samples at `rate`; false for any other width, or when
    // libswresample refuses (the blocks then pass unchanged).
    bool Open(int bits, int rate);
    void Close();
    // Drops the samples held inside the resampler (the sound goes on elsewhere).
    void Reset();

    // Converts `inBytes` of `in` into `out` (room for `outCapacity` bytes), spreading
    // `deltaSamples` more (or, negative, fewer) samples over the block. Gives the bytes
    // written. The resampler holds back a few samples of its filter; they come out with the
    // next block.
    std::size_t Process(const std::uint8_t* in, std::size_t inBytes, int deltaSamples,
                        std::uint8_t* out, std::size_t outCapacity);

  private:
    SwrContext* swr_ = nullptr;
    int bytesPerSample_ = 2;
    int bits_ = 16;
    int rate_ = 8000;
};
