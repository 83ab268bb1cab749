/*
 * Puts one handle over a container and the decoders that go with it. Most functions check the
 * handle's mode, then their pointers, and pass the call on to the container, adding fixed values
 * or clamping results on the way. The voice state is set up when a recording is opened for
 * reading, since its decoder depends on the audio fourcc, while the picture decoder waits for the
 * first decode. Opening and closing carry errno past their own clean-up so that the caller sees
 * why the container failed.
 */
#include "media/container/zr_file.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "media/codecs/h264_decoder.h"
#include "media/container/custommp4.h"
#include "media/container/fourcc.h"

namespace {

bool IsOpen(const MediaFileHandle* h) {
    return h && h->container;
}
bool IsReading(const MediaFileHandle* h) {
    return IsOpen(h) && h->mode == kZrFileRead;
}
bool IsWriting(const MediaFileHandle* h) {
    return IsOpen(h) && h->mode == kZrFileWrite;
}

// Codes without a case of their own, zero included, get IMA ADPCM.
int VoiceDecoderFor(DWORD fourcc) {
    if (fourcc == kFourccG726) return HI_VOICE_DEC_G726_32K;
    if (fourcc == kFourcc726B) return HI_VOICE_DEC_G726_16K;
    return HI_VOICE_DEC_ADPCM_IMA;
}

// Resets the voice state for the recording's audio, from a probe opening of the container.
void ResetVoiceFor(MediaFileHandle* h, const wchar_t* path, std::int64_t base) {
    // Stays in force when the probe does not open or finds no audio, so the voice state is reset
    // in every case.
    int id = HI_VOICE_DEC_ADPCM_IMA;
    if (Custommp4Context* probe = custommp4_open(path, kCustommp4Read, base)) {
        if (custommp4_has_audio(probe)) id = VoiceDecoderFor(custommp4_get_audio_fourcc(probe));
        // The probe is closed here, before ZR_FileOpen opens the same path for the handle.
        custommp4_close(probe);
    }
    HI_VOICE_DecReset(&h->voiceState, id);
}

// The number is the caller's audio type, the result the fourcc stored in the audio properties; a
// type outside 0 to 4 is stored as zero.
DWORD AudioFourccOfType(int audioType) {
    switch (audioType) {
        case 0:
            return kFourccGraw;
        case 1:
            return kFourccAdpa;
        case 2:
            return kFourccAdpb;
        case 3:
            return kFourccG726;
        case 4:
            return kFourcc726B;
        default:
            return 0;
    }
}

// The handle's decoder, made at its first picture; false without memory (tried again at the
// next one).
bool MakeDecoder(MediaFileHandle* h) {
    if (h->decoder) return true;
    // The nothrow form gives null instead of an exception, which the callers turn into -1.
    h->decoder = new (std::nothrow) CH264Decoder();
    if (!h->decoder) return false;
    // The size is set once, from the recording's properties. On a writing handle both getters give
    // 0.
    h->decoder->SetSize(ZR_FileGetWidth(h), ZR_FileGetHeight(h));
    return true;
}

}  // namespace

MediaFileHandle* ZR_FileOpen(const wchar_t* path, std::int64_t base, DWORD mode) {
    if (!path) return nullptr;
    // Zeroed memory matters: container and decoder start as null, which the check below and
    // MakeDecoder rely on. It must be released with free, not delete.
    auto* h = static_cast<MediaFileHandle*>(std::calloc(1, sizeof(MediaFileHandle)));
    if (!h) return nullptr;
    h->mode = mode;
    if (mode == kZrFileRead) {
        // The probe runs first, so a failure of the opening that counts is the last to set errno.
        ResetVoiceFor(h, path, base);
        h->container = custommp4_open(path, kCustommp4Read, base);
    } else if (mode == kZrFileWrite) {
        h->container = custommp4_open(path, kCustommp4Create, 0);
    }
    // An unknown mode ends here too, as no branch above set the container.
    if (!h->container) {
        const int error = errno;  // why the container did not open
        // free may change errno on some C libraries, hence the copy around it.
        std::free(h);
        errno = error;
        return nullptr;
    }
    return h;
}

