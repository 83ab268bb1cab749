// A picture lent by a decoder: it holds a reference on the decoder's frame, so its planes stay
// valid and unchanged while it is kept, however many pictures the decoder makes meanwhile (the
// decoder writes each new picture into another buffer of its pool). Moving it in and out of a
// decoder copies no pixels.
#pragma once

#include "media/video/picture_planes.h"

struct AVFrame;

// The planes of a decoded frame in place: false for a frame that is not 4:2:0 of a size that
// fits a WORD, with rows at least as long as the picture is wide.
bool FramePlanes(const AVFrame* frame, PicturePlanes* planes);

class DecodedPicture {
  public:
    DecodedPicture();
    ~DecodedPicture();
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;

    bool Empty() const { return planes_.Empty(); }
    const PicturePlanes& Planes() const { return planes_; }
    // Lets go of the picture.
    void Reset();
    void Swap(DecodedPicture& other);

    // Decoder side: takes the frame's picture (a 4:2:0 frame of a size that fits a WORD),
    // leaving `frame` empty. False, with nothing changed, for any other frame.
    bool Take(AVFrame* frame);

  private:
    AVFrame* frame_ = nullptr;
    PicturePlanes planes_;
};
