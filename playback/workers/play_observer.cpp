/*
 * Keeps one atomic callback per kind of event, which the workers' notify calls run on the calling
 * thread.
 */
#include "playback/workers/play_observer.h"

#include <atomic>

namespace {

std::atomic<PictureObserver> g_pictureObserver{nullptr};
std::atomic<SoundObserver> g_soundObserver{nullptr};

}  // namespace

void SetPlayObservers(PictureObserver pictures, SoundObserver sounds) {
    g_pictureObserver = pictures;
    g_soundObserver = sounds;
}

void NotifyPicture(const PresentedPicture& picture) {
    // Loaded once, so an observer removed after the test is not called as null.
    if (const PictureObserver observer = g_pictureObserver.load()) observer(picture);
}

void NotifySound(const PushedSound& sound) {
    if (const SoundObserver observer = g_soundObserver.load()) observer(sound);
}
