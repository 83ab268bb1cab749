/*
 * Drives CH264Decoder with two kinds of input: frames from the fixture encoder, whose decoded
 * pixels are measured against their sources, and sequence parameter sets built bit by bit, which
 * isolate the size parser. Encoded frames go through DecodeFrame, or straight to Decode where the
 * type, buffer or outputs are unusual. A decoder carries its references and expected size from
 * call to call, so frames are fed in stream order except where a missing key frame is the point.
 * MakeSps arranges BitWriter's elements into a set for the static GetSpsSize, which needs no
 * decoder.
 */
#include "media/codecs/h264_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/codecs/decoded_picture.h"
#include "tests/fixtures/h264_encoder.h"

namespace {

using fixtures::EncodedFrame;
using fixtures::H264Settings;
using fixtures::I420Picture;

// Outcome of one Decode call. The picture is cut to the reported length on success and is empty on
// failure, so a size check cannot pass on leftover fill bytes.
struct Decoded {
    int result = 0;
    std::vector<BYTE> picture;
    WORD width = 0, height = 0;
};

// Passes type 3 for key frames and 1 for the rest. The default capacity of 2,097,152 bytes holds a
// 704x576 picture (608,256 bytes) but not a 1920x1072 one (3,087,360), so larger streams must pass
// their own.
Decoded DecodeFrame(CH264Decoder& decoder, const EncodedFrame& frame, DWORD capacity = 0x200000) {
    Decoded out;
    out.picture.assign(capacity, 0xEE);
    DWORD length = 0;
    out.result =
        decoder.Decode(frame.data.data(), static_cast<DWORD>(frame.data.size()), frame.key ? 3 : 1,
                       out.picture.data(), capacity, &length, &out.width, &out.height);
    out.picture.resize(out.result ? length : 0);
    return out;
}

// PSNR of a YV12 picture against the I420 source it was encoded from.
double Psnr(const std::vector<BYTE>& yv12, const I420Picture& i420, int w, int h) {
    // In 4:2:0 each chroma plane has half the width and half the height, hence a quarter of the
    // luma samples.
    size_t luma = size_t(w) * h, chroma = luma / 4;
    double sum = 0;
    auto add = [&](const BYTE* a, const BYTE* b, size_t n) {
        // The bytes are promoted to int before the subtraction, so a negative difference squares
        // correctly.
        for (size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * (a[i] - b[i]);
    };
    add(yv12.data(), i420.data(), luma);
    add(yv12.data() + luma, i420.data() + luma + chroma, chroma);  // Cr against V
    add(yv12.data() + luma + chroma, i420.data() + luma, chroma);  // Cb against U
    double mse = sum / double(luma + 2 * chroma);
    // Identical pictures would divide by zero, so they score a fixed 99. As a scale for the
    // thresholds, 35 dB corresponds to a mean squared error of about 20.6.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(H264Decoder, EveryFrameComesOutAtOnceCloseToTheSource) {
    H264Settings s;
    s.keyInterval = 10;
    std::vector<I420Picture> sources;
    auto frames = fixtures::EncodeTestSequence(s, 30, &sources);
    CH264Decoder decoder;
    for (size_t i = 0; i < frames.size(); ++i) {
        Decoded d = DecodeFrame(decoder, frames[i]);
        // Result 1 on each call means no picture is held back. Picture i is then compared with
        // source i, so a delay of even one frame would show here or in the PSNR.
        ASSERT_EQ(d.result, 1) << "frame " << i;
        ASSERT_EQ(d.width, 352);
        ASSERT_EQ(d.height, 288);
        ASSERT_EQ(d.picture.size(), 352u * 288 * 3 / 2);
        EXPECT_GT(Psnr(d.picture, sources[i], 352, 288), 35.0) << "frame " << i;
    }
    EXPECT_EQ(decoder.expectedWidth(), 352);
    EXPECT_EQ(decoder.expectedHeight(), 288);
}

// A picture lent in place is the copied picture's pixels, and a held one stays as it was
// while the decoder goes on: its next pictures go into other buffers.
TEST(H264Decoder, APictureLentInPlaceStaysWhileLaterOnesAreDecoded) {
    H264Settings s;
    s.keyInterval = 10;
    std::vector<I420Picture> sources;
    auto frames = fixtures::EncodeTestSequence(s, 12, &sources);
    // Two decoders take the same frames, because each has to build up its own reference pictures;
    // sharing one would decode every frame twice.
    CH264Decoder copying, lending;
    // Declared outside the loop so that it outlives the per-frame holder, which is destroyed at
    // the end of each pass.
    DecodedPicture held;
    std::vector<BYTE> heldPixels;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Decoded copied = DecodeFrame(copying, frames[i]);
        DecodedPicture lent;
        WORD w = 0, h = 0;
        ASSERT_EQ(lending.DecodeInPlace(frames[i].data.data(), DWORD(frames[i].data.size()),
                                        frames[i].key ? 3 : 1, &lent, &w, &h),
                  1);
        ASSERT_EQ(w, 352);
        ASSERT_EQ(h, 288);
        // PackTo writes the planes without gaps, which makes the lent picture comparable byte for
        // byte with what Decode copies out.
        std::vector<BYTE> packed(lent.Planes().PackedBytes());
        lent.Planes().PackTo(packed.data());
        EXPECT_EQ(packed, copied.picture);
        if (i == 2) {
            // The swap moves picture 2 into the outer holder and leaves the empty one in lent.
            // Nine more pictures (3 to 11) are decoded while it is held.
            held.Swap(lent);
            heldPixels = packed;
        }
    }
    std::vector<BYTE> after(held.Planes().PackedBytes());
    held.Planes().PackTo(after.data());
    EXPECT_EQ(after, heldPixels);
    EXPECT_GT(Psnr(after, sources[2], 352, 288), 35.0);
    // A unit that gives no picture leaves the holder as it was.
    const BYTE garbage[] = {0, 0, 0, 1, 0x65, 0x12, 0x34};
    EXPECT_EQ(lending.DecodeInPlace(garbage, sizeof garbage, 1, &held, nullptr, nullptr), 0);
    held.Planes().PackTo(after.data());
    EXPECT_EQ(after, heldPixels);
}

TEST(H264Decoder, PlanesComeOutAsLumaThenCrThenCb) {
    H264Settings s;
    fixtures::H264Encoder encoder(s);
    // A red picture: Cb low, Cr high.
    EncodedFrame frame = encoder.Encode(fixtures::MakeSolidPicture(352, 288, 81, 90, 240));
    CH264Decoder decoder;
    Decoded d = DecodeFrame(decoder, frame);
    ASSERT_EQ(d.result, 1);
    // The samples read below lie halfway into each plane: 50688 in luma and 12672 in each chroma
    // plane. With the chroma planes exchanged, the Cr check would meet about 90 instead of 240.
    size_t luma = 352 * 288, chroma = luma / 4;
    EXPECT_NEAR(d.picture[luma / 2], 81, 3);
    EXPECT_NEAR(d.picture[luma + chroma / 2], 240, 3);
    EXPECT_NEAR(d.picture[luma + chroma + chroma / 2], 90, 3);
}

TEST(H264Decoder, SizeChangeIsReportedWithThePicture) {
    H264Settings small;
    H264Settings large;
    large.width = 704;
    large.height = 576;
    auto first = fixtures::EncodeTestSequence(small, 3);
    auto second = fixtures::EncodeTestSequence(large, 3);
    // One decoder takes both streams without being reset, so the first large frame has to bring
    // the new size along with its picture.
    CH264Decoder decoder;
    for (auto& f : first) EXPECT_EQ(DecodeFrame(decoder, f).width, 352);
    for (auto& f : second) {
        Decoded d = DecodeFrame(decoder, f);
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.width, 704);
        EXPECT_EQ(d.height, 576);
        EXPECT_EQ(d.picture.size(), 704u * 576 * 3 / 2);
    }
    EXPECT_EQ(decoder.expectedWidth(), 704);
}

