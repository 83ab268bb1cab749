// ctest: realtime
// Its waits for a free sound buffer have upper limits in real time: on a loaded machine they
// measure the neighbours, so it runs alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "media/audio/netdvr_audio_player.h"
#include "media/audio/netdvr_audio_source.h"
#include "platform/dshow/dshow_allocator.h"
#include "platform/dshow/dshow_audio_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The filters of the player's graph that are of one kind, without references.
template <typename Filter>
std::vector<Filter*> FiltersOf(const CNetDvrAudioPlayer& player, Filter* (*as)(IBaseFilter*)) {
    // The raw pointers outlive the local `ComRef`, which lets go of each filter at the end of its
    // turn. They stay usable only while the graph holds the filters, so don't use them after
    // `ReleaseAll`.
    std::vector<Filter*> found;
    // A player before `Create` has no graph; it gives an empty list, which `RendererOf` and
    // `SourceOf` turn into a null pointer.
    if (!player.Graph()) return found;
    ComRef<IEnumFilters> filters;
    player.Graph()->EnumFilters(filters.put());
    for (;;) {
        ComRef<IBaseFilter> filter;
        // The end of the enumeration is `S_FALSE`, itself a success code, so the loop compares
        // with `S_OK`; a `SUCCEEDED` test would go on with a null filter.
        if (filters->Next(1, filter.put(), nullptr) != S_OK) break;
        if (Filter* f = as(filter.get())) found.push_back(f);
    }
    return found;
}

CAudioRenderer* RendererOf(const CNetDvrAudioPlayer& player) {
    const std::vector<CAudioRenderer*> renderers = FiltersOf(player, &CAudioRenderer::FromFilter);
    return renderers.empty() ? nullptr : renderers.front();
}

CNetDvrAudioSource* SourceOf(const CNetDvrAudioPlayer& player) {
    auto as = [](IBaseFilter* f) -> CNetDvrAudioSource* {
        CLSID clsid;
        f->GetClassID(&clsid);
        // The downcast rests on the class id alone, so the id has to belong to this one class.
        return clsid == CLSID_NetDvrAudioSource ? static_cast<CNetDvrAudioSource*>(f) : nullptr;
    };
    // `Filter` is named explicitly because it cannot be deduced from a lambda; `as` captures
    // nothing and so converts to the plain function pointer that `FiltersOf` takes.
    const std::vector<CNetDvrAudioSource*> sources = FiltersOf<CNetDvrAudioSource>(player, as);
    return sources.empty() ? nullptr : sources.front();
}

long GraphVolume(const CNetDvrAudioPlayer& player) {
    // 1 lies above the DirectShow range of -10000 to 0, so a `get_Volume` that fails without
    // writing cannot pass for a real level.
    long volume = 1;
    player.BasicAudio()->get_Volume(&volume);
    return volume;
}

// The result points into the format of the pin's present connection; fetch it again after a stop
// and run instead of keeping it.
const WAVEFORMATEX* RenderedFormat(const CNetDvrAudioPlayer& player) {
    CAudioRenderer* renderer = RendererOf(player);
    if (!renderer) return nullptr;
    return WaveFormatOf(static_cast<CBasePin*>(renderer->GetPin(0))->CurrentMediaType());
}

// A created player playing the format, as a window's audio worker starts it.
void StartPlaying(CNetDvrAudioPlayer& player, WORD bits, DWORD rate) {
    // `SetFormat` has to stand between `Stop` and `Run`, since `Run` makes the connection that
    // carries the format. A failed `ASSERT` here leaves only this helper: the failure is recorded,
    // but the calling test goes on.
    player.Create();
    ASSERT_EQ(player.Stop(), S_OK);
    ASSERT_EQ(player.SetFormat(bits, rate), S_OK);
    ASSERT_EQ(player.Run(), S_OK);
}

