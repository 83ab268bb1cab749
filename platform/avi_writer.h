// The AVI writer kit: RIFF AVI with an OpenDML index, H.264 video and PCM audio, written
// through libavformat's AVI muxer. Results follow the kit: null or non-zero on failure.
#pragma once

#include <cstddef>

struct avi_t;

// Creates the output file (wide-character name); null when it cannot be created.
avi_t* AVI_open_output_file(const wchar_t* path);

// Declares the video stream; a frame rate that is not positive counts as 25.
void AVI_set_video(avi_t* avi, int width, int height, double fps, const char* compressor);

// Declares the audio stream (format 1: PCM of 8, 16, 24 or 32 bits). All zeros: no audio.
void AVI_set_audio(avi_t* avi, int channels, long rate, int bits, int format, long mp3rate);

// Appends one video frame; 0 on success.
int AVI_write_frame(avi_t* avi, const char* data, long bytes, int keyframe);

// Appends audio bytes as one chunk; 0 on success. Empty data writes nothing.
int AVI_write_audio(avi_t* avi, const char* data, long bytes);

// Writes the indexes and closes the file; 0 on success. The handle is freed in every case.
int AVI_close(avi_t* avi);