TEST(H264Decoder, A1072LineStreamReportsThePicturesOwnSize) {
    H264Settings s;
    s.width = 1920;
    s.height = 1072;
    auto frames = fixtures::EncodeTestSequence(s, 2);
    CH264Decoder decoder;
    for (auto& f : frames) {
        // The buffer is sized for 1080 lines (3,110,400 bytes), since the default capacity is too
        // small for this picture.
        Decoded d = DecodeFrame(decoder, f, 1920 * 1080 * 3 / 2);
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.width, 1920);
        EXPECT_EQ(d.height, 1072);  // the SPS says 1080; the picture is what was written
        EXPECT_EQ(d.picture.size(), 1920u * 1072 * 3 / 2);
    }
}

TEST(H264Decoder, PictureLargerThanTheBufferIsNotWritten) {
    auto frames = fixtures::EncodeTestSequence(H264Settings{}, 1);
    CH264Decoder decoder;
    // One byte less than the 152,064 the picture needs, the closest size that has to be refused.
    DWORD capacity = 352 * 288 * 3 / 2 - 1;
    std::vector<BYTE> out(capacity, 0xEE);
    // An arbitrary non-zero start value, so that the check below can tell an untouched length from
    // one that was set to zero.
    DWORD length = 7;
    WORD w = 0, h = 0;
    EXPECT_EQ(decoder.Decode(frames[0].data.data(), DWORD(frames[0].data.size()), 3, out.data(),
                             capacity, &length, &w, &h),
              0);
    EXPECT_EQ(length, 7u);
    for (BYTE b : out) ASSERT_EQ(b, 0xEE);
}

