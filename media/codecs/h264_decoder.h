// One H.264 decoder per reading handle: one access unit in, its planar 4:2:0 picture out
// (luma, then Cr, then Cb: YV12 order), sized to the stream from the key frames' SPS.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/win_types.h"

class DecodedPicture;
struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CH264Decoder {
  public:
    CH264Decoder();
    virtual ~CH264Decoder();
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    // Stores the expected picture size only.
    int SetSize(WORD width, WORD height);

    // Decodes one access unit into `output` (capacity bytes). 1 when a picture was written:
    // then *length, *width and *height describe that picture. 0 otherwise; a picture larger
    // than the capacity is not written. A key frame's SPS size is reported even when no
    // picture comes out.
    int Decode(const BYTE* data, DWORD length, BYTE frameType, BYTE* output, DWORD capacity,
               DWORD* pictureLength, WORD* width, WORD* height);
    // Decodes as Decode does, but lends the picture to `out` instead of copying it (its
    // former picture is let go). 1 when a picture came; `out` is unchanged otherwise.
    int DecodeInPlace(const BYTE* data, DWORD length, BYTE frameType, DecodedPicture* out,
                      WORD* width, WORD* height);

    int Destroy();
    int Create(WORD width, WORD height);
    int Recreate(WORD width, WORD height);

    // 1 with the size from the SPS the frame begins with, 0 when it does not begin with one.
    static int GetSpsSize(const BYTE* data, DWORD length, WORD* width, WORD* height);

    WORD expectedWidth() const { return expectedWidth_; }
    WORD expectedHeight() const { return expectedHeight_; }

  private:
    enum class AuResult { Picture, NoPicture, Failed };
    AuResult DecodeAu(const BYTE* data, DWORD length);
    // Decodes the unit into picture_ (made again for a new size); true when a picture came.
    bool DecodeToFrame(const BYTE* data, DWORD length, BYTE frameType, WORD* width, WORD* height);
    int CopyPicture(BYTE* output, DWORD capacity, DWORD* pictureLength, WORD* width,
                    WORD* height) const;

    AVCodecContext* decoder_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVBufferRef* input_ = nullptr;  // padded copy of the access unit, kept across frames
    std::recursive_mutex lock_;
    WORD expectedWidth_ = 0;
    WORD expectedHeight_ = 0;
};
