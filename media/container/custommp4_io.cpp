// Positioned I/O, opening and destroying a container context.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "media/container/custommp4_context.h"
#include "media/core/str_convert.h"
#include "platform/disk_files.h"

using namespace custommp4;

namespace custommp4 {

// A null context counts as not writing, and every mode other than kCustommp4Read counts as
// writing.
bool IsWriting(const Custommp4Context* ctx) {
    return ctx && ctx->mode != kCustommp4Read;
}

std::uint32_t NowSeconds() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace custommp4

namespace {

// Moves the stream to the logical position when it stands elsewhere; false when that fails.
bool SyncStream(Custommp4Context* ctx, const char* who) {
    // Comparing first avoids a needless fseeko: reads or writes that follow one another leave the
    // stream where the next one starts.
    off_t real = ftello(ctx->file);
    if (real == ctx->position) return true;
    int r = fseeko(ctx->file, static_cast<off_t>(ctx->position), SEEK_SET);
    if (r == 0) return true;
    // errno is copied at once because the printf and ftello calls below may change it.
    int err = errno;
    ctx->readError = err;
    std::printf("%s:fseek error=%d,errno=%d,errstr=%s\n", who, r, err, std::strerror(err));
    std::printf("%s:right_pos=%ld,real_pos=%d\n", who, static_cast<long>(ctx->position),
                static_cast<int>(ftello(ctx->file)));
    return false;
}

// A failed fstat gives 0, which SegmentsTheFileCanHold turns into no room, so ReadContainer then
// tries a single segment header.
std::int64_t FileSize(std::FILE* file) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

// Reads one header object at the logical position; false on a short read.
template <typename Object>
bool ReadObject(Custommp4Context* ctx, Object* object) {
    // The object is read as one item, so a partly read object counts as failure even though some
    // of its bytes may already be stored.
    return custommp4_read_data(ctx, object, sizeof(*object)) == 1;
}

// Fills ctx->fileProps in place and then checks it, so after a failure the field may hold rejected
// data; custommp4_open destroys the context in that case. The number in each message tells a short
// read (1), a foreign GUID (2) and a wrong size (3) apart.
bool ReadFilePropertiesObject(Custommp4Context* ctx) {
    FilePropertiesObject& o = ctx->fileProps;
    if (!ReadObject(ctx, &o)) {
        std::printf("ReadFilePropertiesObject failed 1\n");
        return false;
    }
    if (!GuidEquals(o.guid, kFilePropertiesGuid)) {
        std::printf("ReadFilePropertiesObject failed 2\n");
        return false;
    }
    // The size must match the struct exactly, because the next object is read directly behind the
    // bytes consumed here.
    if (o.size != sizeof(FilePropertiesObject)) {
        std::printf("ReadFilePropertiesObject failed 3\n");
        return false;
    }
    return true;
}

// Expects the logical position to stand right behind the file properties, where
// ReadFilePropertiesObject leaves it.
bool ReadVideoStreamPropertiesObject(Custommp4Context* ctx) {
    VideoStreamPropertiesObject& o = ctx->videoProps;
    if (!ReadObject(ctx, &o) || !GuidEquals(o.guid, kVideoPropertiesGuid) ||
        o.size != sizeof(VideoStreamPropertiesObject)) {
        std::printf("ReadVideoStreamPropertiesObject failed\n");
        return false;
    }
    return true;
}

bool ReadAudioStreamPropertiesObject(Custommp4Context* ctx) {
    AudioStreamPropertiesObject& o = ctx->audioProps;
    if (!ReadObject(ctx, &o) || !GuidEquals(o.guid, kAudioPropertiesGuid) ||
        o.size != sizeof(AudioStreamPropertiesObject)) {
        std::printf("ReadAudioStreamPropertiesObject failed\n");
        return false;
    }
    return true;
}

// Unlike the three readers before it, this one checks no size and prints no message.
bool ReadSectionObject(Custommp4Context* ctx) {
    return ReadObject(ctx, &ctx->section) && GuidEquals(ctx->section.guid, kSectionGuid);
}

// Segments the file can hold after the header objects: each takes at least 48 bytes and
// lies below the 0x10000000 limit.
std::uint64_t SegmentsTheFileCanHold(const Custommp4Context* ctx) {
    // base is added here because fileSize and kFileLimit count from the start of the file, not
    // from the container. With 100 bytes left and 48 byte headers the result is 100 / 48 = 2.
    std::int64_t first = ctx->base + kFirstSegmentPos;
    std::int64_t end = std::min(ctx->fileSize, kFileLimit);
    if (end <= first) return 0;
    return static_cast<std::uint64_t>(end - first) / sizeof(MdatSegmentObject);
}

// Reads the header objects, the segment headers and segment 0's index; false on failure.
bool ReadContainer(Custommp4Context* ctx) {
    // The order is the order on disk: each reader starts where the previous one left the position,
    // and the first failure stops the chain.
    if (!ReadFilePropertiesObject(ctx) || !ReadVideoStreamPropertiesObject(ctx) ||
        !ReadAudioStreamPropertiesObject(ctx) || !ReadSectionObject(ctx))
        return false;
    std::uint32_t count = ctx->section.segmentCount;
    // Keeps the count the file states, since section.segmentCount is later replaced by the number
    // actually read; custommp4_lists_unread_segments compares the two.
    ctx->listedSegments = count;
    // A container without segments opens successfully, with no tables loaded and all readers
    // finding nothing.
    if (count == 0) return true;

    // Headers past what the file can hold cannot be read; one more than that is tried so
    // that the first unreadable header is reported as it would be.
    // The table grows with the headers actually read.
    std::uint64_t tried = std::min<std::uint64_t>(count, SegmentsTheFileCanHold(ctx) + 1);
    ctx->position = ctx->base + kFirstSegmentPos;
    std::uint64_t totalVideo = 0;
    std::uint64_t totalAudio = 0;
    std::uint32_t read = 0;
    for (; read < tried; ++read) {
        try {
            // The entry must exist before the call below, which gets only its index. It is removed
            // again when the header cannot be read, so the size of the table stays equal to the
            // number of headers read.
            ctx->segments.emplace_back();
        } catch (const std::bad_alloc&) {
            std::printf("alloc memory for sect table failed\n");
            return false;
        }
        if (!ReadmdatSegmentObject(ctx, read)) {
            ctx->segments.pop_back();
            break;
        }
        // Stored before this segment's own counts are added: segments with 100, 50 and 70 video
        // frames get 0, 100 and 150.
        ctx->segments[read].videoBefore = static_cast<std::uint32_t>(totalVideo);
        ctx->segments[read].audioBefore = static_cast<std::uint32_t>(totalAudio);
        totalVideo += ctx->segments[read].videoCount;
        totalAudio += ctx->segments[read].audioCount;
    }
    // An unreadable later header only shortens the container, but without even the first one there
    // is nothing to play and the open fails.
    if (read == 0) return false;
    ctx->section.segmentCount = read;
    // Every counted entry lies inside the file, so the totals fit 32 bits.
    ctx->totalVideoFrames = static_cast<std::uint32_t>(totalVideo);
    ctx->totalAudioFrames = static_cast<std::uint32_t>(totalAudio);

    try {
        // The table holds one segment's entries at a time, so it needs no more than
        // kVideoCapacity, and less when the whole container has fewer frames.
        ctx->videoIndex.resize(std::min<std::uint64_t>(totalVideo, kVideoCapacity));
    } catch (const std::bad_alloc&) {
        std::printf("alloc memory for video table failed\n");
        return false;
    }
    try {
        ctx->audioIndex.resize(std::min<std::uint64_t>(totalAudio, kAudioCapacity));
    } catch (const std::bad_alloc&) {
        std::printf("alloc memory for audio table failed\n");
        return false;
    }
    ctx->videoIndexCapacity = static_cast<std::uint32_t>(ctx->videoIndex.size());
    ctx->audioIndexCapacity = static_cast<std::uint32_t>(ctx->audioIndex.size());
    // Needs the segment table and both index vectors sized beforehand; it leaves the readers ready
    // at the first segment.
    if (!ReadmdatIndexTable(ctx, 0)) return false;

    const SegmentDescriptor& first = ctx->segments.front();
    const SegmentDescriptor& last = ctx->segments.back();
    // Replaces the end time read from the file. Stamps are milliseconds and the times are seconds:
    // start 1000 with stamps 5000 to 12900 gives 1000 + 7900 / 1000 = 1007.
    ctx->fileProps.endTime =
        ctx->fileProps.startTime + (last.lastTimeStamp - first.firstTimeStamp) / 1000u;
    return true;
}

// Writes the creation values of a fresh container at the base.
void CreateContainer(Custommp4Context* ctx) {
    // Nothing is returned: a failed write is remembered in writeFailed and writeError, and
    // custommp4_open still hands out the context.
    std::uint32_t now = NowSeconds();
    ctx->fileProps = MakeFileProperties(now);
    ctx->videoProps = MakeVideoProperties();
    ctx->audioProps = MakeAudioProperties();
    ctx->section = MakeSection();
    // These four writes must keep the order in which ReadContainer reads the objects.
    custommp4_write_data(ctx, &ctx->fileProps, sizeof(ctx->fileProps));
    custommp4_write_data(ctx, &ctx->videoProps, sizeof(ctx->videoProps));
    custommp4_write_data(ctx, &ctx->audioProps, sizeof(ctx->audioProps));
    custommp4_write_data(ctx, &ctx->section, sizeof(ctx->section));

    SegmentDescriptor seg;
    // The segment header below goes straight behind the section object, so this position holds
    // only while the four objects together fill kFirstSegmentPos bytes.
    seg.position = ctx->base + kFirstSegmentPos;
    seg.firstTimeStamp = now;
    seg.lastTimeStamp = now;
    seg.videoCapacity = ctx->fileProps.hasVideo ? kVideoCapacity : 0;
    seg.audioCapacity = ctx->fileProps.hasAudio ? kAudioCapacity : 0;
    ctx->segments.assign(1, seg);
    MdatSegmentObject header = MakeSegmentHeader();
    header.firstTimeStamp = now;
    header.lastTimeStamp = now;
    custommp4_write_data(ctx, &header, sizeof(header));
    ctx->endOfData = ctx->position;

    // The capacities are limits, not the sizes of the vectors, which start with a single entry.
    ctx->videoIndexCapacity = kVideoCapacity;
    ctx->audioIndexCapacity = kAudioCapacity;
    ctx->videoIndex.assign(1, VideoEntry{});
    ctx->audioIndex.assign(1, AudioEntry{});
}

}  // namespace

// Returns 1 when all bytes arrived and 0 otherwise; no partial length is reported.
int custommp4_read_data(Custommp4Context* ctx, void* buffer, std::size_t length) {
    if (!ctx || !ctx->file) return 0;
    if (ctx->position >= kFileLimit) {
        std::printf("custommp4_read_data:file_pos=%ld\n", static_cast<long>(ctx->position));
        return 0;
    }
    if (!SyncStream(ctx, "custommp4_read_data")) return 0;
    // fread yields 0 items for a length of 0, so an empty read is counted as a success without
    // calling it.
    std::size_t items = length ? std::fread(buffer, length, 1, ctx->file) : 1;
    // The position moves by the full length even after a short read; SyncStream brings the stream
    // back in line on the next call.
    ctx->position += static_cast<std::int64_t>(length);
    if (items != 1) {
        // A plain end of file is recorded as 0, a stream error with its errno. The flags are
        // cleared afterwards so that ferror speaks only for the next failure.
        ctx->readError = std::ferror(ctx->file) ? errno : 0;
        std::clearerr(ctx->file);
    }
    return static_cast<int>(items);
}

// Reaching the limit is only logged here and the write goes ahead, whereas custommp4_read_data
// refuses.
int custommp4_write_data(Custommp4Context* ctx, const void* buffer, std::size_t length) {
    if (!ctx || !ctx->file) return 0;
    if (ctx->position >= kFileLimit)
        std::printf("custommp4_write_data:file_pos=%ld\n", static_cast<long>(ctx->position));
    SyncStream(ctx, "custommp4_write_data");  // on failure the bytes go where the stream is
    std::size_t items = length ? std::fwrite(buffer, length, 1, ctx->file) : 1;
    ctx->position += static_cast<std::int64_t>(length);
    if (items != 1) {
        // Only the first failure's errno is kept; later ones often just follow from it.
        if (!ctx->writeFailed) ctx->writeError = errno;
        ctx->writeFailed = true;
    }
    return static_cast<int>(items);
}

// Returns a context the caller must release with custommp4_destroy, or null.
Custommp4Context* custommp4_open(const wchar_t* path, BYTE mode, std::int64_t base) {
    const char* streamMode = nullptr;
    std::string name = WideToUtf8(path);
    switch (mode) {
        case kCustommp4Read:
            streamMode = "rb";
            break;
        case kCustommp4Create:
            streamMode = "wb";
            // "wb" empties the file, so the container can only start at 0.
            base = 0;
            break;
        case kCustommp4Overwrite:
            streamMode = "rb+";
            break;
        case kCustommp4OpenOrCreate: {
            // "rb+" never creates a file, so the probe succeeds only on one that exists and can be
            // updated.
            std::FILE* probe = path ? std::fopen(name.c_str(), "rb+") : nullptr;
            if (probe) {
                std::fclose(probe);
                streamMode = "rb+";
            } else {
                streamMode = "wb";
                base = 0;
            }
            break;
        }
        default:
            std::printf("open mode error\n");
            return nullptr;
    }

    Custommp4Context* ctx = new (std::nothrow) Custommp4Context;
    if (!ctx) return nullptr;
    if (path && base >= 0) {
        // A recording is read without ever waiting on a fifo or device in its place.
        ctx->file = mode == kCustommp4Read ? platform::OpenDiskFileForReading(name).release()
                                           : std::fopen(name.c_str(), streamMode);
    }
    if (!ctx->file) {
        // errno still tells the caller why the file did not open.
        const int error = errno;
        std::printf("open file failed\n");
        custommp4_destroy(ctx);
        // Set last, since printf and custommp4_destroy may change errno.
        errno = error;
        return nullptr;
    }
    ctx->mode = mode;
    ctx->base = base;
    ctx->position = base;
    fseeko(ctx->file, static_cast<off_t>(base), SEEK_SET);

    // Every writing mode lays down fresh header objects at the base, also over a file that already
    // exists.
    if (IsWriting(ctx)) {
        CreateContainer(ctx);
        return ctx;
    }
    // Must come before ReadContainer, which uses the size to bound the number of headers.
    ctx->fileSize = FileSize(ctx->file);
    if (!ReadContainer(ctx)) {
        // errno: the failed read's own error, 0 for a file that is no (whole) recording.
        const int error = ctx->readError;
        custommp4_destroy(ctx);
        errno = error;
        return nullptr;
    }
    return ctx;
}

// Returns 1 in every case, also for null. fclose flushes buffered writes, so a full disk may show
// up only here; errno is then the sole sign for the caller.
int custommp4_destroy(Custommp4Context* ctx) {
    if (!ctx) return 1;
    if (ctx->file) {
        int r = std::fclose(ctx->file);
        if (r != 0) {
            int err = errno;
            std::printf("custommp4_destroy:fclose error=%d,errno=%d,errstr=%s\n", r, err,
                        std::strerror(err));
            errno = err;
        }
    }
    delete ctx;
    return 1;
}