TEST(NetDvrAudioPlayer, EmptyPlayerRefusesQuietly) {
    CNetDvrAudioPlayer player;
    // The refusal value 1 is `S_FALSE`, which `SUCCEEDED` accepts, so a caller has to compare with
    // `S_OK` to notice it.
    EXPECT_EQ(player.Stop(), 1);
    EXPECT_EQ(player.SetFormat(16, 8000), 1);
    EXPECT_EQ(player.Run(), E_POINTER);
    EXPECT_EQ(player.SetMute(TRUE), 0);
    EXPECT_EQ(player.IsMuted(), 0);
    // The range is checked even without a graph: 101 is refused, while 50 is kept, so a level can
    // be chosen before `Create`.
    EXPECT_EQ(player.SetVolume(101), 1);
    EXPECT_EQ(player.SetVolume(50), 0);
    EXPECT_EQ(player.VolumeLevel(), 50);
    const BYTE pcm[4] = {};
    // A push without a graph is simply dropped, and a second release finds nothing left to do.
    player.PushPcm(pcm, sizeof(pcm));
    player.ReleaseAll();
    player.ReleaseAll();
}

TEST(NetDvrAudioPlayer, EachPushIsOneSampleOfAtMostOneBuffer) {
    CNetDvrAudioPlayer player;
    StartPlaying(player, 16, 8000);
    CAudioRenderer* renderer = RendererOf(player);
    ASSERT_NE(renderer, nullptr);
    // 20000 bytes are more than one buffer holds: the push is cut to the buffer's size, and the
    // rest is not carried into a second sample.
    const std::vector<BYTE> pcm(20000, 1);
    const struct {
        const BYTE* data;
        LONG length;
        LONG delivered;
    } pushes[] = {
        {pcm.data(), 20000, kNetDvrAudioBufferSize},
        {pcm.data(), 1000, 1000},
        {pcm.data(), 0, 0},
        {pcm.data(), -5, 0},
        {nullptr, 100, 0},
    };
    LONG count = 0;
    for (const auto& push : pushes) {
        SCOPED_TRACE(push.length);
        player.PushPcm(push.data, push.length);
        // The count rises for the zero, negative and null pushes too: each still reaches the
        // renderer as a sample of length 0. A null pointer counts as no data even with a length of
        // 100.
        EXPECT_EQ(renderer->SamplesReceived(), ++count);
        EXPECT_EQ(renderer->LastSampleLength(), push.delivered);
    }
}

TEST(NetDvrAudioPlayer, FormatChangesOnlyBetweenStopAndRun) {
    CNetDvrAudioPlayer player;
    StartPlaying(player, 16, 8000);
    // While playing, a new format is refused with 1 and the connection keeps its 8000 Hz.
    EXPECT_EQ(player.SetFormat(8, 11025), 1);
    ASSERT_NE(RenderedFormat(player), nullptr);
    EXPECT_EQ(RenderedFormat(player)->nSamplesPerSec, 8000u);

    // A second run finds no unconnected output and leaves the first connection playing.
    EXPECT_EQ(player.Run(), E_FAIL);
    // The failed second run must not have torn anything down, so a push still has to arrive at the
    // renderer.
    const BYTE pcm[64] = {};
    player.PushPcm(pcm, sizeof(pcm));
    EXPECT_EQ(RendererOf(player)->SamplesReceived(), 1);

    EXPECT_EQ(player.Stop(), S_OK);
    EXPECT_EQ(player.SetFormat(8, 11025), S_OK);
    EXPECT_EQ(player.Run(), S_OK);
    const WAVEFORMATEX* format = RenderedFormat(player);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->nSamplesPerSec, 11025u);
    EXPECT_EQ(format->wBitsPerSample, 8);
    // One channel of one byte at 11025 samples a second; a value left over from 16 bits would be
    // 22050.
    EXPECT_EQ(format->nAvgBytesPerSec, 11025u);
    // The renderer is reused for the new connection.
    EXPECT_EQ(FiltersOf(player, &CAudioRenderer::FromFilter).size(), 1u);
}

