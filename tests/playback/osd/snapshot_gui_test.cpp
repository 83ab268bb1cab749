// Snapshots of paused panes saved as BMP files, with real recordings played into real panes
// by a small stand-in for the video worker that follows the play-state protocol.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "platform/user_prompts.h"
#include "playback/context/play_channel.h"
#include "playback/grid/video_grid.h"
#include "playback/osd/draw_osd_text.h"
#include "playback/osd/osd_frame_texts.h"
#include "playback/osd/snapshot_bmp.h"
#include "playback/osd/snapshot_command.h"
#include "shell/settings.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/sei_builder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Picture i carries a stamp of i * kFrameMs in these recordings, so 5 * 40 = 200 names frame 5 and
// held / kFrameMs turns a stamp back into its number.
constexpr int kW = 352, kH = 288, kFrameMs = 40;

// One frame read, its private data taken out and decoded, as the video worker does it.
struct Frame {
    std::uint32_t stamp = 0;
    std::vector<SeiItem> items;
    bool decoded = false;
};

// False means that nothing more could be read, which ends the callers' loops. A frame that was
// read but gave no picture still returns true with decoded false, so callers must test that flag
// before they use the picture buffer.
bool ReadAndDecode(MediaFileHandle* h, std::vector<BYTE>& buffer, std::vector<BYTE>& picture,
                   Frame* frame) {
    DWORD stamp = 0, gap = 0, length = 0;
    BYTE type = 0;
    int bytes = ZR_FileReadVideoFrame(h, buffer.data(), DWORD(buffer.size()), &stamp, &gap, &type);
    if (bytes <= 0) return false;
    frame->stamp = stamp;
    frame->items.clear();
    int at = 0, unit = 0;
    // The private-data unit is cut out before decoding by moving the bytes behind it down over it.
    // With at = 30, unit = 50 and bytes = 1000, bytes 80 to 999 move to 30 and 950 remain. The
    // ranges may overlap, which a forward copy allows because the target lies before the source.
    if (ExtractSeiItems(buffer.data(), bytes, &at, &unit, &frame->items) > 0 && unit > 3) {
        std::copy(buffer.begin() + at + unit, buffer.begin() + bytes, buffer.begin() + at);
        bytes -= unit;
    }
    WORD w = 0, hh = 0;
    frame->decoded = ZR_FileDecodeVideo(h, type, buffer.data(), DWORD(bytes), picture.data(),
                                        DWORD(picture.size()), &length, &w, &hh) == 0;
    return true;
}

// The stamp of the picture each pane's stand-in worker holds in its pause loop, or kNotHolding
// while it plays. Written by that pane's stand-in worker, read by the test's UI thread.
constexpr std::uint32_t kNotHolding = 0xffffffffu;
std::atomic<std::uint32_t> g_standInHolds[2] = {kNotHolding, kNotHolding};

