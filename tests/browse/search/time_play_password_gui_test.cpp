// ctest: realtime
// Play by time over four channels, two of them protected by a video password, each channel two
// recordings with a boundary at 6 s. While the question is open the plain panes play on at x 1
// and only the protected ones wait; the right password, given after 3 s, brings the protected
// panes onto the group's clock where it stands, every pane within a picture of the others, and
// the group crosses the boundary without a second question. Cancel and the close box stop every
// pane for good. Play by file of four panes, one protected: the same.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>

#include "browse/search/time_play_driver.h"
#include "playback/panel/time_play_link.h"
#include "playback/workers/group_timeline.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/voice_encoder.h"
#include "tests/playback/workers/password_host.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr std::uint32_t T0 = 1700000000;
constexpr int kChannels = 4;
constexpr int kHalf = 6;  // seconds of each recording; the boundary lies at T0 + kHalf
constexpr std::int64_t kBoundaryMs = std::int64_t{T0 + kHalf} * 1000;
const bool kProtected[kChannels] = {true, false, true, false};
const char kPassword[] = "4711";
constexpr double kPictureMs = 40;

TimePlayDriver* g_driver = nullptr;

const TimePlayLink kLink = [] {
    TimePlayLink link;
    link.running = [] { return g_driver && g_driver->Running(); };
    link.stop = [] {
        if (g_driver) g_driver->Stop();
    };
    return link;
}();

// Recorder ms a pane went on by per wall ms from `fromUs` to `toUs`: from the picture it showed
// last before the one to the picture it showed last before the other (a pane that stands
// counts as standing); -1 without a picture before `fromUs`.
double Rate(const std::vector<PresentedPicture>& pictures, std::int64_t fromUs, std::int64_t toUs) {
    const PresentedPicture *atFrom = nullptr, *atTo = nullptr;
    for (const PresentedPicture& p : pictures) {
        if (p.shownUs < fromUs) atFrom = &p;
        if (p.shownUs < toUs) atTo = &p;
    }
    if (!atFrom) return -1;
    return double(atTo->recorderMs - atFrom->recorderMs) * 1000.0 / double(toUs - fromUs);
}

class TimePlayPassword : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        disk_ = new fixtures::TempFolder;
        fixtures::RecorderDiskSpec spec =
            fixtures::ConsecutiveRecordingsDisk(kChannels, T0, kHalf, 2);
        for (fixtures::DiskRecording& r : spec.recordings)
            if (kProtected[r.channel - 1])
                r.spec.videoFilter = [](int, std::vector<std::uint8_t> frame) {
                    return fixtures::ProtectFrame(frame, kPassword);
                };
        fixtures::WriteRecorderDisk(disk_->path(), spec);
    }
    static void TearDownTestSuite() {
        delete disk_;
        disk_ = nullptr;
    }

    void SetUp() override {
        g_driver = &driver_;
        SetTimePlayLink(&kLink);
        driver_.selectedPane = [] { return 0; };
        QObject::connect(&timer_, &QTimer::timeout, [this] { driver_.Tick(); });
        timer_.start(100);
    }
    void TearDown() override {
        timer_.stop();
        driver_.Stop();
        SetTimePlayLink(nullptr);
        g_driver = nullptr;
    }

    // As every start of the page does: the former play stopped, the password asked again.
    void StartPlay() {
        driver_.Stop();
        ClearVideoPasswordState();
        host_.promptRequests = host_.promptsShown = 0;
        stage_.ClearSeen();
        TimePlayCriteria criteria;
        criteria.roots = {disk_->path()};
        ASSERT_TRUE(driver_.Start(criteria, -1, T0, T0 + 2 * kHalf));
    }

    void Answer(const char* password) {
        auto* edit =
            host_.prompt.findChild<QLineEdit*>(QString::number(CVideoPasswordDlg::kEditId));
        edit->clear();
        QTest::keyClicks(edit, password);
        QTest::mouseClick(
            host_.prompt.findChild<QPushButton*>(QString::number(CVideoPasswordDlg::kLoginId)),
            Qt::LeftButton);
    }

    bool PlayTo(std::int64_t ms) {
        return PumpUntil([&] { return driver_.ClockMs() >= std::int64_t{T0} * 1000 + ms; }, 30s);
    }

    static fixtures::TempFolder* disk_;
    TestMainHost host_;
    PlayStage stage_{4};
    TimePlayDriver driver_;
    QTimer timer_;
};

fixtures::TempFolder* TimePlayPassword::disk_ = nullptr;

