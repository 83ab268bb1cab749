// Decoding every frame of a 704 x 576 recording through the recording-file interface, each
// picture copied out or lent in place, against libavcodec decoding the same access units
// straight (same decoder settings).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/codecs/decoded_picture.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kFrames = 250;

struct Fixture {
    std::string path;
    // Parallel to types: entry i of both describes the same video frame, in recording order.
    std::vector<std::vector<BYTE>> units;
    std::vector<BYTE> types;

    Fixture() {
        fixtures::RecordingSpec spec;
        spec.width = 704;
        spec.height = 576;
        spec.videoFrames = kFrames;
        path = fixtures::TestFilePath("bench_decode.qbv");
        fixtures::WrittenRecording written;
        fixtures::WriteRecording(path, spec, &written);
        // Keeps the access units in memory, so the decoding loops are handed their input instead
        // of reading it from the recording.
        for (const auto& f : written.VideoFrames()) {
            units.push_back(f.data);
            types.push_back(f.frameType);
        }
    }
    // The recording goes when the benchmark ends.
    ~Fixture() { std::remove(path.c_str()); }
};

// Writes the recording on first use and shares it between the three benchmarks. Each calls this
// before its timed loop.
const Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void BM_ZrFileDecodeVideo(benchmark::State& state) {
    const Fixture& f = Data();
    // Opened once outside the loop, so neither opening nor closing is timed and the decoder behind
    // the handle is carried over from one pass to the next.
    MediaFileHandle* h = ZR_FileOpen(Utf8ToWide(f.path.c_str()).c_str(), 0, kZrFileRead);
    // One 4:2:0 picture: 704 * 576 = 405504 bytes of luma and half as many again of chroma, 608256
    // in all. The buffer is reused for each frame and its size is passed along with it.
    std::vector<BYTE> picture(704 * 576 * 3 / 2);
    for (auto _ : state) {
        for (size_t i = 0; i < f.units.size(); ++i) {
            DWORD length = 0;
            WORD w = 0, hgt = 0;
            int rc = ZR_FileDecodeVideo(h, f.types[i], f.units[i].data(), DWORD(f.units[i].size()),
                                        picture.data(), DWORD(picture.size()), &length, &w, &hgt);
            benchmark::DoNotOptimize(rc);
        }
    }
    // An item is a frame, 250 per iteration, so the three benchmarks report comparable frames per
    // second.
    state.SetItemsProcessed(state.iterations() * f.units.size());
    ZR_FileClose(h);
}
BENCHMARK(BM_ZrFileDecodeVideo)->Unit(benchmark::kMillisecond);

// As the player decodes: each picture lent in place, the one before let go.
void BM_ZrFileDecodeVideoInPlace(benchmark::State& state) {
    const Fixture& f = Data();
    MediaFileHandle* h = ZR_FileOpen(Utf8ToWide(f.path.c_str()).c_str(), 0, kZrFileRead);
    // Lives outside the loop because each call hands over the next picture in the same object, in
    // place of the one before.
    DecodedPicture picture;
    for (auto _ : state) {
        for (size_t i = 0; i < f.units.size(); ++i) {
            int rc =
                ZR_FileDecodeVideoInPlace(h, f.types[i], f.units[i].data(),
                                          DWORD(f.units[i].size()), &picture, nullptr, nullptr);
            benchmark::DoNotOptimize(rc);
        }
    }
    state.SetItemsProcessed(state.iterations() * f.units.size());
    ZR_FileClose(h);
}
BENCHMARK(BM_ZrFileDecodeVideoInPlace)->Unit(benchmark::kMillisecond);

void BM_LibavcodecDecodeStraight(benchmark::State& state) {
    const Fixture& f = Data();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // Threads and flags must be set before avcodec_open2, which configures the decoder from them.
    // One thread with low delay avoids the frames of latency that frame threading would add.
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    // Padded packets made once, as a caller that owns its buffers would.
    std::vector<AVPacket*> packets;
    for (const auto& u : f.units) {
        AVPacket* p = av_packet_alloc();
        // Allocates the payload plus the zeroed padding libavcodec requires, since its bitstream
        // readers may read past the end of the data.
        av_new_packet(p, int(u.size()));
        std::copy(u.begin(), u.end(), p->data);
        packets.push_back(p);
    }
    for (auto _ : state) {
        for (AVPacket* p : packets) {
            // Sending leaves the packet with the caller, so the same packets serve every
            // iteration. Frames are drained after each send to make room for the next one. No null
            // packet is sent, as that would put the decoder into draining mode and it would refuse
            // further input until flushed.
            avcodec_send_packet(ctx, p);
            while (avcodec_receive_frame(ctx, frame) == 0) av_frame_unref(frame);
        }
    }
    state.SetItemsProcessed(state.iterations() * f.units.size());
    // Frees through the loop's copy of the pointer, so the vector holds dangling pointers from
    // here on and must not be used again.
    for (AVPacket* p : packets) av_packet_free(&p);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}
BENCHMARK(BM_LibavcodecDecodeStraight)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