// The stand-in video worker: plays the pane's entry, offers its pictures for snapshots.
void* StandInVideoWorker(void* p) {
    auto* arg = static_cast<PlayThreadArg*>(p);
    PlayRun& run = *arg->run;
    PlayChannel& pane = *g_playChannels[arg->window];
    std::string path;
    {
        // The path is copied under the lock because Play writes it from the UI thread; the lock is
        // not held while the file is opened.
        std::lock_guard<std::mutex> hold(pane.entryLock);
        path = pane.videoEntry.path;
    }
    const std::wstring wide = Utf8ToWide(path.c_str());
    {
        // The handle is opened, read and closed under videoLock. If the open gives null, the play
        // loop below is skipped and the worker goes straight to its clean-up.
        std::lock_guard<std::recursive_mutex> hold(pane.videoLock);
        run.videoHandle = ZR_FileOpen(wide.c_str(), 0, kZrFileRead);
    }
    OsdOverlay overlay(pane);
    {
        std::lock_guard<std::recursive_mutex> hold(pane.renderLock);
        pane.renderer.Create(RENDER_YV12, g_videoGrid.GetPaneHwnd(arg->window), kW, kH);
        // The renderer gets the address of a local object, so it has to be released before this
        // function ends.
        pane.renderer.SetDrawCallback(&DrawOsdText, &overlay);
    }
    // A 4:2:0 picture of 352 x 288 takes 101376 bytes of luma and two chroma planes of 25344 bytes
    // each, 152064 in all. The second chroma plane therefore starts at kW * kH * 5 / 4 = 126720.
    std::vector<BYTE> buffer(1 << 20), picture(kW * kH * 3 / 2);
    auto show = [&] {
        std::lock_guard<std::recursive_mutex> hold(pane.renderLock);
        pane.renderer.DisplayFrame(picture.data(), picture.data() + kW * kH,
                                   picture.data() + kW * kH * 5 / 4, kW, kH, 0);
    };
    OsdRunState osd;
    Frame frame;
    while (run.videoHandle && !run.videoStop) {
        bool got;
        {
            std::lock_guard<std::recursive_mutex> hold(pane.videoLock);
            got = ReadAndDecode(run.videoHandle, buffer, picture, &frame);
        }
        if (!got) break;
        // The texts are applied before the picture is shown, so that the draw callback finds those
        // of this frame. This also happens for a frame that did not decode, whose picture is then
        // skipped.
        ApplyFrameItems(pane, frame.items, kW, kH, frame.decoded, osd);
        if (!frame.decoded) continue;
        show();
        // The position is set only after the picture was shown and before the step state changes
        // below. A test that sees kPlayPausedAfterStep can therefore rely on the position being
        // that of the stepped picture.
        pane.position = frame.stamp;
        std::this_thread::sleep_for(10ms);
        int step = kPlayStep;
        // A step lets the worker out of the pause loop for one picture and then pauses it again.
        // The exchange acts only if the state is still kPlayStep, so a pause or play set in the
        // meantime is not overwritten. A failed exchange stores the actual state in step, which is
        // why step is set afresh for each frame.
        pane.playState.compare_exchange_strong(step, kPlayPausedAfterStep);
        pane.OfferSnapshot(PackedPlanes(picture.data(), kW, kH));
        // The held picture is offered again on every round, so a snapshot asked for during the
        // pause can still get it. The stop flag is tested here too, since a paused worker would
        // otherwise never see it.
        while ((pane.playState == kPlayPausedAfterStep || pane.playState == kPlayPaused) &&
               !run.videoStop) {
            g_standInHolds[arg->window] = frame.stamp;
            std::this_thread::sleep_for(10ms);
            show();
            pane.OfferSnapshot(PackedPlanes(picture.data(), kW, kH));
        }
        // Cleared on leaving the pause, so that the next PauseAfter cannot take the stamp of an
        // earlier one.
        g_standInHolds[arg->window] = kNotHolding;
    }
    g_standInHolds[arg->window] = kNotHolding;
    pane.ClearTexts();
    {
        std::lock_guard<std::recursive_mutex> hold(pane.renderLock);
        pane.renderer.Release();
    }
    {
        std::lock_guard<std::recursive_mutex> hold(pane.videoLock);
        ZR_FileClose(run.videoHandle);
        run.videoHandle = nullptr;
    }
    run.videoStop = false;
    run.audioStop = true;
    mypthread::threadexit();
    return nullptr;
}

// The decoded pictures are what saved files are compared with. Each holds 152064 bytes, so 200 of
// them keep about 30 MB in memory for the whole suite.
struct Recording {
    std::string path;
    std::map<std::uint32_t, std::vector<BYTE>> pictures;  // by stamp
};

