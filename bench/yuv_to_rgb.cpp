// The table-driven 4:2:0 to RGB conversion against libswscale on the same pictures and the
// same output formats.
#include "media/video/yuv_to_rgb.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "tests/fixtures/h264_encoder.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// Holds the three planes back to back in one buffer without row padding. At 704x576, Cb starts at
// byte 405504 and Cr at 506880. The quarter-size chroma planes need an even width and height.
struct Input {
    int w, h;
    fixtures::I420Picture i420;  // Y, Cb, Cr
    const uint8_t* Y() const { return i420.data(); }
    const uint8_t* Cb() const { return Y() + w * h; }
    const uint8_t* Cr() const { return Cb() + w * h / 4; }
};

// Both benchmarks build their picture here with the same arguments, so the two converters read the
// same pixels.
Input MakeInput(int w, int h) {
    return {w, h, fixtures::MakeTestPicture(w, h, 7)};
}

// The names on the right give the byte order in memory. Any type other than the two listed falls
// to 16-bit.
AVPixelFormat SwsFormat(int type) {
    switch (type) {
        case RENDER_RGB32:
            return AV_PIX_FMT_BGR0;  // B, G, R, x
        case RENDER_GDI24:
            return AV_PIX_FMT_BGR24;
        default:
            return AV_PIX_FMT_RGB565LE;
    }
}

void SetLabel(benchmark::State& state, const Input& in, int type) {
    // An item is a pixel, so rates can be compared between picture sizes.
    state.SetItemsProcessed(state.iterations() * in.w * in.h);
    state.SetLabel(std::to_string(in.w) + "x" + std::to_string(in.h) + " " +
                   std::to_string(RgbBytesPerPixel(type) * 8) + "-bit");
}

void BM_Yuv420ToRgb(benchmark::State& state) {
    const Input in = MakeInput(state.range(0), state.range(1));
    const int type = state.range(2);
    std::vector<uint8_t> rgb(size_t(in.w) * in.h * RgbBytesPerPixel(type));
    for (auto _ : state) {
        // Cr goes in before Cb here, the reverse of their order in the buffer.
        Yuv420PlanesToRgb(in.Y(), in.Cr(), in.Cb(), rgb.data(), rgb.size(), in.w, in.h, type);
        benchmark::DoNotOptimize(rgb.data());
    }
    SetLabel(state, in, type);
}

void BM_Swscale(benchmark::State& state) {
    const Input in = MakeInput(state.range(0), state.range(1));
    const int type = state.range(2);
    const int bytes = RgbBytesPerPixel(type);
    std::vector<uint8_t> rgb(size_t(in.w) * in.h * bytes);
    // Input and output sizes are equal, so no scaling is asked for. The context is made before the
    // loop to keep its setup untimed.
    SwsContext* sws = sws_getContext(in.w, in.h, AV_PIX_FMT_YUV420P, in.w, in.h, SwsFormat(type),
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* planes[3] = {in.Y(), in.Cb(), in.Cr()};
    // A chroma row is half as wide as a luma row.
    const int pitches[3] = {in.w, in.w / 2, in.w / 2};
    uint8_t* out[1] = {rgb.data()};
    const int outPitch[1] = {in.w * bytes};
    for (auto _ : state) {
        // Passes the whole picture as a single slice starting at row 0.
        sws_scale(sws, planes, pitches, 0, in.h, out, outPitch);
        benchmark::DoNotOptimize(rgb.data());
    }
    sws_freeContext(sws);
    SetLabel(state, in, type);
}

// The order width, height, type must match range(0), range(1) and range(2) in the benchmarks.
// Three types at two sizes give six runs of each.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int type : {RENDER_RGB32, RENDER_GDI24, RENDER_GDI16}) {
        b->Args({704, 576, type});
        b->Args({1920, 1080, type});
    }
}

BENCHMARK(BM_Yuv420ToRgb)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Swscale)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