int ZR_FileClose(MediaFileHandle* h) {
    if (!h) return 1;
    // The container goes first because its result and errno are what the caller gets; the clean-up
    // after it must not replace them.
    int result = h->container ? custommp4_close(h->container) : 1;
    const int error = errno;  // why a written recording did not get all its bytes
    if (h->decoder) {
        h->decoder->Destroy();
        delete h->decoder;
    }
    std::free(h);
    // Put back only on failure, when errno has a meaning for the caller.
    if (result != 1) errno = error;
    return result;
}

int ZR_FileHasAudio(MediaFileHandle* h) {
    return IsReading(h) ? (custommp4_has_audio(h->container) ? 1 : 0) : 0;
}

DWORD ZR_FileGetAudioFrameBytes(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_audio_frame_bytes(h->container) : 0;
}

DWORD ZR_FileGetAudioFourcc(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_audio_fourcc(h->container) : 0;
}

DWORD ZR_FileGetDuration(MediaFileHandle* h) {
    if (!IsReading(h)) return 0;
    std::int64_t ms = custommp4_get_duration(h->container);
    // Clamped to what a DWORD holds: a negative duration gives 0, and 4294967296 ms gives
    // 4294967295.
    return ms <= 0 ? 0 : (ms > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<DWORD>(ms));
}

DWORD ZR_FileGetStartTime(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_start_time(h->container) : 0;
}

DWORD ZR_FileGetEndTime(MediaFileHandle* h) {
    // Whole seconds only: start 1000 and duration 2500 ms give 1002.
    return IsReading(h) ? ZR_FileGetStartTime(h) + ZR_FileGetDuration(h) / 1000 : 0;
}

DWORD ZR_FileGetVideoFrameCount(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_video_frame_count(h->container) : 0;
}

DWORD ZR_FileGetAudioFrameCount(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_audio_frame_count(h->container) : 0;
}

WORD ZR_FileGetWidth(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_width(h->container) : 0;
}

WORD ZR_FileGetHeight(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_height(h->container) : 0;
}

