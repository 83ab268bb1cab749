/*
 * Writes small AVI files through the AVI_* functions and checks what lands on the disk. A test
 * that makes a file opens it, describes the video and, where wanted, the audio, writes any data
 * and closes it; the file is looked at only after the close. libavformat's view gives streams,
 * packets and key flags, while the chunk walk gives the RIFF tags that view hides. Each test has a
 * folder of its own, made before it and removed after it.
 */
#include "platform/avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/converter/avi_reader.h"
#include "tests/fixtures/h264_encoder.h"

namespace {

namespace fs = std::filesystem;

class AviWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's own name is part of the folder's name, so that one test's TearDown doesn't
        // remove the files of another running beside it.
        dir_ = fs::temp_directory_path() /
               ("avi_writer_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

int Count(const std::vector<std::string>& tags, const std::string& tag) {
    return int(std::count(tags.begin(), tags.end(), tag));
}

TEST_F(AviWriter, VideoAndPcmAudioReadBackWithAnOpenDmlIndex) {
    fixtures::H264Settings s;
    // An interval of 10 over 30 pictures gives key and other pictures, so the comparison of flags
    // below sees both kinds.
    s.keyInterval = 10;
    auto frames = fixtures::EncodeTestSequence(s, 30);
    fs::path path = dir_ / "out.avi";
    avi_t* avi = AVI_open_output_file(path.wstring().c_str());
    ASSERT_NE(avi, nullptr);
    AVI_set_video(avi, 352, 288, 25.0, "H264");
    AVI_set_audio(avi, 1, 8000, 16, 1, 0);
    // One picture's time of sound: 8000 / 25 = 320 samples, at 2 bytes each 640 bytes. Thirty of
    // them make the 19200 bytes expected below.
    std::vector<char> pcm(640, 3);
    for (auto& f : frames) {
        ASSERT_EQ(AVI_write_frame(avi, reinterpret_cast<const char*>(f.data.data()),
                                  long(f.data.size()), f.key),
                  0);
        ASSERT_EQ(AVI_write_audio(avi, pcm.data(), long(pcm.size())), 0);
    }
    EXPECT_EQ(AVI_write_audio(avi, pcm.data(), 0), 0);  // nothing to write
    ASSERT_EQ(AVI_close(avi), 0);

    testavi::Avi back = testavi::ReadAvi(path.string());
    ASSERT_TRUE(back.opened);
    const testavi::Stream* video = back.Find(AVMEDIA_TYPE_VIDEO);
    const testavi::Stream* audio = back.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video->tag, MKTAG('H', '2', '6', '4'));
    EXPECT_EQ(video->width, 352);
    EXPECT_EQ(av_q2d(video->frameRate), 25.0);
    ASSERT_EQ(video->packets.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(video->packets[i], frames[i].data) << i;
        EXPECT_EQ(video->keys[i], frames[i].key) << i;
    }
    EXPECT_EQ(audio->codec, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(audio->sampleRate, 8000);
    EXPECT_EQ(audio->channels, 1);
    EXPECT_EQ(audio->bytes, pcm.size() * frames.size());

    auto tags = testavi::ChunkTags(path.string());
    // One "indx" for each of the two streams, and one index chunk for each: "ix00" for stream 0,
    // the video, and "ix01" for stream 1, the audio. The old "idx1" must be there as well.
    EXPECT_EQ(Count(tags, "indx"), 2);
    EXPECT_EQ(Count(tags, "ix00"), 1);
    EXPECT_EQ(Count(tags, "ix01"), 1);
    EXPECT_EQ(Count(tags, "LIST:odml"), 1);
    EXPECT_EQ(Count(tags, "idx1"), 1);
}

TEST_F(AviWriter, AllZeroAudioGivesNoAudioStreamAndNoFramesStillGivesAFile) {
    fs::path path = dir_ / "silent.avi";
    avi_t* avi = AVI_open_output_file(path.wstring().c_str());
    ASSERT_NE(avi, nullptr);
    AVI_set_video(avi, 352, 288, 0.0, "H264");
    AVI_set_audio(avi, 0, 0, 0, 0, 0);
    // With every audio value zero there is no stream to take the sound, so the write must report
    // an error and the close must still succeed.
    EXPECT_NE(AVI_write_audio(avi, "abcd", 4), 0);
    ASSERT_EQ(AVI_close(avi), 0);
    testavi::Avi back = testavi::ReadAvi(path.string());
    ASSERT_EQ(back.streams.size(), 1u);
    EXPECT_EQ(back.streams[0].type, AVMEDIA_TYPE_VIDEO);
    EXPECT_TRUE(back.streams[0].packets.empty());
}

TEST_F(AviWriter, OutputThatCannotBeCreatedGivesNull) {
    // The folder "missing" is not made first, so the open has no place to put the file.
    fs::path path = dir_ / "missing" / "out.avi";
    EXPECT_EQ(AVI_open_output_file(path.wstring().c_str()), nullptr);
    EXPECT_EQ(AVI_open_output_file(L""), nullptr);
}

TEST_F(AviWriter, WideNameReachesTheFileSystemAsUtf8) {
    std::wstring path = dir_.wstring() + L"/\u8f6c\u6362\u540e.avi";
    avi_t* avi = AVI_open_output_file(path.c_str());
    ASSERT_NE(avi, nullptr);
    AVI_set_video(avi, 352, 288, 25.0, "H264");
    ASSERT_EQ(AVI_close(avi), 0);
    // The same three characters spelled as UTF-8 bytes, three for each: U+8F6C becomes E8 BD AC.
    EXPECT_TRUE(fs::exists(dir_.string() + "/\xe8\xbd\xac\xe6\x8d\xa2\xe5\x90\x8e.avi"));
}

}  // namespace