TEST_F(TimePlayPassword, PlainPanesPlayOnWhileAskedAndAllJoinTheClockAfterTheAnswer) {
    StartPlay();
    ASSERT_TRUE(PumpUntil([&] { return host_.prompt.isVisible(); }));
    const std::int64_t askedUs = PlayClockUs();
    PumpFor(3000ms);
    for (int pane = 0; pane < kChannels; ++pane) {
        if (kProtected[pane]) {
            EXPECT_EQ(stage_.PictureCount(pane), 0u) << pane;
        }
    }
    const std::int64_t answeredUs = PlayClockUs();
    const std::int64_t clockAtAnswer = driver_.ClockMs();
    Answer(kPassword);
    ASSERT_FALSE(host_.prompt.isVisible());

    // While it asked: the plain panes went on at x 1 from half a second after the question.
    for (int pane = 0; pane < kChannels; ++pane) {
        if (kProtected[pane]) continue;
        const double rate = Rate(stage_.Pictures(pane), askedUs + 500000, answeredUs);
        std::printf("pane %d while asked: %.3f of real time\n", pane, rate);
        EXPECT_GT(rate, 0.9) << pane;
        EXPECT_LT(rate, 1.1) << pane;
    }
    EXPECT_GE(clockAtAnswer - std::int64_t{T0} * 1000, 2000);

    // After the answer every pane shows the moments of the clock together, none jumps, and
    // the boundary is crossed without a second question.
    ASSERT_TRUE(PlayTo(kHalf * 1000 + 1500));
    const std::int64_t fromUs = answeredUs + 1000000;
    std::map<std::int64_t, std::vector<std::int64_t>> shownAt;  // recorder ms: when, per pane
    double largestStepMs = 0;
    for (int pane = 0; pane < kChannels; ++pane) {
        const std::vector<PresentedPicture> pictures = stage_.Pictures(pane);
        ASSERT_FALSE(pictures.empty()) << pane;
        EXPECT_GE(pictures.back().recorderMs, kBoundaryMs) << pane;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const PresentedPicture& p = pictures[i];
            if (p.shownUs >= fromUs) shownAt[p.recorderMs].push_back(p.shownUs);
            // A plain pane goes on through the answer picture by picture, and after it every
            // pane does, across the boundary too.
            const std::int64_t since = kProtected[pane] ? fromUs : askedUs;
            if (i > 0 && pictures[i - 1].shownUs >= since)
                largestStepMs =
                    std::max(largestStepMs, double(p.recorderMs - pictures[i - 1].recorderMs));
        }
    }
    std::vector<double> spreads;
    for (const auto& at : shownAt) {
        if (at.second.size() < kChannels) continue;  // a picture one pane dropped
        const auto [low, high] = std::minmax_element(at.second.begin(), at.second.end());
        spreads.push_back((*high - *low) / 1000.0);
    }
    ASSERT_GE(spreads.size(), 50u);
    std::sort(spreads.begin(), spreads.end());
    const double spread95 = spreads[(spreads.size() - 1) * 95 / 100];
    std::printf(
        "after the answer: %zu moments, panes apart %.1f ms (95%% %.1f); largest step "
        "of a pane %.0f ms\n",
        spreads.size(), spreads.back(), spread95, largestStepMs);
    EXPECT_LE(spread95, kPictureMs);
    EXPECT_LE(spreads.back(), 2 * kPictureMs);
    EXPECT_LE(largestStepMs, 3 * kPictureMs);
    EXPECT_EQ(host_.promptsShown, 1);
    EXPECT_EQ(host_.promptRequests, 1);
}

TEST_F(TimePlayPassword, CancelAndTheCloseBoxStopEveryPaneForGood) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "cancel");
        StartPlay();
        ASSERT_TRUE(PumpUntil([&] { return host_.prompt.isVisible(); }));
        ASSERT_TRUE(stage_.WaitForPictures(1, 10));
        if (closeBox) {
            host_.prompt.close();
        } else {
            QTest::mouseClick(
                host_.prompt.findChild<QPushButton*>(QString::number(CVideoPasswordDlg::kCancelId)),
                Qt::LeftButton);
        }
        EXPECT_FALSE(host_.prompt.isVisible());
        EXPECT_FALSE(driver_.Running());
        for (PlayChannel* pane : g_playChannels) EXPECT_TRUE(pane->CurrentRun()->Ended());
        const std::size_t shown = stage_.Pictures(1).size() + stage_.Pictures(3).size();
        PumpFor(1500ms);
        EXPECT_FALSE(host_.prompt.isVisible());
        EXPECT_EQ(host_.promptsShown, 1);
        EXPECT_EQ(stage_.Pictures(1).size() + stage_.Pictures(3).size(), shown);
        EXPECT_EQ(stage_.PictureCount(0) + stage_.PictureCount(2), 0u);
    }
}

TEST_F(TimePlayPassword, ByFileThePlainPanesPlayOnAndTheProtectedOneWaits) {
    timer_.stop();
    ClearVideoPasswordState();
    RecordingShape plainShape, protectedShape;
    plainShape.seconds = protectedShape.seconds = 6;
    protectedShape.password = kPassword;
    const RecordingEntry plain = MakeRecording("by_file_plain.qbv", plainShape);
    const RecordingEntry locked = MakeRecording("by_file_protected.qbv", protectedShape);
    constexpr int kLocked = 2;
    for (int pane = 0; pane < kChannels; ++pane)
        ASSERT_TRUE(Play(pane, pane == kLocked ? locked : plain));
    ASSERT_TRUE(PumpUntil([&] { return host_.prompt.isVisible(); }));
    const std::int64_t askedUs = PlayClockUs();
    PumpFor(2000ms);
    const std::int64_t answeredUs = PlayClockUs();
    EXPECT_EQ(stage_.PictureCount(kLocked), 0u);
    for (int pane = 0; pane < kChannels; ++pane) {
        if (pane == kLocked) continue;
        const double rate = Rate(stage_.Pictures(pane), askedUs + 500000, answeredUs);
        std::printf("by file, pane %d while asked: %.3f of real time\n", pane, rate);
        EXPECT_GT(rate, 0.9) << pane;
        EXPECT_LT(rate, 1.1) << pane;
    }
    Answer(kPassword);
    EXPECT_TRUE(stage_.WaitForPictures(kLocked, 25));
    EXPECT_EQ(host_.promptsShown, 1);
}

}  // namespace
