/*
 * Feeds H.264 access units to libavcodec one at a time and opens the codec again when the picture
 * size differs from the expected one. Decode and DecodeInPlace share DecodeToFrame, which leaves
 * its result in picture_; the first then copies the pixels out, the second moves the frame
 * reference into the caller's holder. The lock is recursive because Recreate holds it while
 * calling Destroy and Create.
 */
#include "media/codecs/h264_decoder.h"

#include <cstdint>
#include <cstring>

#include "media/codecs/decoded_picture.h"
#include "media/codecs/h264_decoder_sps.h"
#include "media/video/picture_planes.h"
#include "platform/vector_state.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

constexpr WORD kFallbackWidth = 1920;
constexpr WORD kFallbackHeight = 1080;
constexpr BYTE kFrameTypeWithSps = 3;

void KeepLibraryQuiet() {
    // The log level is global to the process, so setting it once serves every decoder object.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

CH264Decoder::CH264Decoder() {
    KeepLibraryQuiet();
}

// The free functions accept null pointers, so an object that never decoded is destroyed the same
// way. The packet does not own input_ at this point, since DecodeAu takes the buffer back after
// each send, so input_ is released once only.
CH264Decoder::~CH264Decoder() {
    Destroy();
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    av_buffer_unref(&input_);
}

// An open decoder is left as it is; the new size matters when the next SPS or picture is compared
// with it.
int CH264Decoder::SetSize(WORD width, WORD height) {
    expectedWidth_ = width;
    expectedHeight_ = height;
    return 1;
}

// The frame, the packet and the input buffer stay allocated for the next decoder. The result is 0
// when there was nothing to close.
int CH264Decoder::Destroy() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!decoder_) return 0;
    avcodec_free_context(&decoder_);
    return 1;
}

// decoder_ must be null on entry, because the pointer is overwritten without being freed; Recreate
// closes the old context first. The result is 1 even if the codec could not be opened, so it does
// not tell whether decoding will work.
int CH264Decoder::Create(WORD width, WORD height) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    expectedWidth_ = width;
    expectedHeight_ = height;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx) {
        // One access unit in, its picture out: no frame threads, no reordering delay.
        ctx->thread_count = 1;
        ctx->thread_type = 0;
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        ctx->coded_width = width;
        ctx->coded_height = height;
        // Freeing the context also sets ctx to null, which is what decoder_ then receives.
        if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    }
    decoder_ = ctx;  // null after a failure: the next decode fails and re-creates
    if (!picture_) picture_ = av_frame_alloc();
    if (!packet_) packet_ = av_packet_alloc();
    return 1;
}

int CH264Decoder::Recreate(WORD width, WORD height) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (decoder_) Destroy();
    return Create(width, height);
}

int CH264Decoder::GetSpsSize(const BYTE* data, DWORD length, WORD* width, WORD* height) {
    if (!data || !width || !height) return 0;
    std::ptrdiff_t header = h264::FindStartCode(data, length);
    // The low five bits of the NAL header are the unit type, and 7 is an SPS: 0x67 & 0x1F gives 7.
    if (header < 0 || (data[header] & 0x1F) != 7) return 0;
    h264::SpsSize size;
    std::size_t payload = static_cast<std::size_t>(header) + 1;
    if (!h264::ParseSps(data + payload, length - payload, &size)) return 0;
    // The SPS counts 16-pixel units: 80 by 45 gives 1280 by 720. Cropping is not read, so the
    // decoded picture can be smaller than this size. A width of 4096 units gives 65536, which no
    // longer fits a WORD and is refused below.
    std::uint64_t w = std::uint64_t{size.widthInMbs} * 16;
    std::uint64_t h = std::uint64_t{size.heightInMapUnits} * 16;
    if (w > 0xFFFF || h > 0xFFFF) return 0;  // not a size the callers can be told
    if (h == 1072) h = 1080;
    *width = static_cast<WORD>(w);
    *height = static_cast<WORD>(h);
    return 1;
}

