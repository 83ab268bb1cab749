// One window's sound output: a graph from the push source to the default audio renderer,
// with format, run and stop, PCM pushes, volume 0..100 and mute.
#pragma once

#include <mutex>

#include "platform/dshow/dshow_interfaces.h"

class CNetDvrAudioSource;

// Volume in hundredths of a decibel while muted, and the highest volume level.
constexpr long kNetDvrMuteVolume = -10000;
constexpr BYTE kNetDvrMaxVolumeLevel = 100;

class CNetDvrAudioPlayer {
  public:
    CNetDvrAudioPlayer();
    CNetDvrAudioPlayer(const CNetDvrAudioPlayer&) = delete;
    CNetDvrAudioPlayer& operator=(const CNetDvrAudioPlayer&) = delete;
    virtual ~CNetDvrAudioPlayer();

    // A new graph with the source filter; the player stays empty when it cannot be made.
    void Create();
    void ReleaseAll();
    void AddSourceFilter();
    // The first unconnected pin of the direction, with a reference.
    HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);
    // Renders the source's unconnected output and runs the graph; E_FAIL when already running.
    HRESULT Run();
    // 1 without a graph; else stops the graph, disconnects every output and returns 0.
    HRESULT Stop();
    // 1 without a source filter or while connected.
    HRESULT SetFormat(WORD bitsPerSample, DWORD sampleRate);
    // Waits while all sample buffers are in flight, at most until a stop or a time limit.
    void PushPcm(const BYTE* pcm, LONG length);
    HRESULT SetMute(BOOL on);
    // Levels above 100 return 1; level L becomes (L - 100) x 100 hundredths of a decibel.
    HRESULT SetVolume(BYTE level);

    // The graph's volume control (no reference added), null when the player is empty.
    IBasicAudio* BasicAudio() const { return basicAudio_; }
    IGraphBuilder* Graph() const { return graph_; }
    BOOL IsMuted() const { return muted_; }
    BYTE VolumeLevel() const { return volume_; }

  private:
    CNetDvrAudioSource* source_ = nullptr;
    IBasicAudio* basicAudio_ = nullptr;
    IGraphBuilder* graph_ = nullptr;
    BOOL muted_ = 0;
    BYTE volume_ = 100;
    // Guards the pointers, so a stop or release from another thread meets a push safely.
    std::recursive_mutex mutex_;
};
