/*
 * Supplies the GUIDs that mark the container's objects, the starting contents of those objects,
 * and the test a segment header must pass before its index is read. The Make functions zero the
 * whole object first, so any field they do not set, reserved ones included, is stored as 0.
 */
#include "media/container/custommp4_format.h"

namespace custommp4 {

// The first three groups of a GUID's text are stored little-endian and the last eight bytes as
// written, so ABD3D211 becomes 11 D2 D3 AB.
const Guid kFilePropertiesGuid = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kVideoPropertiesGuid = {0x41, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11,
                                   0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
const Guid kAudioPropertiesGuid = {0xE3, 0xCB, 0x1A, 0x4B, 0x0B, 0x10, 0xD0, 0x11,
                                   0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
const Guid kSectionGuid = {0x20, 0xDB, 0xFE, 0x4C, 0xF6, 0x75, 0xCF, 0x11,
                           0x9C, 0x0F, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
const Guid kMdatSegmentGuid = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                               0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

bool SegmentIndexFits(const MdatSegmentObject& h, std::int64_t position, std::int64_t fileSize) {
    if (h.videoCount > h.videoCapacity || h.audioCount > h.audioCapacity) return false;
    // Summed in 64 bits, so a huge stored size cannot wrap round to a small end.
    const std::int64_t end = position + h.segmentSize;
    if (end > kFileLimit) return false;
    // The audio region lies after the whole video region.
    const std::int64_t indexEnd = h.audioCount > 0
                                      ? AudioSlotPos(position, h.videoCapacity, h.audioCount)
                                      : VideoSlotPos(position, h.videoCount);
    // Slot number `count` is the first byte after the entries in use. For a segment at 200 with
    // room for 3000 video entries, ten video entries end at 528, but a single audio entry moves
    // the end to 84272.
    return indexEnd <= end && indexEnd <= fileSize;
}

FilePropertiesObject MakeFileProperties(std::uint32_t now) {
    FilePropertiesObject o{};
    std::memcpy(o.guid, kFilePropertiesGuid, sizeof(Guid));
    o.size = sizeof(FilePropertiesObject);
    std::memcpy(o.text, kFileText, sizeof(kFileText));
    o.startTime = now;
    o.endTime = now;
    // The four header objects take 68 + 56 + 48 + 28 = 200 bytes, the length of a container
    // without segments.
    o.totalLength = static_cast<std::uint32_t>(kFirstSegmentPos);
    return o;
}

VideoStreamPropertiesObject MakeVideoProperties() {
    VideoStreamPropertiesObject o{};
    std::memcpy(o.guid, kVideoPropertiesGuid, sizeof(Guid));
    o.size = sizeof(VideoStreamPropertiesObject);
    o.timescale = 1000;
    o.width = 352;
    o.height = 288;
    o.frameRate = 25.0f;
    o.maxFrameSize = kMaxVideoFrameSize;
    o.fourcc = FourCC("XVID");
    o.reserved1 = 72;
    o.reserved2 = 72;
    o.bitDepth = 24;
    return o;
}

AudioStreamPropertiesObject MakeAudioProperties() {
    AudioStreamPropertiesObject o{};
    std::memcpy(o.guid, kAudioPropertiesGuid, sizeof(Guid));
    o.size = sizeof(AudioStreamPropertiesObject);
    o.timescale = 1000;
    o.channels = 1;
    o.bitsPerSample = 8;
    o.sampleRate = 8000;
    o.fourcc = FourCC("PCMU");
    // Agrees with the fields around it: 8000 samples a second at one byte each for 30 ms is 240
    // bytes.
    o.bytesPerFrame = 240;
    o.msPerFrame = 30;
    return o;
}

SectionObject MakeSection() {
    SectionObject o{};
    std::memcpy(o.guid, kSectionGuid, sizeof(Guid));
    o.size = sizeof(SectionObject);
    return o;
}

MdatSegmentObject MakeSegmentHeader() {
    MdatSegmentObject o{};
    std::memcpy(o.guid, kMdatSegmentGuid, sizeof(Guid));
    // Covers the header alone. The capacities stay 0 here, so whoever begins a segment has to set
    // them and enlarge the size.
    o.segmentSize = sizeof(MdatSegmentObject);
    return o;
}

}  // namespace custommp4