TEST(NetDvrAudioPlayer, UnplayableFormatsFailTheRun) {
    const struct {
        // 999 and 192001 lie one step outside the playable rates, whose edges 1000 and 192000 are
        // both used at the end of this test.
        WORD bits;
        DWORD rate;
    } formats[] = {{24, 8000}, {0, 8000}, {16, 999}, {16, 192001}, {8, 0}};
    CNetDvrAudioPlayer player;
    player.Create();
    for (const auto& f : formats) {
        SCOPED_TRACE(std::to_string(f.bits) + " bits at " + std::to_string(f.rate));
        EXPECT_EQ(player.Stop(), S_OK);
        // `SetFormat` takes any width and rate while stopped; an unplayable one only shows when
        // `Run` fails.
        EXPECT_EQ(player.SetFormat(f.bits, f.rate), S_OK);
        EXPECT_TRUE(FAILED(player.Run()));
        const BYTE pcm[64] = {};
        player.PushPcm(pcm, sizeof(pcm));
        // `PushPcm` reports nothing to its caller, so the source is asked directly to show that
        // the block was refused.
        EXPECT_EQ(SourceOf(player)->DeliverPcm(pcm, sizeof(pcm)), E_FAIL);
    }
    // The next recording with a good format plays again.
    EXPECT_EQ(player.Stop(), S_OK);
    EXPECT_EQ(player.SetFormat(16, 1000), S_OK);
    EXPECT_EQ(player.Run(), S_OK);
    // The refusal comes from the player running, not from the rate: when stopped, even 192001 was
    // accepted above.
    EXPECT_EQ(player.SetFormat(16, 192000), 1);
}

TEST(NetDvrAudioPlayer, VolumeLevelsAndMute) {
    CNetDvrAudioPlayer player;
    StartPlaying(player, 16, 8000);
    EXPECT_EQ(player.SetVolume(0), S_OK);
    // A level maps to hundredths of a decibel as (level - 100) * 100: 0 gives -10000, 80 gives
    // -2000.
    EXPECT_EQ(GraphVolume(player), -10000);
    EXPECT_EQ(player.SetVolume(80), S_OK);
    EXPECT_EQ(GraphVolume(player), -2000);
    EXPECT_EQ(player.SetVolume(101), 1);
    EXPECT_EQ(player.VolumeLevel(), 80);
    EXPECT_EQ(GraphVolume(player), -2000);

    EXPECT_EQ(player.SetMute(TRUE), S_OK);
    EXPECT_EQ(GraphVolume(player), -10000);
    // The renderer is asked as well as the graph, because a mute that stopped at the graph would
    // still be heard.
    long rendered = 0;
    RendererOf(player)->get_Volume(&rendered);
    EXPECT_EQ(rendered, -10000);
    // A second mute makes no volume call: a volume set behind the player's back stays.
    player.BasicAudio()->put_Volume(-1234);
    EXPECT_EQ(player.SetMute(TRUE), S_OK);
    EXPECT_EQ(GraphVolume(player), -1234);
    EXPECT_EQ(player.SetMute(FALSE), S_OK);
    // Unmuting goes back to the stored level 80, not to the -1234 that the graph held just before.
    EXPECT_EQ(GraphVolume(player), -2000);
    EXPECT_EQ(player.IsMuted(), 0);

    // The level outlives a stop and run, which hands the renderer to the new connection.
    player.Stop();
    player.Run();
    // `rendered` still holds -10000 from the mute, so -2000 can only come from this call.
    RendererOf(player)->get_Volume(&rendered);
    EXPECT_EQ(rendered, -2000);
}