// 200 moving pictures with the caret text "<name> frame <i>^pane" in every frame.
Recording MakeRecording(const std::string& name) {
    Recording r;
    fixtures::RecordingSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.videoFrames = 200;
    spec.videoFilter = [name](int i, std::vector<std::uint8_t> frame) {
        // The caret splits the text into the left and right slots: "A frame 4^pane" shows "A frame
        // 4" on the left and "pane" on the right.
        const std::string text = name + " frame " + std::to_string(i) + "^pane";
        return fixtures::WithSeiUnit(
            frame, fixtures::SeiUnit(fixtures::ItemListPayload({{1, fixtures::ToBytes(text)}})));
    };
    r.path = fixtures::TestFilePath("snap_" + name + ".qbv");
    EXPECT_TRUE(fixtures::WriteRecording(r.path, spec));
    const std::wstring wide = Utf8ToWide(r.path.c_str());
    MediaFileHandle* h = ZR_FileOpen(wide.c_str(), 0, kZrFileRead);
    EXPECT_NE(h, nullptr);
    std::vector<BYTE> buffer(1 << 20), picture(kW * kH * 3 / 2);
    Frame frame;
    while (h && ReadAndDecode(h, buffer, picture, &frame))
        if (frame.decoded) r.pictures[frame.stamp] = picture;
    ZR_FileClose(h);
    return r;
}

// The BGR bytes of one pixel of a 4:2:0 picture by the snapshot's colour equations.
void ExpectedPixel(const std::vector<BYTE>& pic, int x, int y, BYTE* bgr) {
    // The value is cut to an integer before it is clamped, so 130.368 gives 130. CheckBmp compares
    // bytes exactly, so rounding here instead would make it fail.
    auto clamp = [](double v) { return BYTE(std::clamp(int(v), 0, 255)); };
    const double a = (pic[y * kW + x] - 16) * 1.164;
    // Four neighbouring pixels share one chroma sample: x = 5, y = 3 gives 1 * 176 + 2 = 178. The
    // V plane comes first and the U plane follows a quarter of the luma size later.
    const int c = (y / 2) * (kW / 2) + x / 2;
    const int v = pic[kW * kH + c] - 128, u = pic[kW * kH + kW * kH / 4 + c] - 128;
    bgr[0] = clamp(a + 2.018 * u);
    bgr[1] = clamp(a - 0.38 * u - 0.813 * v);
    bgr[2] = clamp(a + 1.159 * v);
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return fixtures::GetU32(b, at);
}
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