TEST(H264Decoder, NonKeyFirstFrameGivesNothingThenTheKeyFrameDecodes) {
    auto frames = fixtures::EncodeTestSequence(H264Settings{}, 2);
    CH264Decoder decoder;
    // Frame 1 refers to a picture this decoder has never seen. The failed call still settles an
    // expected size of 1920, which the key frame then has to replace with 352.
    EXPECT_EQ(DecodeFrame(decoder, frames[1]).result, 0);
    EXPECT_EQ(decoder.expectedWidth(), 1920);  // the fallback decoder
    Decoded d = DecodeFrame(decoder, frames[0]);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.width, 352);
}

TEST(H264Decoder, KeyFrameOfTypeFiveWithoutSizeHintStillDecodes) {
    auto frames = fixtures::EncodeTestSequence(H264Settings{}, 1);
    CH264Decoder decoder;
    std::vector<BYTE> out(0x200000);
    DWORD length = 0;
    WORD w = 0, h = 0;
    // Type 5 stands in for the 3 that DecodeFrame gives to key frames; the picture and its size
    // must come out just the same.
    EXPECT_EQ(decoder.Decode(frames[0].data.data(), DWORD(frames[0].data.size()), 5, out.data(),
                             DWORD(out.size()), &length, &w, &h),
              1);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
}

TEST(H264Decoder, GarbageFailsWithoutCrashing) {
    std::vector<BYTE> junk(500);
    // A fixed pattern keeps the test repeatable. Neighbouring bytes differ by 37 modulo 256, so
    // two zeros never meet and no second start code appears by chance.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = BYTE(i * 37 + 11);
    junk[0] = junk[1] = junk[2] = 0;
    junk[3] = 1;
    junk[4] = 0x65;
    CH264Decoder decoder;
    std::vector<BYTE> out(0x200000);
    DWORD length = 0;
    WORD w = 0, h = 0;
    EXPECT_EQ(decoder.Decode(junk.data(), DWORD(junk.size()), 1, out.data(), DWORD(out.size()),
                             &length, &w, &h),
              0);
    EXPECT_EQ(decoder.Decode(nullptr, 10, 1, out.data(), DWORD(out.size()), &length, &w, &h), 0);
}