TEST(NetDvrAudioPlayer, SourceAndPinInterfaces) {
    CNetDvrAudioPlayer player;
    player.Create();
    CNetDvrAudioSource* source = SourceOf(player);
    ASSERT_NE(source, nullptr);
    CLSID clsid{};
    ComRef<IPersistStream> persist;
    ASSERT_EQ(source->QueryInterface(IID_IPersistStream, persist.put_void()), S_OK);
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_NetDvrAudioSource);
    std::uint64_t size = 0;
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size, 24u);
    ComRef<IAMFilterMiscFlags> misc;
    ASSERT_EQ(source->QueryInterface(IID_IAMFilterMiscFlags, misc.put_void()), S_OK);
    EXPECT_EQ(misc->GetMiscFlags(), AM_FILTER_MISC_FLAGS_IS_SOURCE);
    EXPECT_EQ(source->GetPinCount(), 1);
    EXPECT_EQ(source->GetPin(1), nullptr);
    EXPECT_EQ(source->Pause(), E_FAIL);  // unconnected
    FILTER_STATE state;
    EXPECT_EQ(source->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(source->GetState(0, nullptr), E_POINTER);

    CNetDvrAudioPin* pin = source->Pin();
    ComRef<IAMPushSource> push;
    ComRef<IAMLatency> latency;
    ComRef<IKsPropertySet> props;
    ComRef<IQualityControl> quality;
    ASSERT_EQ(pin->QueryInterface(IID_IAMPushSource, push.put_void()), S_OK);
    ASSERT_EQ(pin->QueryInterface(IID_IAMLatency, latency.put_void()), S_OK);
    ASSERT_EQ(pin->QueryInterface(IID_IKsPropertySet, props.put_void()), S_OK);
    ASSERT_EQ(pin->QueryInterface(IID_IQualityControl, quality.put_void()), S_OK);
    ULONG flags = 0;
    EXPECT_EQ(push->GetPushSourceFlags(&flags), S_OK);
    EXPECT_EQ(flags, AM_PUSHSOURCECAPS_PRIVATE_CLOCK);
    EXPECT_EQ(push->GetPushSourceFlags(nullptr), E_POINTER);
    REFERENCE_TIME t = 0;
    EXPECT_EQ(latency->GetLatency(&t), E_NOTIMPL);
    EXPECT_EQ(push->SetStreamOffset(0), E_NOTIMPL);
    EXPECT_EQ(push->GetMaxStreamOffset(&t), E_NOTIMPL);
    EXPECT_EQ(quality->Notify(source, Quality{}), S_OK);

    CMediaType mt;
    // A negative index is an error, but an index past the single type gives `VFW_S_NO_MORE_ITEMS`,
    // a success code, so callers must compare with `S_OK`.
    EXPECT_EQ(pin->GetMediaType(-1, &mt), E_INVALIDARG);
    EXPECT_EQ(pin->GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->GetMediaType(0, nullptr), E_POINTER);
    // No format has been set yet, so these are the defaults: 16-bit mono at 8000 Hz, thus 1 * 16 /
    // 8 = 2 bytes a block and 8000 * 2 = 16000 bytes a second.
    ASSERT_EQ(pin->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(mt.cbFormat, 18u);
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    ASSERT_NE(wf, nullptr);
    EXPECT_EQ(wf->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wf->nChannels, 1);
    EXPECT_EQ(wf->nSamplesPerSec, 8000u);
    EXPECT_EQ(wf->nAvgBytesPerSec, 16000u);
    EXPECT_EQ(wf->nBlockAlign, 2);
    EXPECT_EQ(wf->wBitsPerSample, 16);
    EXPECT_EQ(pin->CheckMediaType(&mt), S_OK);
    mt.majortype = MEDIATYPE_Video;
    // The refusal is `S_FALSE`, which `SUCCEEDED` would take for a yes.
    EXPECT_EQ(pin->CheckMediaType(&mt), S_FALSE);

    ComRef<CMemAllocator> allocator;
    *allocator.put() = new CMemAllocator();
    // Storing the pointer through `put()` takes no reference; this adds the one that the `ComRef`
    // gives back at the end.
    allocator->AddRef();
    // One buffer of one byte is far too little, so the pin has to put its own count and size in
    // place of the request.
    ALLOCATOR_PROPERTIES request{1, 1, 1, 0};
    EXPECT_EQ(pin->DecideBufferSize(nullptr, &request), E_POINTER);
    EXPECT_EQ(pin->DecideBufferSize(allocator.get(), &request), S_OK);
    // Read back from the allocator, not from `request`, to show that the sizes really were set on
    // it.
    ALLOCATOR_PROPERTIES granted{};
    allocator->GetProperties(&granted);
    EXPECT_EQ(granted.cBuffers, kNetDvrAudioBufferCount);
    EXPECT_EQ(granted.cbBuffer, kNetDvrAudioBufferSize);
}

TEST(NetDvrAudioPlayer, PinCategoryProperty) {
    CNetDvrAudioPlayer player;
    player.Create();
    CNetDvrAudioPin* pin = SourceOf(player)->Pin();
    GUID category = GUID_NULL;
    DWORD returned = 0;
    // The rows follow the order of the checks: set, id, pointers, then size. A null `data` is an
    // error only when `returned` is null too; with `returned` given it asks for the size. A GUID
    // takes 16 bytes, so 8 are too few.
    const struct {
        const char* name;
        GUID set;
        DWORD id;
        void* data;
        DWORD size;
        DWORD* returned;
        HRESULT result;
    } cases[] = {
        {"other set", MEDIATYPE_Audio, 0, &category, 16, &returned, E_PROP_SET_UNSUPPORTED},
        {"other id", AMPROPSETID_Pin, 1, &category, 16, &returned, E_PROP_ID_UNSUPPORTED},
        {"no pointers", AMPROPSETID_Pin, 0, nullptr, 16, nullptr, E_POINTER},
        {"size only", AMPROPSETID_Pin, 0, nullptr, 0, &returned, S_OK},
        {"short buffer", AMPROPSETID_Pin, 0, &category, 8, &returned, E_UNEXPECTED},
        {"category", AMPROPSETID_Pin, 0, &category, 16, &returned, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pin->Get(c.set, c.id, nullptr, 0, c.data, c.size, c.returned), c.result);
    }
    // The rows share both variables, so these lines see what is left after the last row, which is
    // the full read.
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
    DWORD support = 0;
    EXPECT_EQ(pin->QuerySupported(AMPROPSETID_Pin, 0, &support), S_OK);
    EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
    EXPECT_EQ(pin->QuerySupported(MEDIATYPE_Audio, 0, &support), E_PROP_SET_UNSUPPORTED);
    EXPECT_EQ(pin->Set(AMPROPSETID_Pin, 0, nullptr, 0, nullptr, 0), E_NOTIMPL);
}

TEST(NetDvrAudioPlayer, PausedSourceCannotCue) {
    CNetDvrAudioPlayer player;
    StartPlaying(player, 16, 8000);
    CNetDvrAudioSource* source = SourceOf(player);
    EXPECT_EQ(source->SetAudioFormat(8, 8000), 1);
    EXPECT_EQ(source->Pause(), S_OK);
    FILTER_STATE state;
    // A live source has no data to give while paused and says so with a success code; the state is
    // written all the same.
    EXPECT_EQ(source->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    // The output queue lives from pause to stop. Stopping the source deletes it, and a later
    // delivery must fail instead of reaching for it.
    EXPECT_TRUE(source->Pin()->HasOutputQueue());
    EXPECT_EQ(source->Stop(), S_OK);
    EXPECT_FALSE(source->Pin()->HasOutputQueue());
    const BYTE pcm[8] = {};
    EXPECT_EQ(source->DeliverPcm(pcm, sizeof(pcm)), E_FAIL);
}

// 30 blocks of 16 seconds each fill every buffer; the next push waits until the player is
// stopped or released, or at most the allocator's wait limit.
TEST(NetDvrAudioPlayer, BackPressureEndsAtStopReleaseOrLimit) {
    const std::vector<BYTE> block(kNetDvrAudioBufferSize, 0x90);
    enum class End { Stop, Release, Limit };
    for (End end : {End::Stop, End::Release, End::Limit}) {
        SCOPED_TRACE(static_cast<int>(end));
        CNetDvrAudioPlayer player;
        StartPlaying(player, 8, 1000);
        CAudioRenderer* renderer = RendererOf(player);
        // Without a sound output the renderer would take each sample at once, and no push would
        // ever wait.
        ASSERT_TRUE(renderer->HasSoundOutput());
        for (int i = 0; i < kNetDvrAudioBufferCount; ++i) player.PushPcm(block.data(), 16384);
        EXPECT_EQ(renderer->SamplesReceived(), kNetDvrAudioBufferCount);

        const auto start = Clock::now();
        // The blocked push needs its own thread so that this one can end it. `pushed` is declared
        // after `player` and so destroyed first, and a future from `std::async` waits in its
        // destructor: the push is over before the player goes.
        auto pushed = std::async(std::launch::async, [&] {
            player.PushPcm(block.data(), 16384);
            return MillisecondsSince(start);
        });
        if (end == End::Limit) {
            const long long waited = pushed.get();
            // The 50 ms allow for timer inaccuracy. The unchanged sample count shows that the
            // block was given up, not delivered late.
            EXPECT_GE(waited, CMemAllocator::kBufferWaitLimitMs - 50);
            EXPECT_EQ(renderer->SamplesReceived(), kNetDvrAudioBufferCount);  // dropped
            continue;
        }
        // Still waiting after 400 ms means that the push is truly blocked, not merely slow to
        // start.
        EXPECT_EQ(pushed.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
        if (end == End::Stop)
            EXPECT_EQ(player.Stop(), S_OK);
        else
            player.ReleaseAll();
        const long long waited = pushed.get();
        // Ending well before the limit shows that the stop or release woke the push. It has
        // already waited 400 ms, so the limit must be above 700 ms for this to be met.
        EXPECT_LT(waited, CMemAllocator::kBufferWaitLimitMs - 300);
    }
}

// A worker pushing while another thread stops, restarts and finally releases the player:
// nothing is used after it is gone and the pushes end.
TEST(NetDvrAudioPlayer, PushesMeetStopsAndReleaseFromAnotherThread) {
    CNetDvrAudioPlayer player;
    StartPlaying(player, 16, 48000);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // 960 bytes are 10 ms at 48000 Hz in 16 bits and 20 ms in 8 bits, whole samples in either
        // width.
        const std::vector<BYTE> block(960, 0x11);
        while (!done) player.PushPcm(block.data(), static_cast<LONG>(block.size()));
    });
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // pushes in between
        EXPECT_EQ(player.Stop(), S_OK);
        // Width alternates between 16 bits for even turns and 8 for odd ones, so a push may meet a
        // connection being remade in another format.
        EXPECT_EQ(player.SetFormat(i % 2 ? 8 : 16, 48000), S_OK);
        EXPECT_EQ(player.Run(), S_OK);
    }
    player.ReleaseAll();
    // Set only after the release, so that the worker can also push into a released player. A push
    // that never returned would hang the `join`.
    done = true;
    worker.join();
}

