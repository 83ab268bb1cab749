#include "platform/sdl_audio.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

// SDL's audio start-up and device opening are not safe from several threads at once. Never
// destroyed, so outputs closed during program exit still find it.
std::mutex& SdlAudioMutex() {
    static std::mutex* const mutex = [] {
        // Taken before every start of SDL's sound, which starts its events too: their signal
        // handlers would turn SIGINT and SIGTERM into a quit event nobody reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        return new std::mutex;
    }();
    return *mutex;
}

// Devices open in the process: written by Open and Close under SdlAudioMutex, read by any
// thread.
std::atomic<int> g_openDevices{0};

// About 20 ms of sound per device buffer, a power of two.
Uint16 DeviceBufferFrames(int rate) {
    Uint16 frames = 64;
    while (frames < 4096 && frames * 50 < rate) frames *= 2;
    return frames;
}

}  // namespace

SdlAudioOutput::~SdlAudioOutput() {
    Close();
}

bool SdlAudioOutput::Available() {
    std::lock_guard<std::mutex> lock(SdlAudioMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

bool SdlAudioOutput::Open(int rate, int bits, FillFunction fill, std::string* reason) {
    Close();
    auto refused = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (bits != 8 && bits != 16) return refused("not 8 or 16 bits per sample");
    // SDL keeps data per calling thread; a play worker that opens a device ends without SDL
    // knowing it, so that data is freed when the open is done.
    struct ThreadDataRelease {
        ~ThreadDataRelease() { SDL_TLSCleanup(); }
    } release;
    std::lock_guard<std::mutex> lock(SdlAudioMutex());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return refused(SDL_GetError());
    fill_ = std::move(fill);
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = DeviceBufferFrames(rate);
    wanted.callback = &SdlAudioOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts to the device's own format behind the callback.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        refused(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        fill_ = nullptr;
        return false;
    }
    ++g_openDevices;
    return true;
}

int SdlAudioOutput::OpenCount() {
    return g_openDevices;
}

void SdlAudioOutput::SetPlaying(bool playing) {
    if (device_) SDL_PauseAudioDevice(device_, playing ? 0 : 1);
}

void SdlAudioOutput::Close() {
    if (!device_) return;
    std::lock_guard<std::mutex> lock(SdlAudioMutex());
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    --g_openDevices;
    fill_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::Callback(void* self, std::uint8_t* stream, int length) {
    static_cast<SdlAudioOutput*>(self)->fill_(stream, length);
}

}  // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// SDL's start-up asks for the desktop message bus; where there is none, libdbus loses the
// buffer of its failed attempt. Leak checks of programs with sound ignore that library.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif
