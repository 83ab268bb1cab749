// The key-frame table of a recording and the fast reader that, at speeds above normal, lets
// frames pass for a wall-clock budget and then jumps to a later key frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MediaFileHandle;

// Time stamps (ms) of the key frames (frame type 3 and more) in file order.
using KeyFrameTable = std::vector<std::uint32_t>;

// Kept by a video worker across frames; zeroed at start, wait set to 0 after every seek.
struct SkipState {
    std::uint32_t tick = 0;  // tick count at the start of the current interval
    std::int32_t from = 0;   // table index the interval starts at
    std::int32_t to = 0;     // table index of the interval's target key frame
    std::uint32_t wait = 0;  // wall-clock ms the interval may last; 0: no interval running
    std::int32_t steps = 0;  // frames returned during the interval, from 1
};

struct FrameInfo {
    std::int32_t bytes = 0;
    std::uint32_t timeStamp = 0;  // ms
    std::uint32_t duration = 0;   // ms to the next frame
    std::uint8_t frameType = 0;
    // A stretch of the recording that could not be read (a bad sector), passed over by going
    // on from the next key frame after it: the stamp of its first frame and the system's
    // error; readError 0 when nothing was passed over. Set also when the read fails because
    // nothing can be read after the stretch.
    std::uint32_t unreadFrom = 0;
    int readError = 0;
};

// 2 to the power `exponent`: the speed factor of a speed level.
double Pow2(int exponent);

// Reads the key-frame stamps of the container at `base` straight from its segment headers and
// video index regions, leaving out key frames whose data lies past the file's end (a file cut
// short). Stops at the first segment header the container reader would refuse,
// and early (with what it has) when the window's video worker is asked to stop.
// 0 done or stopped, -1 when the file cannot be read (the table keeps what was appended).
int LoadKeyFrameTable(const wchar_t* path, std::int64_t base, KeyFrameTable* table, int window);

// Index of the entry equal to `timeStamp`, -1 when none.
int FindKeyFrame(std::uint32_t timeStamp, const KeyFrameTable& table);

// Starts an interval at table index `index`: the target is the first later key frame at least
// 8 x factor ms of recording time away (or the last one); at the last key frame wait stays 0.
void NextSkipInterval(const KeyFrameTable& table, int index, float factor, SkipState* state);

// Reads the next video frame into `buffer` (its size given), skipping at levels above 0.
// `clock` receives the stamp of the frame read (or the stamp sought to). A seek that misses
// its target ends the interval there; a target no seek can reach is read up to; a stop
// request of the window ends a running skip. 0 with a frame; -1 when none could be read
// (the recording ended before the target) or when stopped. A frame that cannot be read for
// a read error of the system is passed over up to the next key frame of the table that can
// be read (info->unreadFrom, info->readError); a file that simply ends there ends the read.
int ReadFrameFast(int level, MediaFileHandle* handle, const KeyFrameTable& table,
                  std::uint8_t* buffer, std::size_t bufferSize, FrameInfo* info, SkipState* state,
                  std::uint32_t* clock, int window = -1);

// The wall clock of the skip intervals, in ms; tests put a fake clock in. Null restores the
// system's monotonic clock.
using TickSource = std::uint32_t (*)();
void SetSkipTickSource(TickSource source);
std::uint32_t SkipTicks();

// Tells whether the video worker of a window was asked to stop; the playback layer, which owns
// the windows' stop flags, installs it. Without one nothing ever stops early.
using WindowStopQuery = bool (*)(int window);
void SetWindowStopQuery(WindowStopQuery query);