// The file is the picture with its two caret bands: size, header, and every pixel above the
// bands equal to the conversion, the band area grey where no letter is.
void CheckBmp(const std::string& path, const std::vector<BYTE>& picture) {
    const std::vector<std::uint8_t> b = fixtures::ReadFileBytes(path);
    const std::size_t rowBytes = kW * 3;  // 352 is a multiple of 4: no padding
    // The expected size is 54 + 1056 * 288 = 304182 bytes. The check is fatal because the loops
    // below index the buffer without testing its bounds; it leaves only this function, and the
    // calling test goes on.
    ASSERT_EQ(b.size(), 54 + rowBytes * kH);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 6), 0u);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(U32(b, 18), std::uint32_t(kW));
    EXPECT_EQ(U32(b, 22), std::uint32_t(kH));
    EXPECT_EQ(U16(b, 26), 1u);
    EXPECT_EQ(U16(b, 28), 24u);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 34), rowBytes * kH);
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(U32(b, at), 0u) << at;

    const int bandTop = kH - 50;
    int mismatches = 0, grey = 0;
    for (int y = 0; y < kH; ++y) {
        // Picture row 0 is the last row in the file, at 54 + 287 * 1056.
        const std::uint8_t* row = b.data() + 54 + (kH - 1 - y) * rowBytes;  // bottom-up
        for (int x = 0; x < kW; ++x) {
            const std::uint8_t* got = row + 3 * x;
            if (y < bandTop) {
                BYTE want[3];
                ExpectedPixel(picture, x, y, want);
                if (std::memcmp(got, want, 3) != 0) ++mismatches;
            } else if (x >= 10 && x < 40 && got[0] == 80 && got[1] == 80 && got[2] == 80) {
                ++grey;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(grey, 200);
}

// The play channels and both recordings are made once and shared by the tests, while each test
// gets its own window, grid and prompt answers. A test normally goes through Play, PauseAfter and
// Snap, then compares the file with the recording's picture at the stamp PauseAfter returned.
class Snapshots : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreatePlayChannels());
        a_ = new Recording(MakeRecording("A"));
        b_ = new Recording(MakeRecording("B"));
    }
    static void TearDownTestSuite() {
        delete a_;
        delete b_;
    }

    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(800, 660);
        ASSERT_TRUE(g_videoGrid.Create(host.get()));
        g_videoGrid.Window()->setGeometry(0, 0, 800, 660);
        g_videoGrid.SetLayout(4);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        // Message box texts are collected for the tests to check, and a save prompt is answered
        // with the path in answer. The responder captures this fixture, so TearDown has to remove
        // it.
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            if (r.kind == platform::PromptKind::MessageBox) messages.push_back(r.text);
            return platform::PromptReply{platform::kAnswerOk,
                                         r.kind == platform::PromptKind::SaveFile ? answer : ""};
        });
        // SaveOutcomes compares messages word for word, so the language is fixed here.
        g_language = 1;
    }
    void TearDown() override {
        // The workers draw into pane windows that belong to the host, so they must have stopped
        // before it is destroyed.
        for (int n = 0; n < 2; ++n) EXPECT_TRUE(g_playChannels[n]->StopWorkers());
        platform::SetPromptResponder(nullptr);
        host.reset();
    }

    PlayChannel& Pane(int n) { return *g_playChannels[n]; }
    void Play(int n, const Recording& r) {
        {
            std::lock_guard<std::mutex> hold(Pane(n).entryLock);
            Pane(n).videoEntry.path = r.path;
        }
        // Reset before the start, because a position left by an earlier run could satisfy the wait
        // in PauseAfter at once.
        Pane(n).position = 0;
        ASSERT_TRUE(Pane(n).StartWorkers({}, &StandInVideoWorker, nullptr));
    }
    // Plays until the pane has shown the frame with `stamp` or a later one, then pauses it
    // and gives the stamp of the picture it holds.
    std::uint32_t PauseAfter(int n, std::uint32_t stamp) {
        // Play goes on between this wait and the pause, so the held picture may be later than the
        // one asked for. Tests must use the returned stamp, not the one they passed in.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Pane(n).position >= stamp; }, 5000));
        Pane(n).playState = kPlayPaused;
        // A frame being read when the pause came still lands: the held picture is the one the
        // worker shows in its pause loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return g_standInHolds[n] != kNotHolding; }, 20000));
        const std::uint32_t held = g_standInHolds[n];
        EXPECT_EQ(Pane(n).position, held);
        return held;
    }
    // The command, then the wait for its file's outcome (told on the UI thread).
    std::string Snap(int n, const std::string& path) {
        bool ended = false;
        StartSnap(n, path, &ended);
        // The wait runs the event loop. A blocking wait would keep the UI thread from ever
        // receiving the outcome.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
        return path;
    }
    void StartSnap(int n, const std::string& path, bool* ended) {
        // Set before the command runs, because its save prompt is answered from this member.
        answer = QString::fromStdString(path);
        resumed = false;
        RunSnapshotCommand(
            nullptr, n, [this] { resumed = true; }, [ended] { *ended = true; });
        // Play must have been resumed by the time the command returns, whether or not the file is
        // finished.
        EXPECT_TRUE(resumed);
    }

    static Recording* a_;
    static Recording* b_;
    std::unique_ptr<QWidget> host;
    QString answer;
    std::vector<QString> messages;
    bool resumed = false;
};

Recording* Snapshots::a_ = nullptr;
Recording* Snapshots::b_ = nullptr;

TEST_F(Snapshots, PauseThenSnapSavesThePausedPicture) {
    Play(0, *a_);
    const std::uint32_t held = PauseAfter(0, 5 * kFrameMs);
    const std::string path = Snap(0, fixtures::TestFilePath("pause.bmp"));
    EXPECT_TRUE(messages.empty());
    CheckBmp(path, a_->pictures.at(held));
    EXPECT_EQ(Pane(0).playState, kPlayPausedAfterStep);  // the command paused it for the snap
}

