/*
 * Manages the format block that hangs off a media type by pointer, so that each CMediaType has a
 * block of its own. Blocks are allocated and freed with the C heap functions throughout, which
 * lets the free functions and the class release each other's blocks. Where there is no block, the
 * pointer is null and the size zero.
 */
#include "platform/dshow/dshow_media_type.h"

#include <cstdlib>
#include <cstring>

namespace {

void ClearMediaType(AM_MEDIA_TYPE& mt) {
    std::memset(&mt, 0, sizeof(mt));
}

}  // namespace

CMediaType::CMediaType() {
    ClearMediaType(*this);
}

CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE() {
    // Set frees the current block first, so the pointer must be null before it is called.
    ClearMediaType(*this);
    Set(other);
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
    // Setting a media type from itself would free the very block about to be copied.
    if (this != &other) Set(other);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
    if (this != &other) Set(other);
    return *this;
}

CMediaType::~CMediaType() {
    ResetFormatBuffer();
}

BYTE* CMediaType::AllocFormatBuffer(ULONG size) {
    ResetFormatBuffer();
    // A size of zero still allocates one byte, so that null means only a lack of memory; cbFormat
    // then stays 0.
    pbFormat = static_cast<BYTE*>(std::calloc(1, size == 0 ? 1 : size));
    if (pbFormat) cbFormat = size;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    FreeMediaType(*this);
}

bool CMediaType::Set(const AM_MEDIA_TYPE& other) {
    ResetFormatBuffer();
    return SUCCEEDED(CopyMediaType(this, &other));
}

HRESULT CreateAudioMediaType(const WAVEFORMATEX* format, AM_MEDIA_TYPE* mediaType, BOOL setFormat) {
    if (!format || !mediaType) return E_POINTER;
    if (setFormat) {
        // Allocated before the old block is freed, so running out of memory leaves the media type
        // as it was.
        auto* block = static_cast<BYTE*>(std::malloc(sizeof(WAVEFORMATEX)));
        if (!block) return E_OUTOFMEMORY;
        std::memcpy(block, format, sizeof(WAVEFORMATEX));
        std::free(mediaType->pbFormat);
        mediaType->pbFormat = block;
        mediaType->cbFormat = sizeof(WAVEFORMATEX);
    }
    mediaType->majortype = MEDIATYPE_Audio;
    mediaType->subtype = format->wFormatTag == WAVE_FORMAT_PCM ? MEDIASUBTYPE_PCM : GUID_NULL;
    mediaType->formattype = FORMAT_WaveFormatEx;
    mediaType->bFixedSizeSamples = TRUE;
    mediaType->bTemporalCompression = FALSE;
    mediaType->lSampleSize = format->nBlockAlign;
    return S_OK;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source) return E_POINTER;
    *target = *source;
    // The record copy above brought in the source's pointer; keeping it would make two owners free
    // one block. The target's former block is not freed here, so callers release it beforehand, as
    // Set does.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(std::malloc(source->cbFormat));
        if (!target->pbFormat) return E_OUTOFMEMORY;
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& mediaType) {
    std::free(mediaType.pbFormat);
    mediaType.pbFormat = nullptr;
    mediaType.cbFormat = 0;
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mediaType) {
    if (mediaType.formattype != FORMAT_WaveFormatEx || !mediaType.pbFormat ||
        mediaType.cbFormat < sizeof(WAVEFORMATEX))
        return nullptr;
    // Points into the media type's own block, so it is valid only until that block is freed or
    // replaced.
    return reinterpret_cast<const WAVEFORMATEX*>(mediaType.pbFormat);
}