// Takes no lock itself: the caller must hold lock_, as DecodeToFrame does.
CH264Decoder::AuResult CH264Decoder::DecodeAu(const BYTE* data, DWORD length) {
    if (!decoder_ || !packet_ || !picture_) return AuResult::Failed;
    // libavcodec reads past the end of its input: give it a padded copy. The copy's buffer is
    // kept from one unit to the next and lent to the packet for the send, in which the library
    // takes its own reference; it drops that once the unit is decoded, so the buffer is
    // written again in place. Nothing is allocated per unit here, and only the padding is
    // cleared.
    const std::size_t padded = std::size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE;
    // Packet sizes are int, so this limit also keeps the cast of length below in range.
    if (padded > INT32_MAX) return AuResult::Failed;
    // A buffer that the decoder still references is not writable. Dropping our reference and
    // allocating another leaves the decoder's data untouched.
    if (!input_ || std::size_t(input_->size) < padded || !av_buffer_is_writable(input_)) {
        av_buffer_unref(&input_);
        input_ = av_buffer_alloc(padded);
        if (!input_) return AuResult::Failed;
    }
    std::memcpy(input_->data, data, length);
    std::memset(input_->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->buf = input_;
    packet_->data = input_->data;
    packet_->size = static_cast<int>(length);
    platform::ClearUpperVectorState();
    int sent = avcodec_send_packet(decoder_, packet_);
    // Lent, not owned: the packet gives the buffer back without a release.
    packet_->buf = nullptr;
    packet_->data = nullptr;
    packet_->size = 0;
    // EAGAIN on sending means that output is waiting to be read, so the receive below still goes
    // ahead.
    if (sent < 0 && sent != AVERROR(EAGAIN)) return AuResult::Failed;
    av_frame_unref(picture_);
    int received = avcodec_receive_frame(decoder_, picture_);
    // The decoder wants more input. This is kept apart from Failed so that DecodeToFrame does not
    // rebuild a working decoder.
    if (received == AVERROR(EAGAIN)) return AuResult::NoPicture;
    if (received < 0) return AuResult::Failed;
    return AuResult::Picture;
}

// DecodeToFrame does not look at the pixel format, so a 4:2:2 picture, for example, is turned down
// here before the output is touched.
int CH264Decoder::CopyPicture(BYTE* output, DWORD capacity, DWORD* pictureLength, WORD* width,
                              WORD* height) const {
    PicturePlanes planes;
    if (!FramePlanes(picture_, &planes) || planes.PackedBytes() > capacity) return 0;
    planes.PackTo(output);
    *pictureLength = static_cast<DWORD>(planes.PackedBytes());
    *width = static_cast<WORD>(planes.width);
    *height = static_cast<WORD>(planes.height);
    return 1;
}

// Allows one rebuild after a failure and one after a size change, so a unit is decoded at most
// three times. A frame of another type that arrives before any decoder exists fails in DecodeAu,
// and the retry then creates the decoder at the fallback size.
bool CH264Decoder::DecodeToFrame(const BYTE* data, DWORD length, BYTE frameType, WORD* width,
                                 WORD* height) {
    if (frameType == kFrameTypeWithSps) {
        WORD spsWidth = 0, spsHeight = 0;
        if (GetSpsSize(data, length, &spsWidth, &spsHeight)) {
            if (width) *width = spsWidth;
            if (height) *height = spsHeight;
            // Key frames that repeat the expected size keep the open decoder and its reference
            // pictures.
            if (!decoder_ || spsWidth != expectedWidth_ || spsHeight != expectedHeight_)
                Recreate(spsWidth, spsHeight);
        } else if (!decoder_) {
            Create(kFallbackWidth, kFallbackHeight);
        }
    }
    bool retried = false;
    bool resized = false;
    std::unique_lock<std::recursive_mutex> hold(lock_);
    for (;;) {
        AuResult result = DecodeAu(data, length);
        if (result == AuResult::NoPicture) return false;
        if (result == AuResult::Failed) {
            if (retried) return false;
            retried = true;
            hold.unlock();
            Recreate(kFallbackWidth, kFallbackHeight);
            hold.lock();
            continue;
        }
        // With 1920x1080 expected and a 1280x720 picture received, Recreate makes 1280x720 the
        // expected size and the loop decodes the same unit again with the new context.
        if (picture_->width == expectedWidth_ && picture_->height == expectedHeight_) return true;
        if (resized) return true;  // a decoder made for this size gave it again: take it
        resized = true;
        int pw = picture_->width, ph = picture_->height;
        hold.unlock();
        Recreate(static_cast<WORD>(pw), static_cast<WORD>(ph));
        hold.lock();
    }
}

int CH264Decoder::Decode(const BYTE* data, DWORD length, BYTE frameType, BYTE* output,
                         DWORD capacity, DWORD* pictureLength, WORD* width, WORD* height) {
    if (!data || !output || !pictureLength || length == 0) return 0;
    if (!DecodeToFrame(data, length, frameType, width, height)) return 0;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    WORD pw = 0, ph = 0;
    if (!CopyPicture(output, capacity, pictureLength, &pw, &ph)) return 0;
    // The picture's own size replaces the SPS size that DecodeToFrame may have stored here.
    if (width) *width = pw;
    if (height) *height = ph;
    return 1;
}

int CH264Decoder::DecodeInPlace(const BYTE* data, DWORD length, BYTE frameType, DecodedPicture* out,
                                WORD* width, WORD* height) {
    if (!data || !out || length == 0) return 0;
    if (!DecodeToFrame(data, length, frameType, width, height)) return 0;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Take empties picture_ but leaves the frame allocated, so the next unit can be received into
    // it.
    if (!out->Take(picture_)) return 0;
    if (width) *width = static_cast<WORD>(out->Planes().width);
    if (height) *height = static_cast<WORD>(out->Planes().height);
    return 1;
}