TEST_F(Snapshots, StepThenSnapSavesTheSteppedPicture) {
    Play(0, *a_);
    const std::uint32_t held = PauseAfter(0, 3 * kFrameMs);
    Pane(0).playState = kPlayStep;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane(0).playState == kPlayPausedAfterStep; }, 2000));
    // Exactly one picture further: if 120 was held, the step ends on 160.
    EXPECT_EQ(Pane(0).position, held + kFrameMs);
    CheckBmp(Snap(0, fixtures::TestFilePath("step.bmp")), a_->pictures.at(held + kFrameMs));
}

TEST_F(Snapshots, TwoPanesPausedOnDifferentPicturesEachSaveTheirOwn) {
    Play(0, *a_);
    Play(1, *b_);
    const std::uint32_t heldA = PauseAfter(0, 4 * kFrameMs);
    // Pane 1 is paused at least six pictures after pane 0's held stamp, so the two stamps differ
    // and a mix-up of the panes would show.
    const std::uint32_t heldB = PauseAfter(1, heldA + 6 * kFrameMs);
    ASSERT_NE(heldA, heldB);
    CheckBmp(Snap(1, fixtures::TestFilePath("pane1.bmp")), b_->pictures.at(heldB));
    CheckBmp(Snap(0, fixtures::TestFilePath("pane0.bmp")), a_->pictures.at(heldA));

    // Each pane's texts come from its own recording's private data.
    for (auto [n, name, held] : {std::tuple{0, "A", heldA}, std::tuple{1, "B", heldB}}) {
        PaneSnapshot shot;
        // Both workers are still in their pause loops and keep offering, so a further snapshot can
        // be taken directly, without the command.
        ASSERT_TRUE(Pane(n).snapshot.Take(&shot, kSnapshotWaitMs));
        EXPECT_EQ(shot.texts[kOsdCaretLeftSlot].text,
                  QString("%1 frame %2").arg(name).arg(held / kFrameMs));
        EXPECT_EQ(shot.texts[kOsdCaretRightSlot].text, "pane");
    }
}

// Where the file goes and what comes of it.
TEST_F(Snapshots, SaveOutcomes) {
    static constexpr const char* kNotSaved = "The snapshot could not be saved.";
    static constexpr const char* kNotBmp =
        "The snapshot was not saved: a snapshot is saved as a .bmp file.";
    const fs::path folder = fixtures::TestFilePath(u8"快照 ü");
    fs::create_directories(folder);
    struct Case {
        const char* name;
        std::string path;
        rlim_t sizeLimit;  // 0: none
        // This refers to the exact path given. For the name without extension it is false, because
        // the file is saved as plain.bmp, which is checked after the loop.
        bool fileLeft;
        const char* message;  // null: none
    } cases[] = {
        {"a non-ASCII folder", (folder / u8"画面.bmp").u8string(), 0, true, nullptr},
        {"a folder that does not exist", fixtures::TestFilePath("missing/x.bmp"), 0, false,
         kNotSaved},
        {"the disk fills during the write", fixtures::TestFilePath("full.bmp"), 100000, false,
         kNotSaved},
        {"the extension BMP in capitals", fixtures::TestFilePath("upper.BMP"), 0, true, nullptr},
        {"the extension in mixed case", fixtures::TestFilePath("mixed.Bmp"), 0, true, nullptr},
        {"another extension", fixtures::TestFilePath("other.png"), 0, false, kNotBmp},
        {"a name without extension gets .bmp", fixtures::TestFilePath("plain"), 0, false, nullptr},
    };
    // One pause serves every case: the pane stays on the same picture from one snapshot to the
    // next, so held remains valid.
    Play(0, *a_);
    const std::uint32_t held = PauseAfter(0, 2 * kFrameMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A file left by an earlier run would make the check for existence meaningless.
        fs::remove(c.path);
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        if (c.sizeLimit) {
            // By default this signal ends the process when a write passes the size limit. With it
            // ignored the write fails with an error instead, as on a full disk. The limit of
            // 100000 bytes falls in the middle of the 304182-byte file.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = old;
            // Only the soft limit is lowered, so the old value can be restored without special
            // rights. The limit applies to the whole process and must be lifted before the next
            // case.
            small.rlim_cur = c.sizeLimit;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        Snap(0, c.path);
        if (c.sizeLimit) setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(fs::exists(c.path), c.fileLeft);
        if (c.fileLeft) CheckBmp(c.path, a_->pictures.at(held));
        // Fatal, because messages[0] is read next.
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages[0], c.message);
        }
    }
    EXPECT_TRUE(fs::exists(fixtures::TestFilePath("plain.bmp")));
}

