// custommp4: reads and writes the recording container (byte layout in custommp4_format.h).
// Plain functions over a per-container context. Diagnostics go to standard output.
//
// Reading (mode 0): frames come out in time-stamp order with the combined reader, or one
// track at a time with the sequential readers; the seeks land on key frames.
// Writing (modes 1 to 3): set the properties, append frames (a segment closes after 3000
// video or 4000 audio frames and the next begins), then close to finish the file.
//
// The seeks and the sequential readers hold the context's lock; everything else does not:
// a caller sharing a context between threads serialises the calls with its own lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/container/custommp4_format.h"
#include "platform/win_types.h"

struct Custommp4Context;

// Open modes.
constexpr BYTE kCustommp4Read = 0;       // "rb", reads and checks the container at the base
constexpr BYTE kCustommp4Create = 1;     // "wb", a fresh container at 0 (the base is ignored)
constexpr BYTE kCustommp4Overwrite = 2;  // "rb+", a fresh container at the base of a file
constexpr BYTE kCustommp4OpenOrCreate =
    3;  // "rb+" at the base when the file opens so, else "wb" at 0

// Null on any failure, errno then telling the system's reason (0 for a file that opened but
// holds no readable recording). `path` is converted to the file system's own bytes (UTF-8).
Custommp4Context* custommp4_open(const wchar_t* path, BYTE mode, std::int64_t base);
// Finishes a written container, then destroys the context. Returns 1, or -1 when any of
// the written bytes did not reach the file (a full disk, a write error), errno then holding
// the system's error of the first write that failed.
int custommp4_close(Custommp4Context* ctx);
// Frees the context and closes its file without finishing anything. Returns 1.
int custommp4_destroy(Custommp4Context* ctx);

// Start and end time (seconds since 1970) of the in-memory file properties; stored with the
// next write of the file properties. Returns 1.
int custommp4_set_time(Custommp4Context* ctx, DWORD seconds);
// The 0-based camera channel; rewrites the file properties at once. Returns 1.
int custommp4_set_channel(Custommp4Context* ctx, WORD channel);
int custommp4_set_video_properties(Custommp4Context* ctx, DWORD timescale, WORD width, WORD height,
                                   float frameRate, DWORD maxFrameSize, DWORD fourcc,
                                   WORD bitDepth);
int custommp4_set_audio_properties(Custommp4Context* ctx, DWORD timescale, WORD channels,
                                   WORD bitsPerSample, DWORD sampleRate, DWORD fourcc,
                                   DWORD bytesPerFrame, DWORD msPerFrame);

// The next frame of either kind in time-stamp order (equal stamps: video first).
// Bytes read, 0 at the end, -1 on error (the frame does not fit the buffer, a bad offset,
// an index that cannot be read); a refused frame is not skipped.
int custommp4_read_one_media_frame(Custommp4Context* ctx, BYTE* buffer, DWORD bufferLength,
                                   DWORD* timeStamp, BYTE* frameType, BYTE* isAudio);
// The next frame of one track; `duration` is the time to the next frame of the track (the
// last frame of the container: 40 ms video, 30 ms audio). Bytes read, 0 at the end, -1 for a
// frame longer than the buffer.
int custommp4_read_video_sample(Custommp4Context* ctx, BYTE* buffer, DWORD bufferLength,
                                DWORD* timeStamp, DWORD* duration, BYTE* frameType);
int custommp4_read_audio_sample(Custommp4Context* ctx, BYTE* buffer, DWORD bufferLength,
                                DWORD* timeStamp, DWORD* duration);

