// The bytes of the recording container (qbv): four header objects, then segments made of a
// segment header, a video index region, an audio index region and the frame data.
// All integers are little-endian; the records below are packed exactly as stored.
// Every position inside a container is counted from its base offset in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace custommp4 {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the records are stored in host order on a little-endian machine");

// Positions from the base.
constexpr std::int64_t kFilePropertiesPos = 0;
constexpr std::int64_t kVideoPropertiesPos = 68;
constexpr std::int64_t kAudioPropertiesPos = 124;
constexpr std::int64_t kSectionPos = 172;
constexpr std::int64_t kSegmentCountPos = 192;  // the u32 segment count inside SectionObject
constexpr std::int64_t kFirstSegmentPos = 200;

// Index entries reserved per segment, and the frames a segment holds before the next begins.
constexpr std::uint32_t kVideoCapacity = 3000;
constexpr std::uint32_t kAudioCapacity = 4000;

// No byte of a container, counted from the start of its file, lies at or past this position.
constexpr std::int64_t kFileLimit = 0x10000000;

constexpr std::uint32_t kMaxVideoFrameSize = 0x80000;
constexpr char kFileText[] = "This is DVR record file ver 2";

// Key frames carry type 3 or 5; other frames depend on earlier ones.
inline bool IsKeyFrameType(std::uint8_t type) {
    return type == 3 || type == 5;
}

// Four ASCII characters in byte order as a u32 ("H264" stores 'H' first).
constexpr std::uint32_t FourCC(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

using Guid = std::uint8_t[16];
extern const Guid kFilePropertiesGuid;   // {ABD3D211-A9BA-11CF-8EE6-00C00C205365}
extern const Guid kVideoPropertiesGuid;  // {86D15241-311D-11D0-A3A4-00A0C90348F6}
extern const Guid kAudioPropertiesGuid;  // {4B1ACBE3-100B-11D0-A39B-00A0C90348F6}
extern const Guid kSectionGuid;          // {4CFEDB20-75F6-11CF-9C0F-00A0C90349CB}
extern const Guid kMdatSegmentGuid;      // {1806D474-CADF-4509-A4BA-9AABCB96AAE8}

inline bool GuidEquals(const std::uint8_t* stored, const Guid& guid) {
    return std::memcmp(stored, guid, sizeof(Guid)) == 0;
}

#pragma pack(push, 1)

struct FilePropertiesObject {
    std::uint8_t guid[16];
    std::uint32_t size;  // 68
    char text[32];
    std::uint32_t startTime;    // seconds since 1970, no time-zone shift
    std::uint32_t endTime;      // seconds since 1970
    std::uint32_t totalLength;  // bytes from the base to the end of the last frame
    std::uint8_t hasVideo;
    std::uint8_t hasAudio;
    std::uint16_t channel;  // 0-based camera channel
};

struct VideoStreamPropertiesObject {
    std::uint8_t guid[16];
    std::uint32_t size;       // 56
    std::uint32_t timescale;  // 1000
    std::uint16_t width;
    std::uint16_t height;
    float frameRate;
    std::uint32_t maxFrameSize;
    std::uint32_t fourcc;
    std::uint32_t reserved1;  // 72
    std::uint32_t reserved2;  // 72
    std::uint16_t bitDepth;   // 24
    std::uint16_t reserved3;
    std::uint32_t reserved4;
};

struct AudioStreamPropertiesObject {
    std::uint8_t guid[16];
    std::uint32_t size;       // 48
    std::uint32_t timescale;  // 1000
    std::uint16_t channels;
    std::uint16_t bitsPerSample;
    std::uint32_t sampleRate;
    std::uint32_t fourcc;
    std::uint32_t bytesPerFrame;
    std::uint32_t msPerFrame;
    std::uint32_t reserved;
};

struct SectionObject {
    std::uint8_t guid[16];
    std::uint32_t size;  // 28
    std::uint32_t segmentCount;
    std::uint32_t reserved;
};

struct MdatSegmentObject {
    std::uint8_t guid[16];
    std::uint32_t segmentSize;  // from the segment's start to the end of its last frame
    std::uint32_t firstTimeStamp;
    std::uint32_t lastTimeStamp;
    std::uint32_t videoCount;
    std::uint32_t audioCount;
    std::uint32_t videoCapacity;
    std::uint32_t audioCapacity;
    std::uint32_t reserved;
};

struct VideoIndexEntry {
    std::uint32_t offset;  // from the base
    std::uint32_t length;
    std::uint32_t reserved1;
    std::uint32_t reserved2;
    std::uint32_t timeStamp;  // ms
    std::uint8_t frameType;
    std::uint8_t reserved3[7];
};

struct AudioIndexEntry {
    std::uint32_t offset;  // from the base
    std::uint32_t length;  // 0: the stream's bytes per audio frame
    std::uint32_t reserved1;
    std::uint32_t reserved2;
    std::uint32_t timeStamp;  // ms
    std::uint32_t reserved3;
};

#pragma pack(pop)

static_assert(sizeof(FilePropertiesObject) == 68, "layout");
static_assert(sizeof(VideoStreamPropertiesObject) == 56, "layout");
static_assert(sizeof(AudioStreamPropertiesObject) == 48, "layout");
static_assert(sizeof(SectionObject) == 28, "layout");
static_assert(sizeof(MdatSegmentObject) == 48, "layout");
static_assert(sizeof(VideoIndexEntry) == 28, "layout");
static_assert(sizeof(AudioIndexEntry) == 24, "layout");

// Where the frame data of a segment at `segmentPos` begins.
inline std::int64_t FrameDataPos(std::int64_t segmentPos, std::uint32_t videoCapacity,
                                 std::uint32_t audioCapacity) {
    return segmentPos + static_cast<std::int64_t>(sizeof(MdatSegmentObject)) +
           static_cast<std::int64_t>(videoCapacity) * sizeof(VideoIndexEntry) +
           static_cast<std::int64_t>(audioCapacity) * sizeof(AudioIndexEntry);
}

// Slot n of the video / audio index region of a segment.
inline std::int64_t VideoSlotPos(std::int64_t segmentPos, std::uint32_t n) {
    return segmentPos + static_cast<std::int64_t>(sizeof(MdatSegmentObject)) +
           static_cast<std::int64_t>(n) * sizeof(VideoIndexEntry);
}
inline std::int64_t AudioSlotPos(std::int64_t segmentPos, std::uint32_t videoCapacity,
                                 std::uint32_t n) {
    return FrameDataPos(segmentPos, videoCapacity, 0) +
           static_cast<std::int64_t>(n) * sizeof(AudioIndexEntry);
}

// Whether the header of a segment at absolute `position` can be read on: its counts within
// its capacities, and the index entries in use inside the segment, below the limit and inside
// a file of `fileSize` bytes. The frame data may run past the file's end (a recording cut
// short): each frame there fails when it is read, and the frames before it stay readable.
bool SegmentIndexFits(const MdatSegmentObject& h, std::int64_t position, std::int64_t fileSize);

// The objects as a fresh container holds them before any property is set.
FilePropertiesObject MakeFileProperties(std::uint32_t now);
VideoStreamPropertiesObject MakeVideoProperties();
AudioStreamPropertiesObject MakeAudioProperties();
SectionObject MakeSection();
MdatSegmentObject MakeSegmentHeader();

}  // namespace custommp4
