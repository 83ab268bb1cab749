// The nine play contexts: their start-up state, the start and stop of a pane's workers with
// a run block per start, the key-frame reader's stop query and the snapshot hand-over.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "media/core/str_convert.h"
#include "platform/sync_event.h"
#include "platform/user_prompts.h"
#include "playback/context/play_channel.h"
#include "tests/fixtures/recording_builder.h"

namespace {

using namespace std::chrono_literals;

// Asks done() first and looks at the clock only after a false answer, so a condition that already
// holds succeeds even with a zero limit. A false result means the condition was still unmet when
// the deadline had passed.
template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Makes a real context for any pane but 5, so CreatePlayChannels meets one failure among panes
// that could be made and has to show what it does with the others.
PlayChannel* FailAtPaneFive(int pane) {
    return pane == 5 ? nullptr : new PlayChannel(pane);
}

// Records what each worker saw, then ends as a worker's end sequence does: on its own run.
struct Seen {
    // Counted by both VideoUntilStopped and AudioUntilStopped, but not by StubbornVideo; a normal
    // start therefore brings it to 2 and a start with the stubborn worker to 1.
    std::atomic<int> starts{0};
    std::atomic<int> window{-1};
    std::atomic<bool> localFile{false};
    // Kept only to compare addresses with the pane's current run; the tests do not read flags
    // through it.
    std::atomic<PlayRun*> run{nullptr};
    // Set by a test to let the video worker leave its loop with no stop flag written, as at the
    // natural end of a recording.
    std::atomic<bool> endByItself{false};
} g_seen;

void* VideoUntilStopped(void* p) {
    auto* arg = static_cast<PlayThreadArg*>(p);
    PlayRun& run = *arg->run;
    ++g_seen.starts;
    g_seen.window = arg->window;
    g_seen.localFile = arg->localFile;
    g_seen.run = &run;
    while (!run.videoStop && !g_seen.endByItself) std::this_thread::sleep_for(1ms);
    // The worker takes back its own flags and then sets audioStop, which is what makes
    // AudioUntilStopped leave its loop when the video ends by itself.
    run.videoStop = false;
    run.videoSeekRequest = false;
    run.audioStop = true;
    mypthread::threadexit();
    return nullptr;
}

void* AudioUntilStopped(void* p) {
    PlayRun& run = *static_cast<PlayThreadArg*>(p)->run;
    ++g_seen.starts;
    while (!run.audioStop) std::this_thread::sleep_for(1ms);
    // Clearing the flag here is why a run whose audio worker ended last shows audioStop false,
    // even though the video worker had set it.
    run.audioStop = false;
    mypthread::threadexit();
    return nullptr;
}

platform::SyncEvent g_release{true, false};

// A worker stuck where no stop flag reaches it, until the test lets it go.
void* StubbornVideo(void* p) {
    // The run is taken from the argument before the wait, so the late flag writes below land in
    // the block this thread was started with, whatever the pane does meanwhile.
    PlayRun& run = *static_cast<PlayThreadArg*>(p)->run;
    g_release.Wait();
    run.videoStop = false;  // its end sequence
    run.audioStop = true;
    mypthread::threadexit();
    return nullptr;
}

// Needs a successful CreatePlayChannels first and an index from 0 to 8, because the vector is
// indexed without a check.
PlayChannel& Pane(int n) {
    return *g_playChannels[n];
}

class PlayChannels : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreatePlayChannels()); }
    // The recorded values are globals shared by the tests, so they go back to "no worker seen"
    // before each one. A test that starts workers in a loop calls this again itself.
    void SetUp() override {
        g_seen.starts = 0;
        g_seen.window = -1;
        g_seen.localFile = false;
        g_seen.run = nullptr;
        g_seen.endByItself = false;
    }
};

