// The default sound output through SDL2 audio: mono 8-bit unsigned or 16-bit signed PCM at
// a given rate, pulled by a fill function on SDL's audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class SdlAudioOutput {
  public:
    // Fills the whole stream; runs on SDL's audio thread.
    using FillFunction = std::function<void(std::uint8_t* stream, int length)>;

    SdlAudioOutput() = default;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;
    ~SdlAudioOutput();

    // SDL has a sound driver to open a device with.
    static bool Available();
    // Opens the default output device, paused; false where there is no sound output, with
    // SDL's reason in `reason` (may be null). Tells nobody: the caller says when to.
    bool Open(int rate, int bits, FillFunction fill, std::string* reason = nullptr);
    void SetPlaying(bool playing);
    // Waits until the fill function is no longer running.
    void Close();
    bool IsOpen() const { return device_ != 0; }  // any thread
    // Devices open in the process now; any thread.
    static int OpenCount();

  private:
    static void Callback(void* self, std::uint8_t* stream, int length);

    std::atomic<std::uint32_t> device_{0};
    FillFunction fill_;
};

}  // namespace platform