// Writes H.264 syntax elements, MSB first.
class BitWriter {
  public:
    // Writes the low count bits of value, highest first; bits above them are dropped.
    void Bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
    }
    // Unsigned Exp-Golomb: value + 1 in binary, preceded by one zero for each bit after its
    // leading one. For 21 the code is 22, or 10110, so four zeros go first: 000010110. The 64-bit
    // sum keeps 0xFFFFFFFF from wrapping to zero.
    void Ue(std::uint32_t value) {
        std::uint64_t code = std::uint64_t(value) + 1;
        int len = 0;
        while ((code >> len) > 1) ++len;
        for (int i = 0; i < len; ++i) Bit(0);
        for (int i = len; i >= 0; --i) Bit((code >> i) & 1);
    }
    // Maps signed values onto unsigned ones, positives to odd and the rest to even: 0, 1, -1, 2
    // become 0, 1, 2, 3.
    void Se(std::int32_t v) { Ue(v > 0 ? std::uint32_t(2 * v - 1) : std::uint32_t(-2 * v)); }
    std::vector<BYTE> Finish(bool threeByteStart = false) {
        Bit(1);  // rbsp stop bit
        while (bits_ % 8) Bit(0);
        std::vector<BYTE> out =
            threeByteStart ? std::vector<BYTE>{0, 0, 1} : std::vector<BYTE>{0, 0, 0, 1};
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

  private:
    void Bit(int b) {
        // A new zero byte is started at each multiple of eight, so only one-bits need storing.
        // With bits_ at 9, for example, the mask is 0x40 in the second byte.
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= BYTE(0x80 >> (bits_ % 8));
        ++bits_;
    }
    std::vector<BYTE> bytes_;
    size_t bits_ = 0;
};

// The defaults describe a baseline 352x288 stream: (21 + 1) * 16 by (17 + 1) * 16.
struct SpsFields {
    std::uint32_t profile = 66, spsId = 0, bitDepthMinus8 = 0, pocType = 0, pocCycle = 0;
    std::uint32_t refFrames = 1, widthMbsMinus1 = 21, heightUnitsMinus1 = 17;
    bool scalingLists = false;
};

// Elements must be written in the order of the standard's SPS syntax, because none of them is
// labelled: one left out or misplaced shifts the meaning of everything after it. The set ends with
// frame_mbs_only_flag.
std::vector<BYTE> MakeSps(const SpsFields& f, bool threeByteStart = false) {
    BitWriter w;
    w.Bits(0x67, 8);
    w.Bits(f.profile, 8);
    w.Bits(0, 8);
    w.Bits(30, 8);
    w.Ue(f.spsId);
    // These elements exist only in the high profiles; a baseline set goes straight on to the frame
    // number length.
    if (f.profile >= 100) {
        w.Ue(1);  // 4:2:0
        w.Ue(f.bitDepthMinus8);
        w.Ue(f.bitDepthMinus8);
        w.Bits(0, 1);
        w.Bits(f.scalingLists, 1);
        if (f.scalingLists)
            for (int i = 0; i < 8; ++i) {
                w.Bits(1, 1);
                // The first delta moves the scale from its initial 8 to 12 and the zeros keep it
                // there. As it never reaches zero, a parser has to consume all 16 or 64 deltas
                // before the next list.
                for (int j = 0; j < (i < 6 ? 16 : 64); ++j) w.Se(j == 0 ? 4 : 0);
            }
    }
    w.Ue(0);  // log2_max_frame_num_minus4
    w.Ue(f.pocType);
    if (f.pocType == 0) w.Ue(0);
    if (f.pocType == 1) {
        w.Bits(0, 1);
        w.Se(0);
        w.Se(0);
        w.Ue(f.pocCycle);
        // The bound limits the output for a huge count while still writing the cycles of 255 and
        // 256 used below in full.
        for (std::uint32_t i = 0; i < f.pocCycle && i < 300; ++i) w.Se(-1);
    }
    w.Ue(f.refFrames);
    w.Bits(0, 1);
    w.Ue(f.widthMbsMinus1);
    w.Ue(f.heightUnitsMinus1);
    w.Bits(1, 1);  // frame_mbs_only_flag
    return w.Finish(threeByteStart);
}

