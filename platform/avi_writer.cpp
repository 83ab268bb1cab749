/*
 * Writes H.264 frames and PCM audio to an AVI file through libavformat, behind a handle that holds
 * the muxer, its streams and the running timestamps. The order of calls is open, declare the
 * streams, write packets, close; the first packet writes the header, and declarations after that
 * are ignored. Failed writes leave a lasting mark on the handle, so later writes and the close
 * report failure too. Closing finishes the file, then reopens it by path to add the OpenDML index.
 */
#include "platform/avi_writer.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/avi_writer_odml.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

struct avi_t {
    std::string path;
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    AVPacket* packet = nullptr;
    // Set at the first attempt to write the header, whether or not it succeeds, so there is no
    // second attempt.
    bool headerWritten = false;
    // Once true it stays true: WriteHeader then returns false, which stops further packets and the
    // trailer.
    bool failed = false;
    // Frames written so far, which is also the timestamp of the next frame.
    std::int64_t videoFrames = 0;
    std::int64_t audioSamples = 0;
    // Bytes of one sample across all channels; at least 1 once an audio stream is declared.
    int audioBlockAlign = 0;
};

namespace {

// Encodes each wide character as one code point, since avio_open takes UTF-8 names. U+00E9 becomes
// the two bytes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
std::string Utf8FromWide(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

AVCodecID PcmCodec(int bits) {
    switch (bits) {
        case 8:
            return AV_CODEC_ID_PCM_U8;
        case 16:
            return AV_CODEC_ID_PCM_S16LE;
        case 24:
            return AV_CODEC_ID_PCM_S24LE;
        case 32:
            return AV_CODEC_ID_PCM_S32LE;
        default:
            return AV_CODEC_ID_NONE;
    }
}

bool WriteHeader(avi_t* avi) {
    if (avi->headerWritten) return !avi->failed;
    avi->headerWritten = true;
    if (!avi->video && !avi->audio) {
        // A file without declared streams still needs one to be an AVI at all.
        AVI_set_video(avi, 0, 0, 25.0, "H264");
    }
    if (avformat_write_header(avi->format, nullptr) < 0) avi->failed = true;
    // The muxer refuses a first H.264 frame that does not begin with a start code when the
    // stream's tag is "H264", but frames go in as stored, protected ones (a scrambled header
    // in front) too. The tag is in the written header by now; the packets need none.
    if (avi->video) avi->video->codecpar->codec_tag = 0;
    return !avi->failed;
}

int WritePacket(avi_t* avi, AVStream* stream, const char* data, long bytes, std::int64_t pts,
                std::int64_t duration, bool key) {
    // An empty video frame may come with a null pointer. The upper bound is there because AVPacket
    // keeps its size in an int.
    if (!avi || !stream || bytes < 0 || bytes > INT32_MAX || (bytes > 0 && !data)) return -1;
    if (!WriteHeader(avi)) return -1;
    AVPacket* p = avi->packet;
    av_packet_unref(p);
    // The packet borrows the caller's bytes and has no buffer reference of its own; the cast
    // merely fits the field's type, and the bytes must stay valid until the write returns.
    p->data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
    p->size = static_cast<int>(bytes);
    p->stream_index = stream->index;
    // Timestamps count in the stream's time base, so at 25 frames per second frame 50 stands for
    // two seconds.
    p->pts = p->dts = pts;
    p->duration = duration;
    p->flags = key ? AV_PKT_FLAG_KEY : 0;
    int rc = av_write_frame(avi->format, p);
    // The packet is reused, so it must not keep a pointer to memory the caller may free next.
    p->data = nullptr;
    p->size = 0;
    // Output is buffered, so a disk error can show in the I/O context while the muxer call itself
    // succeeds.
    if (rc < 0 || avi->format->pb->error < 0) {
        avi->failed = true;
        return -1;
    }
    return 0;
}

}  // namespace

avi_t* AVI_open_output_file(const wchar_t* path) {
    if (!path || !*path) return nullptr;
    // This level is global to libavutil and silences its log for the whole process.
    av_log_set_level(AV_LOG_QUIET);
    auto avi = std::make_unique<avi_t>();
    avi->path = Utf8FromWide(path);
    if (avformat_alloc_output_context2(&avi->format, nullptr, "avi", nullptr) < 0) return nullptr;
    if (avio_open(&avi->format->pb, avi->path.c_str(), AVIO_FLAG_WRITE) < 0) {
        avformat_free_context(avi->format);
        return nullptr;
    }
    avi->packet = av_packet_alloc();
    if (!avi->packet) {
        // avformat_free_context does not close the file, so that has to come first.
        avio_closep(&avi->format->pb);
        avformat_free_context(avi->format);
        return nullptr;
    }
    return avi.release();
}

void AVI_set_video(avi_t* avi, int width, int height, double fps, const char* compressor) {
    if (!avi || avi->headerWritten || avi->video) return;
    AVStream* st = avformat_new_stream(avi->format, nullptr);
    if (!st) return;
    if (!(fps > 0) || !std::isfinite(fps)) fps = 25.0;
    AVRational rate = av_d2q(fps, 1000000);
    // The time base is the inverse of the rate, one tick per frame: 29.97 becomes 2997/100 and the
    // time base 100/2997.
    st->time_base = AVRational{rate.den, rate.num};
    st->avg_frame_rate = rate;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    char tag[4] = {'H', '2', '6', '4'};
    if (compressor && compressor[0]) {
        bool ended = false;
        for (char& c : tag) {
            // Once the terminator is seen the pointer stops moving, so short names are padded with
            // spaces: "DIB" gives 'D', 'I', 'B', ' '. A null or empty name keeps "H264".
            ended = ended || *compressor == 0;
            c = ended ? ' ' : *compressor++;
        }
    }
    par->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    par->width = width;
    par->height = height;
    avi->video = st;
}

void AVI_set_audio(avi_t* avi, int channels, long rate, int bits, int format, long mp3rate) {
    (void)mp3rate;  // PCM only
    if (!avi || avi->headerWritten || avi->audio) return;
    AVCodecID codec = PcmCodec(bits);
    // libavformat cannot declare an empty audio stream: all zeros means none.
    if (format != 1 || channels <= 0 || rate <= 0 || codec == AV_CODEC_ID_NONE) return;
    if (rate > INT32_MAX) return;  // libavformat keeps the rate in an int
    AVStream* st = avformat_new_stream(avi->format, nullptr);
    if (!st) return;
    st->time_base = AVRational{1, static_cast<int>(rate)};
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = codec;
    par->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&par->ch_layout, channels);
    par->bits_per_coded_sample = bits;
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes. The checks above rule out zero, and
    // AVI_write_audio divides by this.
    par->block_align = channels * bits / 8;
    par->bit_rate = static_cast<std::int64_t>(rate) * channels * bits;
    avi->audio = st;
    avi->audioBlockAlign = par->block_align;
}