// A player that is never given sound (a pane held silent) opens no sound device; the first
// sample opens it, and a release or a stop closes it again.
TEST(NetDvrAudioPlayer, TheDeviceOpensWithTheFirstSample) {
    CNetDvrAudioPlayer player;
    StartPlaying(player, 16, 8000);
    CAudioRenderer* renderer = RendererOf(player);
    // `HasSoundOutput` is already true here although no device is open; `SoundDeviceOpen` tells
    // whether one is really held.
    ASSERT_TRUE(renderer->HasSoundOutput());
    EXPECT_FALSE(renderer->SoundDeviceOpen());
    const std::vector<BYTE> block(1600, 0x10);
    player.PushPcm(block.data(), static_cast<LONG>(block.size()));
    EXPECT_TRUE(renderer->SoundDeviceOpen());
    EXPECT_EQ(renderer->SamplesReceived(), 1);
    // Given up while the pane is not heard: closed with nothing held, opened by the next push.
    renderer->ReleaseDevice();
    EXPECT_FALSE(renderer->SoundDeviceOpen());
    EXPECT_EQ(renderer->QueuedBytes(), 0);
    player.PushPcm(block.data(), static_cast<LONG>(block.size()));
    EXPECT_TRUE(renderer->SoundDeviceOpen());
    EXPECT_EQ(player.Stop(), S_OK);
    EXPECT_FALSE(renderer->SoundDeviceOpen());
}

