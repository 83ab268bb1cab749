/*
 * Accepts only 8-bit planar 4:2:0 frames of a bounded size, and holds one such frame by reference.
 * Take checks the incoming frame before it touches the holder, so a refused frame leaves the
 * earlier picture in place.
 */
#include "media/codecs/decoded_picture.h"

#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

bool FramePlanes(const AVFrame* frame, PicturePlanes* planes) {
    if (!frame || (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P))
        return false;
    // A negative linesize fails here too. The two chroma strides must match because a single
    // chromaPitch serves both planes.
    if (frame->width <= 0 || frame->height <= 0 || frame->width > 0xFFFF ||
        frame->height > 0xFFFF || frame->linesize[0] < frame->width ||
        frame->linesize[1] < frame->width / 2 || frame->linesize[1] != frame->linesize[2])
        return false;
    planes->luma = frame->data[0];
    planes->cb = frame->data[1];
    planes->cr = frame->data[2];
    planes->lumaPitch = frame->linesize[0];
    planes->chromaPitch = frame->linesize[1];
    planes->width = frame->width;
    planes->height = frame->height;
    return true;
}

DecodedPicture::DecodedPicture() = default;

DecodedPicture::~DecodedPicture() {
    av_frame_free(&frame_);
}

// Only the buffers are released; the AVFrame itself stays for the next Take.
void DecodedPicture::Reset() {
    if (frame_) av_frame_unref(frame_);
    planes_ = PicturePlanes{};
}

void DecodedPicture::Swap(DecodedPicture& other) {
    std::swap(frame_, other.frame_);
    std::swap(planes_, other.planes_);
}

bool DecodedPicture::Take(AVFrame* frame) {
    PicturePlanes planes;
    if (!FramePlanes(frame, &planes)) return false;
    if (!frame_) frame_ = av_frame_alloc();  // once per holder, not per picture
    if (!frame_) return false;
    // av_frame_move_ref overwrites its destination without releasing it, so the former picture
    // must go first.
    av_frame_unref(frame_);
    av_frame_move_ref(frame_, frame);  // the same buffers: the planes stay where they are
    planes_ = planes;
    return true;
}
