#include "platform/dshow/dshow_audio_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr long kSilentVolume = -10000;

bool IsPlayableFormat(const CMediaType& mt) {
    if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM) return false;
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    if (!wf || wf->wFormatTag != WAVE_FORMAT_PCM || wf->nChannels != 1) return false;
    if (wf->wBitsPerSample != 8 && wf->wBitsPerSample != 16) return false;
    if (wf->nBlockAlign != wf->wBitsPerSample / 8) return false;
    return wf->nSamplesPerSec >= kAudioRenderMinRate && wf->nSamplesPerSec <= kAudioRenderMaxRate;
}

void ApplyGain(std::uint8_t* stream, int length, int bits, float gain) {
    if (bits == 8) {
        for (int i = 0; i < length; ++i)
            stream[i] = static_cast<std::uint8_t>(std::lrintf((stream[i] - 128) * gain) + 128);
        return;
    }
    for (int i = 0; i + 1 < length; i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, stream + i, 2);
        sample = static_cast<std::int16_t>(std::lrintf(sample * gain));
        std::memcpy(stream + i, &sample, 2);
    }
}

}  // namespace

std::chrono::milliseconds SoundDeviceRetryDelay(int refusals) {
    constexpr std::chrono::milliseconds kFirst{250};
    constexpr std::chrono::milliseconds kLongest{30000};
    std::chrono::milliseconds delay = kFirst;
    for (int n = 1; n < refusals && delay < kLongest; ++n) delay *= 2;
    return std::min(delay, kLongest);
}

CAudioRendererInputPin::CAudioRendererInputPin(CAudioRenderer* renderer, CCritSec* lock)
    : CBaseInputPin(renderer, lock, L"Audio Input pin"), renderer_(renderer) {}

HRESULT CAudioRendererInputPin::CheckMediaType(const CMediaType* mediaType) {
    return mediaType && IsPlayableFormat(*mediaType) ? S_OK : S_FALSE;
}

HRESULT CAudioRendererInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return renderer_->Queue(sample);
}

CAudioRenderer::CAudioRenderer()
    : CBaseFilter(&stateLock_, CLSID_AudioRender), pin_(this, &stateLock_) {}

CAudioRenderer::~CAudioRenderer() {
    output_.Close();
    ReleaseQueued();
}

