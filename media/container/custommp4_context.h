// The per-container state shared by the custommp4 source files (not for callers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "media/container/custommp4.h"
#include "media/container/custommp4_format.h"

namespace custommp4 {

// One segment as read from its header; `position` is absolute (from the start of the file).
struct SegmentDescriptor {
    std::int64_t position = 0;
    std::uint32_t firstTimeStamp = 0;
    std::uint32_t lastTimeStamp = 0;
    std::uint32_t videoCount = 0;
    std::uint32_t audioCount = 0;
    std::uint32_t videoCapacity = 0;
    std::uint32_t audioCapacity = 0;
    // Reading: frames of each kind in the segments before this one, so that a frame number
    // finds its segment by a binary search rather than a walk through every segment.
    std::uint32_t videoBefore = 0;
    std::uint32_t audioBefore = 0;
    std::int64_t end = 0;  // reading: absolute end, the position + the segment size
};

// Index entries in memory, offsets made absolute.
struct VideoEntry {
    std::int64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t timeStamp = 0;
    std::uint8_t frameType = 0;
};
struct AudioEntry {
    std::int64_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t timeStamp = 0;
};

constexpr std::int32_t kNoSegment = -1;

}  // namespace custommp4

struct Custommp4Context {
    std::FILE* file = nullptr;
    BYTE mode = 0;
    std::int64_t base = 0;
    std::int64_t position = 0;  // logical position of the next read or write, absolute
    std::int64_t fileSize = 0;  // reading: the file's size when it was opened
    bool writeFailed = false;   // writing: some bytes never reached the file
    int writeError = 0;         // writing: the system's error of the first write that failed
    // Reading: the system's error of the last read or seek that failed, taken where it failed;
    // 0 when the last failed read simply came to the file's end (a file cut short).
    int readError = 0;
    // Reading: the video sample reader's last frame could not be read (its stamp kept), as
    // against the end of its frames.
    bool videoSampleFailed = false;
    std::uint32_t failedVideoStamp = 0;
    bool audioSampleFailed = false;  // the same for the audio sample reader
    custommp4::FilePropertiesObject fileProps{};
    custommp4::VideoStreamPropertiesObject videoProps{};
    custommp4::AudioStreamPropertiesObject audioProps{};
    custommp4::SectionObject section{};
    // Reading: the segment count the section object lists, also when fewer could be read.
    std::uint32_t listedSegments = 0;
    // Reading: one row per segment. Writing: one row, reused for each new segment.
    std::vector<custommp4::SegmentDescriptor> segments;
    // Reading: the index of one segment per kind. Writing: the one entry being written.
    std::vector<custommp4::VideoEntry> videoIndex;
    std::vector<custommp4::AudioEntry> audioIndex;
    std::uint32_t videoIndexCapacity = 0;
    std::uint32_t audioIndexCapacity = 0;
    std::uint32_t totalVideoFrames = 0;
    std::uint32_t totalAudioFrames = 0;
    std::uint32_t currentSegment = 0;
    std::uint32_t videoCursor = 0;
    std::uint32_t audioCursor = 0;
    std::int32_t loadedVideoSegment = custommp4::kNoSegment;
    std::int32_t loadedAudioSegment = custommp4::kNoSegment;
    std::uint32_t videoFrameNumber = 0;
    std::uint32_t audioFrameNumber = 0;
    // Reading: where the frame the combined reader gave last lies (offset -1: none yet).
    std::int64_t lastFrameOffset = -1;
    std::uint32_t lastFrameLength = 0;
    std::uint32_t lastFrameSegment = 0;
    std::int64_t endOfData = 0;            // writing: end of the last frame written
    std::vector<std::uint8_t> indexBytes;  // scratch for reading an index region
    std::recursive_mutex lock;             // re-entered by its owner, as the seeks need
};

namespace custommp4 {

bool IsWriting(const Custommp4Context* ctx);

// Reads the header of segment `i` at the logical position into segments[i]; 1 or 0.
int ReadmdatSegmentObject(Custommp4Context* ctx, std::uint32_t i);
// Loads segment k's index tables; the combined reader and the seeks use both kinds.
int ReadmdatIndexTable(Custommp4Context* ctx, std::uint32_t k);
int ReadmdatVideoIndexTable(Custommp4Context* ctx, std::uint32_t k);
int ReadmdatAudioIndexTable(Custommp4Context* ctx, std::uint32_t k);
// Maps a frame number counted over all segments to its segment and index there.
bool custommp4_find_video_frame(const Custommp4Context* ctx, std::uint32_t frame,
                                std::uint32_t* segment, std::uint32_t* index);
bool custommp4_find_audio_frame(const Custommp4Context* ctx, std::uint32_t frame,
                                std::uint32_t* segment, std::uint32_t* index);

// Writes an object at an absolute position and puts the logical position back.
template <typename Object>
void WriteObjectAt(Custommp4Context* ctx, std::int64_t position, const Object& object) {
    std::int64_t saved = ctx->position;
    ctx->position = position;
    custommp4_write_data(ctx, &object, sizeof(object));
    ctx->position = saved;
}

std::uint32_t NowSeconds();

}  // namespace custommp4