// A target disk that hangs holds only the snapshot's worker: the command returns with play
// resumed, the window answers meanwhile, and the file comes whole once the disk answers.
TEST_F(Snapshots, ATargetDiskThatHangsHoldsOnlyTheSave) {
    const std::string base = fixtures::TestFilePath("hang");
    const std::string source = base + "/source", disk = base + "/disk";
    fs::create_directories(source);
    fs::create_directories(disk);
    fixtures::TestMounts mounts;
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    fixtures::FaultDisk fault(mounts, source, disk);
    if (!fault.Mounted()) GTEST_SKIP() << fault.Why();

    Play(0, *a_);
    const std::uint32_t held = PauseAfter(0, 2 * kFrameMs);
    // The recording lies outside the hanging folder, so the pane's worker can go on reading while
    // the save is stuck.
    fault.Hang();
    bool ended = false;
    StartSnap(0, disk + "/hung.bmp", &ended);
    // Waits until the disk holds a request, which shows that the save has reached it; the checks
    // below would prove nothing before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fault.Held() > 0; }, 10000));
    // The UI thread runs its events while the save waits.
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 2000));
    EXPECT_FALSE(ended);
    EXPECT_FALSE(fs::exists(source + "/hung.bmp"));
    fault.Normal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    EXPECT_TRUE(messages.empty());
    // The file is read through the source folder that backs the mounted disk.
    CheckBmp(source + "/hung.bmp", a_->pictures.at(held));
}

TEST_F(Snapshots, APaneWithoutWorkerOnlyTellsSo) {
    // A path is prepared although no save is expected, so a save made by mistake would leave a
    // file for the last check to find. Pane 3 has no worker because the tests here play only panes
    // 0 and 1.
    answer = QString::fromStdString(fixtures::TestFilePath("none.bmp"));
    bool resumedHere = false;
    RunSnapshotCommand(nullptr, 3, [&] { resumedHere = true; });
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(resumedHere);
    EXPECT_FALSE(fs::exists(fixtures::TestFilePath("none.bmp")));
}

// Rows of pictures whose width is no multiple of 4 are padded with zero bytes.
TEST(SnapshotBmp, RowsArePaddedToFourBytes) {
    PaneSnapshot shot;
    shot.width = 18;
    shot.height = 16;
    // With every byte at 128 the chroma terms are zero, so blue, green and red all become int(112
    // * 1.164) = 130.
    shot.picture.assign(18 * 16 * 3 / 2, 128);
    const std::string path = fixtures::TestFilePath("padded.bmp");
    ASSERT_EQ(SaveSnapshotBmp(path, shot), SnapshotSave::Saved);
    const std::vector<std::uint8_t> b = fixtures::ReadFileBytes(path);
    // A row has 18 * 3 = 54 bytes of pixels and is padded to 56, so bytes 54 and 55 of each row
    // must be zero. The file has 54 + 896 = 950 bytes.
    ASSERT_EQ(b.size(), 54u + 56 * 16);
    EXPECT_EQ(U32(b, 34), 56u * 16);
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(b[54 + row * 56 + 54], 0);
        EXPECT_EQ(b[54 + row * 56 + 55], 0);
        EXPECT_EQ(b[54 + row * 56], BYTE((128 - 16) * 1.164));
    }
    // A one-character path and a snapshot without a picture are both refused with the same result.
    EXPECT_EQ(SaveSnapshotBmp("x", shot), SnapshotSave::NothingToSave);
    EXPECT_EQ(SaveSnapshotBmp(path, PaneSnapshot()), SnapshotSave::NothingToSave);
}

}  // namespace