HRESULT CAudioRenderer::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), out);
    if (iid == IID_AudioRendererSelf) {
        if (!out) return E_POINTER;
        AddRef();
        *out = this;
        return S_OK;
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

CAudioRenderer* CAudioRenderer::FromFilter(IBaseFilter* filter) {
    void* self = nullptr;
    if (!filter || FAILED(filter->QueryInterface(IID_AudioRendererSelf, &self))) return nullptr;
    auto* renderer = static_cast<CAudioRenderer*>(self);
    renderer->Release();
    return renderer;
}

HRESULT CAudioRenderer::Pause() {
    CAutoLock lock(stateLock_);
    if (state_ == State_Stopped && pin_.IsConnected()) {
        const WAVEFORMATEX* wf = WaveFormatOf(pin_.CurrentMediaType());
        bits_ = wf ? wf->wBitsPerSample : 16;
        rate_ = wf ? static_cast<int>(wf->nSamplesPerSec) : 0;
        // The device itself is opened by the first sample: a renderer that is never heard
        // (a pane held silent) keeps none open.
        hasOutput_ = wf && platform::SdlAudioOutput::Available();
        // A new play asks for the device at its first sample and tells a refusal again.
        deviceRefusals_ = 0;
        nextDeviceRequest_ = {};
    }
    output_.SetPlaying(false);
    return CBaseFilter::Pause();
}

HRESULT CAudioRenderer::Run(REFERENCE_TIME start) {
    CAutoLock lock(stateLock_);
    const HRESULT hr = CBaseFilter::Run(start);
    if (SUCCEEDED(hr)) output_.SetPlaying(true);
    return hr;
}

HRESULT CAudioRenderer::Stop() {
    CAutoLock lock(stateLock_);
    // Closing waits for the device thread, which takes the queue lock: never hold it here.
    output_.Close();
    hasOutput_ = false;
    ReleaseQueued();
    return CBaseFilter::Stop();
}

void CAudioRenderer::ReleaseDevice() {
    CAutoLock lock(stateLock_);
    output_.Close();  // as in Stop: the queue lock is not held while the device thread ends
    ReleaseQueued();
}

HRESULT CAudioRenderer::put_Volume(long volume) {
    if (volume < kSilentVolume || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    gain_ = volume == kSilentVolume ? 0.0f : static_cast<float>(std::pow(10.0, volume / 2000.0));
    return S_OK;
}

HRESULT CAudioRenderer::get_Volume(long* volume) {
    if (!volume) return E_POINTER;
    *volume = volume_;
    return S_OK;
}

LONGLONG CAudioRenderer::QueuedBytes() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queuedBytes_;
}

LONGLONG CAudioRenderer::UnheardBytes() const {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(queueMutex_);
    const double bytesPerUs = rate_ * (bits_ == 8 ? 1 : 2) / 1e6;
    const auto sinceUs =
        std::chrono::duration_cast<std::chrono::microseconds>(now - lastFill_).count();
    const double left = lastFillBytes_ - sinceUs * bytesPerUs;
    return queuedBytes_ + (left > 0 ? static_cast<LONGLONG>(left) : 0);
}

HRESULT CAudioRenderer::Queue(IMediaSample* sample) {
    const LONG length = sample->GetActualDataLength();
    ++samplesReceived_;
    lastSampleLength_ = length;
    if (length <= 0) return S_OK;
    OpenOutputOnce();
    // Looked at under the queue lock: a stop clears the queue under it after dropping the
    // output, so no sample slips in behind that clear and plays at the next run.
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (!hasOutput_ || !output_.IsOpen()) return S_OK;
    sample->AddRef();
    queue_.push_back(sample);
    queuedBytes_ += length;
    return S_OK;
}

void CAudioRenderer::OpenOutputOnce() {
    if (!hasOutput_ || output_.IsOpen()) return;
    CAutoLock lock(stateLock_);
    if (!hasOutput_ || output_.IsOpen() || state_ == State_Stopped) return;
    // A device refused (one that another output still holds: the pane heard before is giving
    // its own up, or no sound card at all) is asked for again after a wait; until then the
    // sound is dropped. Each request may cost the sound system's own lines in the log.
    const auto now = std::chrono::steady_clock::now();
    if (now < nextDeviceRequest_) return;
    ++deviceRequests_;
    std::string reason;
    if (output_.Open(
            rate_, bits_, [this](std::uint8_t* s, int n) { Fill(s, n); }, &reason)) {
        deviceRefusals_ = 0;
        output_.SetPlaying(state_ == State_Running);
        return;
    }
    if (deviceRefusals_ == 0) std::printf("sound output unavailable: %s\n", reason.c_str());
    ++deviceRefusals_;
    nextDeviceRequest_ = now + SoundDeviceRetryDelay(deviceRefusals_);
}

void CAudioRenderer::Fill(std::uint8_t* stream, int length) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    int written = 0;
    while (written < length && !queue_.empty()) {
        IMediaSample* front = queue_.front();
        BYTE* data = nullptr;
        front->GetPointer(&data);
        const LONG left = front->GetActualDataLength() - playedInFront_;
        const int count = static_cast<int>(std::min<LONG>(left, length - written));
        std::memcpy(stream + written, data + playedInFront_, static_cast<size_t>(count));
        written += count;
        playedInFront_ += count;
        queuedBytes_ -= count;
        if (playedInFront_ >= front->GetActualDataLength()) {
            queue_.pop_front();
            playedInFront_ = 0;
            front->Release();  // the buffer goes back to its allocator
        }
    }
    lastFill_ = std::chrono::steady_clock::now();
    lastFillBytes_ = written;
    std::memset(stream + written, bits_ == 8 ? 0x80 : 0, static_cast<size_t>(length - written));
    const float gain = gain_;
    if (gain != 1.0f) ApplyGain(stream, length, bits_, gain);
}

void CAudioRenderer::ReleaseQueued() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    for (IMediaSample* sample : queue_) sample->Release();
    queue_.clear();
    playedInFront_ = 0;
    queuedBytes_ = 0;
    lastFillBytes_ = 0;
}