std::uint64_t ZR_FileGetFileSize(MediaFileHandle* h) {
    const std::int64_t size = IsReading(h) ? custommp4_get_file_size(h->container) : 0;
    // A negative size becomes 0 instead of a huge unsigned number.
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

int ZR_FileGetChannel(MediaFileHandle* h) {
    // Not 0 as in the other getters, because 0 is a valid channel.
    return IsReading(h) ? custommp4_get_channel(h->container) : -1;
}

WORD ZR_FileGetAudioBits(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_audio_bits(h->container) : 0;
}

DWORD ZR_FileGetAudioSampleRate(MediaFileHandle* h) {
    return IsReading(h) ? custommp4_get_sample_rate(h->container) : 0;
}

int ZR_FileSetTime(MediaFileHandle* h, DWORD seconds) {
    if (!IsOpen(h)) return -1;
    custommp4_set_time(h->container, seconds);
    return 1;
}

int ZR_FileReadOneMediaFrame(MediaFileHandle* h, BYTE* buffer, DWORD bufferLength, DWORD* timeStamp,
                             BYTE* frameType, BYTE* isAudio) {
    // The mode is checked before the pointers, so a handle of the wrong mode gives 0, which a read
    // loop takes for the end of the recording.
    if (!IsReading(h)) return 0;
    if (!buffer || !timeStamp || !frameType || !isAudio) return -1;
    return custommp4_read_one_media_frame(h->container, buffer, bufferLength, timeStamp, frameType,
                                          isAudio);
}

int ZR_FileReadVideoFrame(MediaFileHandle* h, BYTE* buffer, DWORD bufferLength, DWORD* timeStamp,
                          DWORD* duration, BYTE* frameType) {
    if (!IsReading(h)) return 0;
    if (!buffer || !timeStamp || !duration || !frameType) return -1;
    return custommp4_read_video_sample(h->container, buffer, bufferLength, timeStamp, duration,
                                       frameType);
}

int ZR_FileGetVideoReadFault(MediaFileHandle* h, DWORD* timeStamp, int* systemError) {
    return IsReading(h) ? custommp4_get_video_sample_fault(h->container, timeStamp, systemError)
                        : 0;
}

int ZR_FileGetAudioReadFault(MediaFileHandle* h, int* systemError) {
    return IsReading(h) ? custommp4_get_audio_sample_fault(h->container, systemError) : 0;
}

int ZR_FileReadAudioFrame(MediaFileHandle* h, BYTE* buffer, DWORD bufferLength, DWORD* timeStamp,
                          DWORD* duration) {
    if (!IsReading(h)) return 0;
    if (!buffer || !timeStamp || !duration) return -1;
    return custommp4_read_audio_sample(h->container, buffer, bufferLength, timeStamp, duration);
}

int ZR_FileSeek(MediaFileHandle* h, DWORD seconds) {
    return IsReading(h) ? custommp4_seek_seconds(h->container, seconds) : 0;
}

int ZR_FileSeekMs(MediaFileHandle* h, DWORD ms) {
    return IsReading(h) ? custommp4_seek_to_time_stamp(h->container, ms) : 0;
}

void ZR_FileSetVideo(MediaFileHandle* h, WORD width, WORD height, float frameRate, int codingFlag) {
    if (!IsWriting(h)) return;
    // Time stamps count in units of 1/1000 second, and the largest frame is declared as 0x80000 =
    // 524288 bytes. Any coding flag but 0 stores a zero fourcc. Call this before the first frame,
    // as index room for the track is reserved only while a segment is empty.
    custommp4_set_video_properties(h->container, 1000, width, height, frameRate, 0x80000,
                                   codingFlag == 0 ? kFourccH264 : 0, 24);
}

void ZR_FileSetAudio(MediaFileHandle* h, WORD channels, WORD bitsPerSample, DWORD sampleRate,
                     int audioType, DWORD bytesPerFrame, DWORD msPerFrame) {
    if (!IsWriting(h)) return;
    // bytesPerFrame becomes the stored size of every audio frame written after this, so it has to
    // match what the encoder delivers.
    custommp4_set_audio_properties(h->container, 1000, channels, bitsPerSample, sampleRate,
                                   AudioFourccOfType(audioType), bytesPerFrame, msPerFrame);
}

int ZR_FileWriteVideoFrame(MediaFileHandle* h, const BYTE* data, DWORD length, DWORD timeStamp,
                           BYTE frameType) {
    if (!IsWriting(h)) return 0;
    // Stricter than the container, which accepts null data of length 0.
    if (!data) return -1;
    // The null argument drops the news of a segment change; callers of this interface are not told
    // of roll-overs.
    return custommp4_write_video_frame(h->container, data, length, timeStamp, frameType, nullptr);
}

int ZR_FileWriteAudioFrame(MediaFileHandle* h, const BYTE* data, DWORD length, DWORD timeStamp) {
    if (!IsWriting(h)) return 0;
    if (!data) return -1;
    // On success this gives the fixed bytes per frame, not the length passed in.
    return custommp4_write_audio_frame(h->container, data, length, timeStamp, nullptr);
}

void ZR_FileSetChannel(MediaFileHandle* h, BYTE channel) {
    if (IsWriting(h)) custommp4_set_channel(h->container, channel);
}

int ZR_FileIsKeyFrame(BYTE frameType) {
    return frameType == 3 || frameType == 5 ? 1 : 0;
}

int ZR_FileDecodeVideo(MediaFileHandle* h, BYTE frameType, const BYTE* data, DWORD length,
                       BYTE* picture, DWORD capacity, DWORD* pictureLength, WORD* width,
                       WORD* height) {
    // MakeDecoder stands last, so a call with bad arguments does not create a decoder. The decoder
    // is kept from call to call because H.264 pictures can build on earlier ones; feed it the
    // units of one stream in decoding order.
    if (!IsOpen(h) || !data || !picture || !pictureLength || !MakeDecoder(h)) return -1;
    int decoded = h->decoder->Decode(data, length, frameType, picture, capacity, pictureLength,
                                     width, height);
    // The decoder reports success as nonzero, this interface as 0.
    return decoded ? 0 : -1;
}

int ZR_FileDecodeVideoInPlace(MediaFileHandle* h, BYTE frameType, const BYTE* data, DWORD length,
                              DecodedPicture* picture, WORD* width, WORD* height) {
    if (!IsOpen(h) || !data || !picture || !MakeDecoder(h)) return -1;
    return h->decoder->DecodeInPlace(data, length, frameType, picture, width, height) ? 0 : -1;
}
