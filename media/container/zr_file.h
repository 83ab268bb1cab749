// The recording-file interface: one handle over one container of a recording file, opened
// at a base offset for reading (mode 0) or created for writing (mode 1). Reading functions
// work only on reading handles, writing functions only on writing handles; a null handle or
// one of the wrong mode gives the result each function names and does nothing else.
#pragma once

#include <cstdint>

#include "media/codecs/voice_kit.h"
#include "platform/win_types.h"

struct Custommp4Context;
class CH264Decoder;
class DecodedPicture;

struct MediaFileHandle {
    Custommp4Context* container;
    CH264Decoder* decoder;  // made by the first video decode
    HiVoiceState voiceState;
    DWORD mode;  // 0 reading, 1 writing
};

constexpr DWORD kZrFileRead = 0;
constexpr DWORD kZrFileWrite = 1;

// A new handle, or null when the container cannot be opened (or the mode is unknown), errno
// then telling the system's reason (0 for a file that holds no readable recording).
// Mode 1 ignores the base and creates the file.
MediaFileHandle* ZR_FileOpen(const wchar_t* path, std::int64_t base, DWORD mode);
// Closes the container (finishing a written one) and frees the decoder and the handle.
// 1, or -1 when a recording being written did not get all its bytes (errno: the first
// failed write's error).
int ZR_FileClose(MediaFileHandle* h);

int ZR_FileHasAudio(MediaFileHandle* h);
DWORD ZR_FileGetAudioFrameBytes(MediaFileHandle* h);
DWORD ZR_FileGetAudioFourcc(MediaFileHandle* h);
DWORD ZR_FileGetDuration(MediaFileHandle* h);   // ms
DWORD ZR_FileGetStartTime(MediaFileHandle* h);  // seconds since 1970
DWORD ZR_FileGetEndTime(MediaFileHandle* h);    // start + duration / 1000
DWORD ZR_FileGetVideoFrameCount(MediaFileHandle* h);
DWORD ZR_FileGetAudioFrameCount(MediaFileHandle* h);
WORD ZR_FileGetWidth(MediaFileHandle* h);
WORD ZR_FileGetHeight(MediaFileHandle* h);
int ZR_FileGetChannel(MediaFileHandle* h);  // 0-based; -1 when not a reading handle
WORD ZR_FileGetAudioBits(MediaFileHandle* h);
DWORD ZR_FileGetAudioSampleRate(MediaFileHandle* h);
// The size of a reading handle's file when it was opened, in bytes; 0 otherwise.
std::uint64_t ZR_FileGetFileSize(MediaFileHandle* h);

// Start and end time of the file properties (any mode); 1, or -1 without a container.
int ZR_FileSetTime(MediaFileHandle* h, DWORD seconds);

// Readers into the caller's buffer of `bufferLength` bytes: bytes read, 0 at the end,
// -1 on error or for a frame that does not fit (it is not skipped).
int ZR_FileReadOneMediaFrame(MediaFileHandle* h, BYTE* buffer, DWORD bufferLength, DWORD* timeStamp,
                             BYTE* frameType, BYTE* isAudio);
int ZR_FileReadVideoFrame(MediaFileHandle* h, BYTE* buffer, DWORD bufferLength, DWORD* timeStamp,
                          DWORD* duration, BYTE* frameType);
int ZR_FileReadAudioFrame(MediaFileHandle* h, BYTE* buffer, DWORD bufferLength, DWORD* timeStamp,
                          DWORD* duration);

// 1 when the last ZR_FileReadVideoFrame gave nothing because its stored frame could not be
// read (not because the recording ended): its stamp, and the system's error (0 when the file
// ends before the frame). 0 otherwise.
int ZR_FileGetVideoReadFault(MediaFileHandle* h, DWORD* timeStamp, int* systemError);
// The same for the last ZR_FileReadAudioFrame; the next one reads the frame after it.
int ZR_FileGetAudioReadFault(MediaFileHandle* h, int* systemError);

// Seek to a time in seconds since 1970 / to a stamp in ms: 1 on a key frame, 0 none, -1 error.
int ZR_FileSeek(MediaFileHandle* h, DWORD seconds);
int ZR_FileSeekMs(MediaFileHandle* h, DWORD ms);

// Decodes one access unit into `picture` (capacity bytes): planar 4:2:0, luma then Cr then
// Cb, with the picture's own length, width and height. 0 decoded, -1 failed.
int ZR_FileDecodeVideo(MediaFileHandle* h, BYTE frameType, const BYTE* data, DWORD length,
                       BYTE* picture, DWORD capacity, DWORD* pictureLength, WORD* width,
                       WORD* height);
// Decodes as ZR_FileDecodeVideo does, but lends the picture in place (decoded_picture.h)
// instead of copying it; `picture` is unchanged when the unit gives none. 0 decoded, -1 not.
int ZR_FileDecodeVideoInPlace(MediaFileHandle* h, BYTE frameType, const BYTE* data, DWORD length,
                              DecodedPicture* picture, WORD* width, WORD* height);
// Decodes one audio frame by the recording's audio fourcc into 16-bit samples (raw "GRAW"
// frames are copied, 8-bit ones made unsigned). 0 decoded (a "726B" frame of a length other
// than 80 or 84 decodes to nothing), -1 failed or the output would not fit `capacity`.
int ZR_FileDecodeAudio(MediaFileHandle* h, const BYTE* data, DWORD length, BYTE* output,
                       DWORD capacity, DWORD* outputLength);

void ZR_FileSetVideo(MediaFileHandle* h, WORD width, WORD height, float frameRate, int codingFlag);
// Audio type 0 "GRAW", 1 "ADPA", 2 "ADPB", 3 "G726", 4 "726B", any other four zero bytes.
void ZR_FileSetAudio(MediaFileHandle* h, WORD channels, WORD bitsPerSample, DWORD sampleRate,
                     int audioType, DWORD bytesPerFrame, DWORD msPerFrame);
// The length / the bytes per audio frame; -1 without that track; 0 when not writing.
int ZR_FileWriteVideoFrame(MediaFileHandle* h, const BYTE* data, DWORD length, DWORD timeStamp,
                           BYTE frameType);
int ZR_FileWriteAudioFrame(MediaFileHandle* h, const BYTE* data, DWORD length, DWORD timeStamp);
void ZR_FileSetChannel(MediaFileHandle* h, BYTE channel);

// 1 for the key-frame types 3 and 5.
int ZR_FileIsKeyFrame(BYTE frameType);
