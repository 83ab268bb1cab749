// What the workers let tests and the benchmark watch: every picture a video worker presents
// and every block of sound an audio worker pushes, with the clock times they were due and
// done. The observers run on the worker threads, outside every pane lock; they must be quick.
#pragma once

#include <cstdint>

struct PresentedPicture {
    int pane = 0;
    std::uint32_t stamp = 0;   // ms on the recording's time line
    std::int64_t dueUs = 0;    // by the pacing anchor
    std::int64_t shownUs = 0;  // when DisplayFrame returned
    bool redraw = false;       // the held picture shown again (paused)
    bool drawn = false;        // the renderer drew it
    std::int64_t recorderMs = 0;  // recorder time of the picture: start x 1000 + stamp
};

struct PushedSound {
    int pane = 0;
    std::uint32_t stamp = 0;     // ms of the audio frame
    std::uint32_t duration = 0;  // ms of sound in it
    std::int64_t dueUs = 0;      // when it is to be heard, by the pane's video anchor
    std::int64_t pushedUs = 0;
    std::int32_t bytes = 0;
    std::uint32_t videoClock = 0;  // the pane's video clock at the push
};

using PictureObserver = void (*)(const PresentedPicture& picture);
using SoundObserver = void (*)(const PushedSound& sound);

// Null removes an observer.
void SetPlayObservers(PictureObserver pictures, SoundObserver sounds);

// Called by the workers.
void NotifyPicture(const PresentedPicture& picture);
void NotifySound(const PushedSound& sound);