// Runs first: before any other test has made the contexts.
TEST(PlayChannelsStartUp, ExactlyNineOrNoneWithAMessage) {
    ASSERT_TRUE(g_playChannels.empty());
    QString shown;
    // Answers the message at once and keeps its text. The lambda refers to the local `shown`, so
    // the responder has to be removed before this test returns.
    platform::SetPromptResponder([&](const platform::PromptRequest& r) {
        shown = r.text;
        return platform::PromptReply{platform::kAnswerOk, {}};
    });
    EXPECT_FALSE(CreatePlayChannels(&FailAtPaneFive));
    EXPECT_EQ(shown, "error");
    // One failed pane leaves no contexts at all, so callers need to handle nine panes or none, not
    // five.
    EXPECT_TRUE(g_playChannels.empty());
    platform::SetPromptResponder(nullptr);

    ASSERT_TRUE(CreatePlayChannels());
    ASSERT_EQ(g_playChannels.size(), 9u);
    const std::vector<PlayChannel*> first = g_playChannels;
    // A second call succeeds and keeps the same objects. The fixture relies on this, since it
    // calls CreatePlayChannels again for its suite.
    EXPECT_TRUE(CreatePlayChannels());
    EXPECT_EQ(g_playChannels, first);

    // Every pane, the ninth too, starts stopped, held, at normal speed and with empty texts.
    for (int n = 0; n < kPaneCount; ++n) {
        PlayChannel& p = Pane(n);
        SCOPED_TRACE(n);
        EXPECT_EQ(p.pane, n);
        EXPECT_EQ(p.playState, kPlayStopped);
        EXPECT_EQ(p.audioHold, 1);
        EXPECT_EQ(p.speedExponent, 0);
        EXPECT_EQ(p.lastVolume, -1);
        EXPECT_EQ(p.videoEntry.channel, -1);
        EXPECT_EQ(p.audioEntry.channel, -1);
        EXPECT_FALSE(p.HasVideoWorker() || p.HasAudioWorker());
        EXPECT_FALSE(p.HasVideoHandle() || p.HasAudioHandle());
        EXPECT_FALSE(p.VideoStopRequested());
        // A pane has a run block before its first start, and that block counts as ended, so
        // CurrentRun() can be used here without a null check.
        EXPECT_TRUE(p.CurrentRun()->Ended());
        EXPECT_EQ(p.eq, nullptr);
        for (const OsdTextItem& t : p.CopyTexts()) {
            EXPECT_TRUE(t.visible);
            EXPECT_TRUE(t.text.isEmpty());
            EXPECT_EQ(t.x, 0);
            EXPECT_EQ(t.y, 0);
        }
    }
}

TEST_F(PlayChannels, KeyFrameLoadingStopsOnThatPanesVideoStopFlag) {
    fixtures::RecordingSpec spec;
    spec.videoFrames = 100;
    // 100 frames with a key frame at every tenth give 10 table entries, the count expected
    // whenever loading is not stopped.
    spec.keyInterval = 10;
    const std::string path = fixtures::TestFilePath("stop_query.qbv");
    ASSERT_TRUE(fixtures::WriteRecording(path, spec));
    const std::wstring wide = Utf8ToWide(path.c_str());
    auto keys = [&](int window) {
        KeyFrameTable table;
        EXPECT_EQ(LoadKeyFrameTable(wide.c_str(), 0, &table, window), 0);
        return table.size();
    };
    Pane(3).RequestStop();
    EXPECT_EQ(keys(3), 0u);
    EXPECT_EQ(keys(4), 10u);
    EXPECT_EQ(keys(9), 10u);  // no such pane: never stopped
    EXPECT_EQ(keys(-1), 10u);
    // No worker is running to clear the requested stop, so the test clears both flags by hand; the
    // next load for pane 3 then gives all 10 entries again.
    Pane(3).CurrentRun()->videoStop = false;
    Pane(3).CurrentRun()->audioStop = false;
    EXPECT_EQ(keys(3), 10u);
}

TEST_F(PlayChannels, WorkersGetTheirRunsArgumentAndEndOnStop) {
    for (auto order :
         {PlayChannel::WorkerOrder::VideoFirst, PlayChannel::WorkerOrder::AudioFirst}) {
        // Without this the second round would begin with starts at 2, and the wait below would
        // pass before its workers had run.
        SetUp();
        PlayChannel& p = Pane(2);
        PlayThreadArg arg;
        arg.window = 7;  // the pane decides
        arg.localFile = true;
        ASSERT_TRUE(p.StartWorkers(arg, &VideoUntilStopped, &AudioUntilStopped, order));
        EXPECT_EQ(p.playState, kPlayPlaying);
        EXPECT_TRUE(p.HasVideoWorker() && p.HasAudioWorker());
        ASSERT_TRUE(WaitUntil([] { return g_seen.starts == 2; }));
        EXPECT_EQ(g_seen.window, 2);
        EXPECT_TRUE(g_seen.localFile);
        EXPECT_EQ(g_seen.run, p.CurrentRun().get());
        // The argument stored in the run block points back to that same block, so the workers and
        // the pane work on one set of flags.
        EXPECT_EQ(p.CurrentRun()->arg.run, p.CurrentRun().get());

        EXPECT_TRUE(p.StopWorkers());
        EXPECT_FALSE(p.HasVideoWorker() || p.HasAudioWorker());
        EXPECT_TRUE(p.CurrentRun()->Ended());
    }
}

