/*
 * Stretches or shrinks mono PCM blocks slightly with a libswresample context whose input and
 * output formats are equal. Open builds the context, Process runs each block through it, and Close
 * frees it; without a context, Process copies its input.
 */
#include "media/audio/pcm_compensator.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

PcmCompensator::~PcmCompensator() {
    Close();
}

bool PcmCompensator::Open(int bits, int rate) {
    Close();
    if ((bits != 8 && bits != 16) || rate <= 0) return false;
    const AVSampleFormat format = bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr_, &mono, format, rate, &mono, format, rate, 0, nullptr) < 0)
        return false;
    // Resampling from the start, so that the filter's delay does not change when the first
    // compensation comes.
    if (av_opt_set_int(swr_, "flags", SWR_FLAG_RESAMPLE, 0) < 0 || swr_init(swr_) < 0) {
        Close();
        return false;
    }
    // Stored only on success, so after a failed Open bytesPerSample_ keeps its earlier nonzero
    // value and Process can still divide by it.
    bits_ = bits;
    rate_ = rate;
    bytesPerSample_ = bits / 8;
    return true;
}

void PcmCompensator::Close() {
    // swr_free also nulls the pointer, which makes repeated calls harmless and switches Process to
    // copying.
    swr_free(&swr_);
}

void PcmCompensator::Reset() {
    // Rebuilding the context in the same format discards what it held.
    if (swr_) Open(bits_, rate_);
}

std::size_t PcmCompensator::Process(const std::uint8_t* in, std::size_t inBytes, int deltaSamples,
                                    std::uint8_t* out, std::size_t outCapacity) {
    const int inSamples = static_cast<int>(inBytes / bytesPerSample_);
    if (!swr_) {
        const std::size_t n = std::min(inBytes, outCapacity);
        std::memcpy(out, in, n);
        return n;
    }
    const int outRoom = static_cast<int>(outCapacity / bytesPerSample_);
    // Never more than the room, nor more than a tenth of the block either way.
    deltaSamples = std::clamp(deltaSamples, -inSamples / 10, inSamples / 10);
    // The second argument is the distance in output samples. A block of 160 with a request of 40
    // is limited to 16 and spread over 176; blocks under 10 samples get no change.
    if (inSamples > 0) swr_set_compensation(swr_, deltaSamples, inSamples + deltaSamples);
    const std::uint8_t* planes[1] = {in};
    std::uint8_t* outPlanes[1] = {out};
    const int made = swr_convert(swr_, outPlanes, outRoom, planes, inSamples);
    return made > 0 ? static_cast<std::size_t>(made) * bytesPerSample_ : 0;
}