int AVI_write_frame(avi_t* avi, const char* data, long bytes, int keyframe) {
    if (!avi || !avi->video) return -1;
    int rc = WritePacket(avi, avi->video, data, bytes, avi->videoFrames, 1, keyframe != 0);
    // A refused frame takes no timestamp, so the count stays without gaps.
    if (rc == 0) ++avi->videoFrames;
    return rc;
}

int AVI_write_audio(avi_t* avi, const char* data, long bytes) {
    if (!avi || !avi->audio) return -1;
    if (bytes == 0) return 0;
    // With a block of 4 bytes, 4096 bytes advance the audio clock by 1024 samples.
    std::int64_t samples = bytes / avi->audioBlockAlign;
    int rc = WritePacket(avi, avi->audio, data, bytes, avi->audioSamples, samples, true);
    if (rc == 0) avi->audioSamples += samples;
    return rc;
}

int AVI_close(avi_t* avi) {
    if (!avi) return -1;
    bool ok = WriteHeader(avi);
    if (ok && av_write_trailer(avi->format) < 0) ok = false;
    // Has to be read before avio_closep frees the context; the close itself can still fail while
    // flushing.
    if (avi->format->pb && avi->format->pb->error < 0) ok = false;
    if (avio_closep(&avi->format->pb) < 0) ok = false;
    avformat_free_context(avi->format);
    av_packet_free(&avi->packet);
    // Needs the file complete and closed, because it opens the same path again and edits it in
    // place.
    if (ok) ok = platform::AddOpenDmlIndex(avi->path);
    delete avi;
    return ok ? 0 : -1;
}
