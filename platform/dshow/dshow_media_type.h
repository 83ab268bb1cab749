// A media type that owns its format block.
#pragma once

#include "platform/dshow/dshow_types.h"

class CMediaType : public AM_MEDIA_TYPE {
  public:
    CMediaType();
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    ~CMediaType();

    // A new format block of the size, or null when memory is short.
    BYTE* AllocFormatBuffer(ULONG size);
    void ResetFormatBuffer();
    // False when the format block cannot be copied.
    bool Set(const AM_MEDIA_TYPE& other);
};

// Makes an audio media type of a wave format; with setFormat the format is copied into a new
// block, without it the media type keeps the block it already has.
HRESULT CreateAudioMediaType(const WAVEFORMATEX* format, AM_MEDIA_TYPE* mediaType, BOOL setFormat);

// Copies the format block into the caller's record (freed with FreeMediaType).
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
void FreeMediaType(AM_MEDIA_TYPE& mediaType);

// The wave format of a media type, or null when its format block is not one.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mediaType);
