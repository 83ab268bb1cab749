// Reads an AVI back for the tests: libavformat's view of its streams and packets, and the
// RIFF chunk tags it holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/recording_builder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace testavi {

struct Stream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::uint32_t tag = 0;
    int width = 0, height = 0, sampleRate = 0, channels = 0, bits = 0;
    AVRational frameRate{0, 1};
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<bool> keys;
    std::size_t bytes = 0;
};

struct Avi {
    bool opened = false;
    std::vector<Stream> streams;
    const Stream* Find(AVMediaType type) const {
        for (const Stream& s : streams)
            if (s.type == type) return &s;
        return nullptr;
    }
};

inline Avi ReadAvi(const std::string& path) {
    Avi avi;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return avi;
    avi.opened = avformat_find_stream_info(fmt, nullptr) >= 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* p = fmt->streams[i]->codecpar;
        Stream s;
        s.type = p->codec_type;
        s.codec = p->codec_id;
        s.tag = p->codec_tag;
        s.width = p->width;
        s.height = p->height;
        s.sampleRate = p->sample_rate;
        s.channels = p->ch_layout.nb_channels;
        s.bits = p->bits_per_coded_sample;
        s.frameRate = fmt->streams[i]->avg_frame_rate;
        avi.streams.push_back(s);
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        Stream& s = avi.streams[pkt->stream_index];
        s.packets.emplace_back(pkt->data, pkt->data + pkt->size);
        s.keys.push_back((pkt->flags & AV_PKT_FLAG_KEY) != 0);
        s.bytes += pkt->size;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return avi;
}

// Every chunk tag of the file, nested lists walked, with the list form types as "LIST:movi".
inline std::vector<std::string> ChunkTags(const std::string& path) {
    std::vector<std::string> tags;
    const std::vector<std::uint8_t> d = fixtures::ReadFileBytes(path);
    struct Walk {
        const std::vector<std::uint8_t>& d;
        std::vector<std::string>& tags;
        void operator()(std::size_t at, std::size_t end) {
            while (at + 8 <= end && at + 8 <= d.size()) {
                std::string tag(d.begin() + at, d.begin() + at + 4);
                std::uint32_t size;
                std::memcpy(&size, &d[at + 4], 4);
                std::size_t next = at + 8 + size + (size & 1);
                if ((tag == "RIFF" || tag == "LIST") && at + 12 <= d.size()) {
                    std::string form(d.begin() + at + 8, d.begin() + at + 12);
                    tags.push_back(tag + ":" + form);
                    (*this)(at + 12, next < d.size() ? next : d.size());
                } else {
                    tags.push_back(tag);
                }
                at = next;
            }
        }
    };
    Walk{d, tags}(0, d.size());
    return tags;
}

// The data of every chunk with id `chunkId` (such as "00dc") inside the "movi" lists, in file
// order, read from the RIFF structure itself: the bytes as stored, whatever they hold.
inline std::vector<std::vector<std::uint8_t>> ChunkData(const std::string& path,
                                                        const char* chunkId) {
    std::vector<std::vector<std::uint8_t>> chunks;
    const std::vector<std::uint8_t> d = fixtures::ReadFileBytes(path);
    struct Walk {
        const std::vector<std::uint8_t>& d;
        const char* id;
        std::vector<std::vector<std::uint8_t>>& chunks;
        void operator()(std::size_t at, std::size_t end, bool inMovi) {
            while (at + 8 <= end) {
                std::uint32_t size;
                std::memcpy(&size, &d[at + 4], 4);
                const std::size_t next = at + 8 + std::size_t{size} + (size & 1);
                const bool list =
                    !std::memcmp(&d[at], "RIFF", 4) || !std::memcmp(&d[at], "LIST", 4);
                if (list && at + 12 <= end) {
                    (*this)(at + 12, std::min(next, end),
                            inMovi || !std::memcmp(&d[at + 8], "movi", 4));
                } else if (inMovi && !std::memcmp(&d[at], id, 4) && at + 8 + size <= end) {
                    chunks.emplace_back(d.begin() + at + 8, d.begin() + at + 8 + size);
                }
                at = next;
            }
        }
    };
    Walk{d, chunkId, chunks}(0, d.size(), false);
    return chunks;
}

// The key-frame flags of the idx1 entries of one chunk id (such as "00dc"), in file order:
// what the file says, where libavformat's reader marks the first packet a key frame anyway.
inline std::vector<bool> IndexKeyFlags(const std::string& path, const char* chunkId) {
    std::vector<bool> keys;
    const std::vector<std::uint8_t> d = fixtures::ReadFileBytes(path);
    for (std::size_t at = d.size() >= 8 ? d.size() - 8 : 0; at-- > 0;) {
        if (std::memcmp(&d[at], "idx1", 4) != 0) continue;
        std::uint32_t size;
        std::memcpy(&size, &d[at + 4], 4);
        for (std::size_t e = at + 8; e + 16 <= d.size() && e + 16 <= at + 8 + size; e += 16) {
            if (std::memcmp(&d[e], chunkId, 4) != 0) continue;
            std::uint32_t flags;
            std::memcpy(&flags, &d[e + 4], 4);
            keys.push_back((flags & 0x10) != 0);
        }
        break;
    }
    return keys;
}

}  // namespace testavi
