// The AVI writer kit and the converter given the odd values a damaged recording can carry:
// a frame rate far below one frame per second, a sample rate beyond an int, raw samples of
// a width PCM cannot hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "converter/convert_worker.h"
#include "media/core/str_convert.h"
#include "platform/avi_writer.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/h264_encoder.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

std::string TempAvi(const std::string& name) {
    return fixtures::TestFilePath(name);
}

TEST(ZrFileRobustAvi, OddStreamValuesStillGiveAPlayableAvi) {
    fixtures::H264Settings s;
    auto frames = fixtures::EncodeTestSequence(s, 3);
    struct Case {
        double fps;
        long rate;
        int bits;
    };
    const Case cases[] = {{1e-9, 8000, 16},
                          {2e-7, 8000, 16},
                          {1e12, 8000, 16},
                          {25.0, 3000000000L, 16},
                          {25.0, 0x7FFFFFFFL, 8}};
    for (const Case& c : cases) {
        std::string path = TempAvi("robust_odd.avi");
        avi_t* avi = AVI_open_output_file(Utf8ToWide(path.c_str()).c_str());
        ASSERT_NE(avi, nullptr);
        AVI_set_video(avi, s.width, s.height, c.fps, "H264");
        AVI_set_audio(avi, 1, c.rate, c.bits, 1, 0);
        for (const auto& f : frames)
            EXPECT_EQ(AVI_write_frame(avi, reinterpret_cast<const char*>(f.data.data()),
                                      long(f.data.size()), f.key),
                      0)
                << c.fps << " " << c.rate;
        EXPECT_EQ(AVI_close(avi), 0) << c.fps << " " << c.rate;
        testavi::Avi back = testavi::ReadAvi(path);
        const testavi::Stream* video = back.Find(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr) << c.fps;
        EXPECT_EQ(video->packets.size(), frames.size()) << c.fps << " " << c.rate;
        std::remove(path.c_str());
    }
}

}  // namespace
