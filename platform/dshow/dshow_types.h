// Identifiers, result codes and plain records of the small media-graph layer that carries the
// player's sound from its source filter to the audio renderer.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/win_types.h"

// The fields take 4 + 2 + 2 + 8 = 16 bytes with no padding between them, which lets the comparison
// below work on raw memory.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFGUID = const GUID&;
using REFCLSID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

using LONGLONG = std::int64_t;
// Media time in 100-nanosecond units.
using REFERENCE_TIME = std::int64_t;

// Interface identifiers of this layer (values of its own).
inline constexpr IID IID_IUnknown{0x6b0a0000, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr IID IID_IPersist{0x6b0a0001, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
inline constexpr IID IID_IMediaFilter{0x6b0a0002, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
inline constexpr IID IID_IBaseFilter{0x6b0a0003, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
inline constexpr IID IID_IPin{0x6b0a0004, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x05}};
inline constexpr IID IID_IMemInputPin{0x6b0a0005, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x06}};
inline constexpr IID IID_IMemAllocator{0x6b0a0006, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x07}};
inline constexpr IID IID_IMediaSample{0x6b0a0007, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x08}};
inline constexpr IID IID_IEnumPins{0x6b0a0008, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x09}};
inline constexpr IID IID_IEnumFilters{0x6b0a0009, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x0a}};
inline constexpr IID IID_IFilterGraph{0x6b0a000a, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x0b}};
inline constexpr IID IID_IGraphBuilder{0x6b0a000b, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x0c}};
inline constexpr IID IID_IMediaControl{0x6b0a000c, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x0d}};
inline constexpr IID IID_IBasicAudio{0x6b0a000d, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x0e}};
inline constexpr IID IID_IPersistStream{0x6b0a000e, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x0f}};
inline constexpr IID IID_IAMFilterMiscFlags{
    0x6b0a000f, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x10}};
inline constexpr IID IID_IAMLatency{0x6b0a0010, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x11}};
inline constexpr IID IID_IAMPushSource{0x6b0a0011, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x12}};
inline constexpr IID IID_IKsPropertySet{0x6b0a0012, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x13}};
inline constexpr IID IID_IQualityControl{
    0x6b0a0013, 0x4b56, 0x4b56, {0x80, 0, 0, 0, 0, 0, 0, 0x14}};

// Class identifiers share one type with interface identifiers, so the compiler does not notice
// when one is passed for the other.
inline constexpr CLSID CLSID_FilterGraph{
    0x6b0a0100, 0x4b56, 0x4b56, {0x81, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr CLSID CLSID_AudioRender{
    0x6b0a0101, 0x4b56, 0x4b56, {0x81, 0, 0, 0, 0, 0, 0, 0x02}};

inline constexpr GUID MEDIATYPE_Audio{0x6b0a0200, 0x4b56, 0x4b56, {0x82, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr GUID MEDIATYPE_Video{0x6b0a0201, 0x4b56, 0x4b56, {0x82, 0, 0, 0, 0, 0, 0, 0x02}};
inline constexpr GUID MEDIASUBTYPE_PCM{0x6b0a0202, 0x4b56, 0x4b56, {0x82, 0, 0, 0, 0, 0, 0, 0x03}};
// Goes in AM_MEDIA_TYPE::formattype and says that pbFormat points to a WAVEFORMATEX.
inline constexpr GUID FORMAT_WaveFormatEx{
    0x6b0a0203, 0x4b56, 0x4b56, {0x82, 0, 0, 0, 0, 0, 0, 0x04}};
inline constexpr GUID AMPROPSETID_Pin{0x6b0a0204, 0x4b56, 0x4b56, {0x82, 0, 0, 0, 0, 0, 0, 0x05}};
inline constexpr GUID PIN_CATEGORY_CAPTURE{
    0x6b0a0205, 0x4b56, 0x4b56, {0x82, 0, 0, 0, 0, 0, 0, 0x06}};
inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Result codes of the graph layer.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
// A success code like VFW_S_NO_MORE_ITEMS: the top bit is clear, so SUCCEEDED accepts it and
// callers who care must compare the value itself.
constexpr HRESULT VFW_S_CANT_CUE = 0x00040268;
// The failure codes have the top bit set, which makes FAILED true. Written as unsigned literals
// they do not fit a signed 32-bit value, hence the casts.
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = static_cast<HRESULT>(0x8004020Au);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = static_cast<HRESULT>(0x8004020Bu);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = static_cast<HRESULT>(0x8004020Cu);
constexpr HRESULT VFW_E_BADALIGN = static_cast<HRESULT>(0x8004020Eu);
constexpr HRESULT VFW_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211u);
constexpr HRESULT VFW_E_SIZENOTSET = static_cast<HRESULT>(0x80040212u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);

// CBasePin::CheckConnect compares these values and refuses two pins of equal direction.
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = LONG;

// Push-source, filter and property-set flags.
constexpr ULONG AM_PUSHSOURCECAPS_PRIVATE_CLOCK = 4;
constexpr ULONG AM_FILTER_MISC_FLAGS_IS_SOURCE = 2;
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;

// The value of wFormatTag for plain uncompressed samples.
constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
// 18 bytes, little-endian, as audio formats travel between pins.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM, nSamplesPerSec times nBlockAlign: 44100 Hz with 4-byte blocks gives 176400.
    DWORD nAvgBytesPerSec;
    // Bytes of one sample across all channels. For PCM this is nChannels * wBitsPerSample / 8, so
    // 16-bit stereo gives 2 * 16 / 8 = 4.
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Counts extra format bytes that follow this record, not the record itself; plain PCM needs
    // none.
    WORD cbSize;
};
#pragma pack(pop)
// The fields add up to 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18. Without the packing, the 4-byte alignment
// of the DWORD fields would round the size up to 20.
static_assert(sizeof(WAVEFORMATEX) == 18, "wave format record is 18 bytes");

// The format block lies outside the record, so a plain assignment copies only the pointer and
// leaves two records sharing one block. CopyMediaType or CMediaType is used where a copy must
// stand alone.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    // Meaningful only when bFixedSizeSamples is set.
    ULONG lSampleSize;
    GUID formattype;
    // Length in bytes of the block at pbFormat; check it before reading the block as a particular
    // format record.
    ULONG cbFormat;
    BYTE* pbFormat;
};

// Used first as a request and then as the setting: TryAllocator starts from zeros, lets the input
// pin fill in its wishes, and passes the result to DecideBufferSize.
struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    // Size of each single buffer, without the prefix bytes.
    LONG cbBuffer;
    // Zero means no wish was stated; TryAllocator turns it into 1, as an alignment of zero is not
    // usable.
    LONG cbAlign;
    LONG cbPrefix;
};

enum QualityMessageType { Famine = 0, Flood = 1 };
struct Quality {
    QualityMessageType Type;
    // In thousandths of the current rate: 1000 asks for no change, 800 for a cut to 80 percent.
    LONG Proportion;
    // Positive when the sample came late, negative when it came early, in 100-nanosecond units:
    // 50000 is 5 ms late.
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};