TEST_F(PlayChannels, AWorkerThatEndedByItselfKeepsItsObjectAndEachStartHasFreshFlags) {
    PlayChannel& p = Pane(0);
    ASSERT_TRUE(p.StartWorkers({}, &VideoUntilStopped, &AudioUntilStopped));
    // Holding the shared pointer keeps the ended run's block alive, so its flags stay readable and
    // its address cannot be reused by the second run.
    const std::shared_ptr<PlayRun> first = p.CurrentRun();
    g_seen.endByItself = true;
    ASSERT_TRUE(WaitUntil([&] { return first->Ended(); }));
    EXPECT_TRUE(p.HasVideoWorker());  // until the next stop or start
    EXPECT_TRUE(first->audioStop == false && first->videoStop == false);

    first->videoSeekRequest = true;  // left behind by the ended run
    // Must be cleared before the restart, or the new video worker would leave its loop at once.
    g_seen.endByItself = false;
    ASSERT_TRUE(p.StartWorkers({}, &VideoUntilStopped, &AudioUntilStopped));
    const std::shared_ptr<PlayRun> second = p.CurrentRun();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->videoSeekRequest || second->videoStop || second->audioStop);
    EXPECT_TRUE(p.StopWorkers());
}

// The thread wrapper gives up after 5 s and leaves the thread running: the pane then stays
// with that run until the thread has ended, and only then starts a new one.
TEST_F(PlayChannels, AStubbornWorkerKeepsThePaneFromRestartingUntilItEnds) {
    PlayChannel& p = Pane(6);
    g_release.Reset();
    ASSERT_TRUE(p.StartWorkers({}, &StubbornVideo, &AudioUntilStopped));
    const std::shared_ptr<PlayRun> stuck = p.CurrentRun();
    ASSERT_TRUE(WaitUntil([] { return g_seen.starts == 1; }));  // its audio worker
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.StopWorkers());
    // The limit sits 100 ms below the wrapper's 5 s, to allow for timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 4900ms);
    EXPECT_FALSE(p.HasVideoWorker());
    EXPECT_FALSE(p.StartWorkers({}, &VideoUntilStopped, &AudioUntilStopped));
    EXPECT_EQ(p.CurrentRun(), stuck);
    // Still 1: the refused start ran neither worker, not even the audio worker, whose predecessor
    // had ended.
    EXPECT_EQ(g_seen.starts, 1);

    g_release.Set();
    ASSERT_TRUE(WaitUntil([&] { return stuck->Ended(); }));
    ASSERT_TRUE(p.StartWorkers({}, &VideoUntilStopped, &AudioUntilStopped));
    EXPECT_NE(p.CurrentRun(), stuck);
    EXPECT_FALSE(p.CurrentRun()->audioStop);  // the old run's end set only its own flag
    // The old audio worker was gone before the stubborn one set this flag, so nobody was left to
    // clear it.
    EXPECT_TRUE(stuck->audioStop);
    EXPECT_TRUE(p.StopWorkers());
}

TEST(PaneSnapshotExchange, HandsOverAPictureOfferedAfterTheRequest) {
    PaneSnapshotExchange exchange;
    constexpr int w = 32, h = 16;
    std::atomic<bool> quit{false};
    std::atomic<int> offered{0};
    OsdTextSlots texts;
    texts[kOsdNumberSlot].text = "n";
    std::thread worker([&] {
        std::vector<std::uint8_t> picture(w * h * 3 / 2);
        while (!quit) {
            // The running number goes into the first four bytes of the picture and so identifies
            // the offer that was handed over.
            const std::uint32_t n = ++offered;
            std::memcpy(picture.data(), &n, sizeof n);
            exchange.Offer(PackedPlanes(picture.data(), w, h), texts);
            exchange.Offer(PackedPlanes(picture.data(), 33, h),
                           texts);  // no picture size: never taken
            std::this_thread::sleep_for(2ms);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return offered > 3; }));
    const int before = offered;
    PaneSnapshot shot;
    ASSERT_TRUE(exchange.Take(&shot, 2000));
    EXPECT_EQ(shot.width, w);
    EXPECT_EQ(shot.height, h);
    ASSERT_EQ(shot.picture.size(), size_t(w * h * 3 / 2));
    std::uint32_t n = 0;
    std::memcpy(&n, shot.picture.data(), sizeof n);
    // With `before` at 4, for example, a picture numbered 5 or higher is expected; a stored older
    // one would fail here.
    EXPECT_GT(int(n), before);
    EXPECT_EQ(shot.texts[kOsdNumberSlot].text, "n");
    quit = true;
    worker.join();

    // Nobody offers: the request times out and leaves the output alone.
    PaneSnapshot none;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(exchange.Take(&none, 100));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_TRUE(none.Empty());
    // The timed-out request is withdrawn, so a later offer finds no one waiting.
    EXPECT_FALSE(exchange.Wanted());
}

}  // namespace