TEST(H264Decoder, SpsSizeCases) {
    struct Case {
        const char* name;
        SpsFields fields;
        int result;
        WORD width, height;
    };
    SpsFields hd;
    hd.widthMbsMinus1 = 119;
    hd.heightUnitsMinus1 = 66;  // 1072 lines
    SpsFields high = hd;
    high.profile = 100;
    high.scalingLists = true;
    SpsFields pocCycle;
    pocCycle.pocType = 1;
    pocCycle.pocCycle = 255;
    // Takes a copy and changes it, so each refused case differs from an accepted one in a single
    // field.
    auto with = [](SpsFields f, auto change) {
        change(f);
        return f;
    };
    // Limits are tested from both sides where that is cheap: a cycle of 255 passes and 256 does
    // not. Refused sets expect 0 by 0 because the outputs start at zero and must stay so.
    const Case cases[] = {
        {"baseline CIF", SpsFields{}, 1, 352, 288},
        {"1072 reported as 1080", hd, 1, 1920, 1080},
        {"high profile with scaling lists", high, 1, 1920, 1080},
        {"poc cycle of 255", pocCycle, 1, 352, 288},
        {"sps id 32", with(SpsFields{}, [](SpsFields& f) { f.spsId = 32; }), 0, 0, 0},
        {"bit depth 13", with(high, [](SpsFields& f) { f.bitDepthMinus8 = 5; }), 0, 0, 0},
        {"poc type 3", with(SpsFields{}, [](SpsFields& f) { f.pocType = 3; }), 0, 0, 0},
        {"poc cycle 256", with(pocCycle, [](SpsFields& f) { f.pocCycle = 256; }), 0, 0, 0},
        {"31 reference frames", with(SpsFields{}, [](SpsFields& f) { f.refFrames = 31; }), 0, 0, 0},
        {"width of 0x7FFFFFF mbs",
         with(SpsFields{}, [](SpsFields& f) { f.widthMbsMinus1 = 0x7FFFFFE; }), 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> sps = MakeSps(c.fields);
        WORD w = 0, h = 0;
        EXPECT_EQ(CH264Decoder::GetSpsSize(sps.data(), DWORD(sps.size()), &w, &h), c.result)
            << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }
}

TEST(H264Decoder, SpsFoundOnlyWhereTheFrameBeginsWithOne) {
    WORD w = 0, h = 0;
    std::vector<BYTE> three = MakeSps(SpsFields{}, true);
    EXPECT_EQ(CH264Decoder::GetSpsSize(three.data(), DWORD(three.size()), &w, &h), 1);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);

    std::vector<BYTE> sps = MakeSps(SpsFields{});
    // The default set takes 12 bytes with its start code, so the cuts run from 5, which leaves
    // only the header byte, to 10.
    for (size_t cut = 5; cut < sps.size() - 1; ++cut)  // truncated sets never read past the end
        EXPECT_EQ(CH264Decoder::GetSpsSize(sps.data(), DWORD(cut), &w, &h), 0) << cut;

    // A frame that begins with a picture parameter set gives no size, and a key frame
    // like that makes the fallback decoder.
    std::vector<BYTE> pps = {0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80};
    // The set appended here is valid by itself, so a result of 0 shows that the search does not go
    // beyond the first unit.
    pps.insert(pps.end(), sps.begin(), sps.end());
    EXPECT_EQ(CH264Decoder::GetSpsSize(pps.data(), DWORD(pps.size()), &w, &h), 0);
    CH264Decoder decoder;
    std::vector<BYTE> out(0x200000);
    DWORD length = 0;
    decoder.Decode(pps.data(), DWORD(pps.size()), 3, out.data(), DWORD(out.size()), &length, &w,
                   &h);
    EXPECT_EQ(decoder.expectedWidth(), 1920);
    EXPECT_EQ(decoder.expectedHeight(), 1080);

    // The low five bits of 7 are the SPS unit type, so only the lack of a start code can cause the
    // refusal.
    std::vector<BYTE> noStart(100, 7);
    EXPECT_EQ(CH264Decoder::GetSpsSize(noStart.data(), DWORD(noStart.size()), &w, &h), 0);
}

}  // namespace
