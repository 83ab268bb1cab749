// The default audio renderer: one input pin taking mono 8- or 16-bit PCM, played through the
// default sound output as the samples arrive. Samples stay lent out until their sound has been
// played, so a sender that outruns the device waits on its allocator. Where there is no sound
// output the samples are taken and dropped at once; a device that refuses to open is asked for
// again after a growing wait, and at the next play, and told once per play.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/dshow/dshow_pins.h"
#include "platform/sdl_audio.h"

// Asks a renderer for itself (see CAudioRenderer::FromFilter).
inline constexpr IID IID_AudioRendererSelf{
    0x6b0a0300, 0x4b56, 0x4b56, {0x83, 0, 0, 0, 0, 0, 0, 0x01}};

constexpr DWORD kAudioRenderMinRate = 1000;
constexpr DWORD kAudioRenderMaxRate = 192000;

class CAudioRenderer;

// The wait after the `refusals`-th refusal of the sound device in a row before it is asked
// for again: a quarter of a second at first (another pane may be giving the device up),
// doubling up to half a minute (a machine without any).
std::chrono::milliseconds SoundDeviceRetryDelay(int refusals);

class CAudioRendererInputPin : public CBaseInputPin {
  public:
    explicit CAudioRendererInputPin(CAudioRenderer* renderer, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* mediaType) override;
    HRESULT Receive(IMediaSample* sample) override;

  private:
    CAudioRenderer* const renderer_;
};

class CAudioRenderer : public CBaseFilter, public IBasicAudio {
  public:
    CAudioRenderer();
    ~CAudioRenderer() override;

    DSHOW_UNKNOWN_METHODS
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }

    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override;

    // The renderer behind a filter of a graph, or null (no reference is added).
    static CAudioRenderer* FromFilter(IBaseFilter* filter);

    // What arrived since construction, for checks of the delivery path.
    LONG SamplesReceived() const { return samplesReceived_; }
    LONG LastSampleLength() const { return lastSampleLength_; }
    // Bytes received but not yet played.
    LONGLONG QueuedBytes() const;
    // Bytes received and not yet heard: those queued and, of the device's last buffer, the
    // part its clock has not reached since it took it.
    LONGLONG UnheardBytes() const;
    // Drops the sound not yet played, keeping the device (a seek: the old place is not heard).
    void ClearQueued() { ReleaseQueued(); }
    // There is a sound output to play to (its device is opened by the first sample).
    bool HasSoundOutput() const { return hasOutput_; }
    bool SoundDeviceOpen() const { return output_.IsOpen(); }
    // Times the device was asked for since construction.
    LONG SoundDeviceRequests() const { return deviceRequests_; }
    // Closes the device and drops the sound not yet played (a pane no longer heard); the
    // next sample opens it again.
    void ReleaseDevice();

  private:
    friend class CAudioRendererInputPin;
    HRESULT Queue(IMediaSample* sample);
    // Opens the device for a sample when it is not open (the first after a start or a
    // release); any thread that delivers.
    void OpenOutputOnce();
    void Fill(std::uint8_t* stream, int length);
    void ReleaseQueued();

    CCritSec stateLock_;
    CAudioRendererInputPin pin_;
    platform::SdlAudioOutput output_;
    std::atomic<bool> hasOutput_{false};
    std::atomic<long> volume_{0};
    std::atomic<float> gain_{1.0f};
    int bits_ = 16;
    int rate_ = 0;

    mutable std::mutex queueMutex_;
    std::deque<IMediaSample*> queue_;
    LONG playedInFront_ = 0;
    LONGLONG queuedBytes_ = 0;
    // The device's last buffer: when it was taken and how many received bytes it took.
    std::chrono::steady_clock::time_point lastFill_{};
    int lastFillBytes_ = 0;
    std::atomic<LONG> samplesReceived_{0};
    std::atomic<LONG> lastSampleLength_{-1};
    // Refusals of the device in a row in this play and when it may be asked for again:
    // written and read under stateLock_ by the delivering thread and by Pause, which starts
    // a play afresh.
    int deviceRefusals_ = 0;
    std::chrono::steady_clock::time_point nextDeviceRequest_{};
    std::atomic<LONG> deviceRequests_{0};
};