// Position every reader on the first key frame at or after `ms` (the near form also takes
// one up to 1600 ms before it). 1 found, 0 none, -1 error.
int custommp4_seek_to_time_stamp(Custommp4Context* ctx, DWORD ms);
int custommp4_seek_to_time_stamp_near(Custommp4Context* ctx, DWORD ms);
// `seconds` since 1970: 0 past the end time; before the start time seeks to stamp 0.
int custommp4_seek_seconds(Custommp4Context* ctx, DWORD seconds);
// Position the combined reader on the last key frame whose stamp is at or before `ms`, or on
// the first key frame when none is, judged by the stamps of the index entries (never by the
// segment headers' stamps); the audio reader on the first audio frame not before it.
// `keyStamp` (may be null) gets the key frame's stamp. 1 found; 0 no key frame at all (the
// readers then stand on the first frame); -1 error.
int custommp4_seek_to_key_frame_at_or_before(Custommp4Context* ctx, DWORD ms, DWORD* keyStamp);
// The stamp of the container's last frame (0 without frames).
DWORD custommp4_get_last_time_stamp(Custommp4Context* ctx);
// 1 while the combined reader has a stored frame left to give, else 0.
int custommp4_has_frames_left(Custommp4Context* ctx);
// 1 when the container lists more segments than could be read (headers at or past the
// 0x10000000 limit, or past the end of the file): their frames are never given.
int custommp4_lists_unread_segments(Custommp4Context* ctx);
// Where the frame the combined reader gave last lies, counted from the start of the file: its
// first byte and the bytes read, and the frame data of its segment (after the index regions,
// up to the segment's end), which an undamaged frame lies inside.
struct Custommp4FramePlace {
    std::int64_t offset = 0;
    std::uint32_t length = 0;
    std::int64_t dataBegin = 0;
    std::int64_t dataEnd = 0;
};
// 1, or 0 when the combined reader has given no frame yet.
int custommp4_get_last_frame_place(Custommp4Context* ctx, Custommp4FramePlace* place);
// The system's error of the last read that failed (errno, taken at the failing call); 0 when
// none failed or the last one came to the file's end.
int custommp4_get_read_error(const Custommp4Context* ctx);
// 1 when the video sample reader's last frame, stored in the container, could not be read
// (rather than the track having ended): `timeStamp` gets its stamp, `systemError` the
// system's error (0 for a file that ends before it). Cleared by the next frame read or seek.
int custommp4_get_video_sample_fault(const Custommp4Context* ctx, DWORD* timeStamp,
                                     int* systemError);
// The same for the audio sample reader, whose next read goes on with the frame after it.
int custommp4_get_audio_sample_fault(const Custommp4Context* ctx, int* systemError);

// Append one frame. `segmentChanged` (may be null) is set to 1 when this frame closed its
// segment. The video writer returns `length`, the audio writer the stream's bytes per audio
// frame (data shorter than that is padded with zero bytes); -1 when the container has no
// track of that kind, is not being written, or the frame would end at or past 0x10000000.
int custommp4_write_video_frame(Custommp4Context* ctx, const BYTE* data, DWORD length,
                                DWORD timeStamp, BYTE frameType, BYTE* segmentChanged);
int custommp4_write_audio_frame(Custommp4Context* ctx, const BYTE* data, DWORD length,
                                DWORD timeStamp, BYTE* segmentChanged);

// Closes the segment being written when it holds a frame, so that the next frame begins a new
// one. 1, or -1 when the container is not being written.
int custommp4_end_segment(Custommp4Context* ctx);

int custommp4_has_audio(Custommp4Context* ctx);  // 1 when the container holds audio frames
std::int64_t custommp4_get_duration(Custommp4Context* ctx);  // ms
DWORD custommp4_get_end_time(Custommp4Context* ctx);         // seconds since 1970
DWORD custommp4_get_video_frame_count(Custommp4Context* ctx);
DWORD custommp4_get_audio_frame_count(Custommp4Context* ctx);
WORD custommp4_get_width(Custommp4Context* ctx);
WORD custommp4_get_height(Custommp4Context* ctx);
WORD custommp4_get_channel(Custommp4Context* ctx);
WORD custommp4_get_audio_bits(Custommp4Context* ctx);
DWORD custommp4_get_sample_rate(Custommp4Context* ctx);
DWORD custommp4_get_audio_fourcc(Custommp4Context* ctx);
DWORD custommp4_get_audio_frame_bytes(Custommp4Context* ctx);  // 0 without audio frames
DWORD custommp4_get_start_time(Custommp4Context* ctx);
std::int64_t custommp4_get_file_size(Custommp4Context* ctx);  // reading: bytes when opened
// The stream property objects as stored (zeros for a track the container lacks); 1, or 0
// without a reading context.
int custommp4_get_stream_properties(Custommp4Context* ctx,
                                    custommp4::VideoStreamPropertiesObject* video,
                                    custommp4::AudioStreamPropertiesObject* audio);

// Positioned I/O at the context's logical position, which then advances by `length`.
// The item count: 1 when all `length` bytes were moved, else 0.
int custommp4_read_data(Custommp4Context* ctx, void* buffer, std::size_t length);
int custommp4_write_data(Custommp4Context* ctx, const void* buffer, std::size_t length);