// Without a sound output the renderer takes every sample at once, so nothing waits.
TEST(NetDvrAudioPlayer, NoSoundDevicePlaysSilently) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // Copied before `setenv`, which may invalidate the pointer from `getenv`; afterwards `saved`
    // serves only to tell whether the variable was set.
    const std::string driver = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-sound-driver", 1);
    {
        // The inner scope destroys the player before the driver's name is put back.
        CNetDvrAudioPlayer player;
        StartPlaying(player, 16, 8000);
        EXPECT_FALSE(RendererOf(player)->HasSoundOutput());
        const std::vector<BYTE> block(kNetDvrAudioBufferSize, 0x10);
        const auto start = Clock::now();
        for (int i = 0; i < 3 * kNetDvrAudioBufferCount; ++i)
            player.PushPcm(block.data(), static_cast<LONG>(block.size()));
        // Each block is about a second of sound at 16000 bytes a second, so even one wait for
        // playback would go past this limit.
        EXPECT_LT(MillisecondsSince(start), 1000);
        EXPECT_EQ(RendererOf(player)->SamplesReceived(), 3 * kNetDvrAudioBufferCount);
        EXPECT_EQ(player.Stop(), S_OK);
    }
    // A variable that was unset is removed again, not left empty, so later tests in this process
    // find the driver setting as it was. The checks above are all `EXPECT`, which lets a failing
    // test still get here.
    if (saved)
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
