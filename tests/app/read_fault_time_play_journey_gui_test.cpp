// ctest: realtime
// Play by time, in the real korvane-player, of four channels on the fault disk: a stretch of
// one channel's recording, or of all four, answers EIO. Each pane passes over its stretch and
// shows a picture from after it within a few seconds of the clock passing it, never one more
// than 2 s older than the clock meanwhile (an empty pane instead), the panes together; the
// play tells it once. A channel whose recording is junk or cut inside its header is told once,
// within a few seconds, and the other panes play on.
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/read_fault_disk.h"
#include "tests/app/time_play_session.h"

using namespace player_test;

namespace {

constexpr int kChannels = 4;
constexpr int kSeconds = kStretchRecordingSeconds;
constexpr int kLastFrame = kSeconds * kJourneyFps - 1;
constexpr int kSkipWithinFrames = 5 * kJourneyFps;
constexpr int kOlderAtMostFrames = 2 * kJourneyFps;
constexpr int kTellWithinMs = 5000;

std::string Name(int channel) {
    char name[16];
    std::snprintf(name, sizeof name, "zeb%05d.qbv", channel - 1);
    return name;
}

class ReadFaultTimePlayJourney : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        WriteSideBySideDisk(disk_.Source(), kChannels, kSeconds, 5);
        if (!disk_.Mount()) GTEST_SKIP() << disk_.Why();
    }
    QStringList Prompts() { return LogLines(folder_.File("prompts.log")); }
    std::string PromptsText() { return Prompts().join('\n').toStdString(); }

    PlayerFolder folder_;
    ReadFaultDisk disk_;
};

// The panes are watched from the start to the end of the play; `bad` are the channels with
// the stretch.
void WatchSkips(ReadFaultTimePlayJourney* test, TimePlaySession& journey,
                const std::vector<int>& bad, const char* name) {
    std::vector<int> firstAfter(kChannels, -1);  // the clock when the pane showed >= kGoesOnAt
    int clockPassed = -1;                        // the clock when it passed kGoesOnAt
    int worstBehind = 0, worstSpread = 0;
    QElapsedTimer total;
    total.start();
    int clock = -1;
    while (total.elapsed() < 3 * kLoadedPatienceMs && clock < kLastFrame - 10) {
        const std::vector<int> panes = journey.Panes();
        for (int n : panes) clock = std::max(clock, n);
        if (clock >= kGoesOnAt && clockPassed < 0) clockPassed = clock;
        int low = kLastFrame, high = -1;
        for (int c = 0; c < kChannels; ++c) {
            if (panes[c] < 0) continue;
            low = std::min(low, panes[c]);
            high = std::max(high, panes[c]);
            worstBehind = std::max(worstBehind, clock - panes[c]);
            if (panes[c] >= kGoesOnAt && firstAfter[c] < 0) {
                firstAfter[c] = clock;
                journey.Save(QString::fromLatin1(name) + "-pane" + QString::number(c + 1));
            }
        }
        if (high >= kGoesOnAt) worstSpread = std::max(worstSpread, high - low);
        if (clock >= kBadFrom && clock < kGoesOnAt && clock % 10 == 0)
            journey.Save(QString::fromLatin1(name) + "-in-stretch");
        QTest::qWait(20);
    }
    std::printf(
        "%s: clock passed %d at %d; first after the stretch (clock then) %s; worst behind "
        "%d, worst spread %d\n",
        name, kGoesOnAt, clockPassed, NumbersText(firstAfter).c_str(), worstBehind, worstSpread);
    EXPECT_GE(clock, kLastFrame - 10) << "played to the end";
    for (int c = 0; c < kChannels; ++c) {
        SCOPED_TRACE(c + 1);
        ASSERT_GE(firstAfter[c], 0) << "the pane went on after the stretch";
        EXPECT_LE(firstAfter[c], std::max(clockPassed, kGoesOnAt) + kSkipWithinFrames);
    }
    EXPECT_LE(worstBehind, kOlderAtMostFrames) << "no picture far older than the clock";
    if (bad.size() == kChannels) {
        EXPECT_LE(worstSpread, kJourneyFps) << "the panes go on together";
    }
    (void)test;
}

TEST_F(ReadFaultTimePlayJourney, AStretchInOneChannelOrInAllIsSkippedAndToldOnce) {
    const std::vector<std::vector<int>> cases = {{3}, {1, 2, 3, 4}};
    for (const std::vector<int>& bad : cases) {
        const char* name = bad.size() == 1 ? "read-fault-time-one" : "read-fault-time-all";
        SCOPED_TRACE(name);
        disk_.Disk().ClearFaults();
        for (int c : bad) ASSERT_TRUE(disk_.BadVideoFrames(Name(c), kBadFrom, kGoesOnAt));
        QFile::remove(folder_.File("prompts.log"));
        {
            TimePlaySession journey(folder_, disk_.Root(), name);
            ASSERT_TRUE(journey.PlayByTime());
            WatchSkips(this, journey, bad, name);
            QTest::qWait(1500);  // anything told late is logged by now
            std::printf("told:\n%s\n", PromptsText().c_str());
            ASSERT_EQ(Prompts().size(), 1) << PromptsText();
            EXPECT_TRUE(Prompts()[0].contains("Input/output error")) << PromptsText();
            bool named = false;
            for (int c : bad)
                named |= Prompts()[0].contains(QString::fromStdString(disk_.OnDisk(Name(c))));
            EXPECT_TRUE(named) << PromptsText();
            journey.Close(1);
        }
    }
}

TEST_F(ReadFaultTimePlayJourney, AJunkOrHeaderCutRecordingIsToldOnceAndTheOthersPlayOn) {
    const std::string junked = disk_.Source() + "/" + disk_.Relative(Name(3));
    const std::vector<std::uint8_t> whole = fixtures::ReadFileBytes(junked);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"read-fault-time-junk", std::vector<std::uint8_t>(64 * 1024, 'Z')},
        {"read-fault-time-header-cut",
         std::vector<std::uint8_t>(whole.begin(), whole.begin() + 100)},
    };
    g_languageIniPath = folder_.File("Language.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::WriteFileBytes(junked, c.bytes));
        QFile::remove(folder_.File("prompts.log"));
        TimePlaySession journey(folder_, disk_.Root(), c.name);
        ASSERT_TRUE(journey.PlayByTime());
        QElapsedTimer sincePlay;
        sincePlay.start();
        std::vector<int> seen;
        ASSERT_TRUE(journey.PanesUntil([](const std::vector<int>& p) { return p[0] >= 0; },
                                       kLoadedPatienceMs, &seen));
        ASSERT_TRUE(WaitUntil([&] { return !Prompts().isEmpty(); }, kLoadedPatienceMs));
        const qint64 toldMs = sincePlay.elapsed();
        std::printf("%s: told after %lld ms at %s\n", c.name, static_cast<long long>(toldMs),
                    NumbersText(journey.Panes()).c_str());
        // The others play on past the told moment.
        const int atTold = seen[0];
        ASSERT_TRUE(journey.PanesUntil(
            [&](const std::vector<int>& p) { return p[0] > atTold + 3 * kJourneyFps; },
            kLoadedPatienceMs, &seen))
            << NumbersText(seen) << PromptsText();
        journey.Save(QString::fromLatin1(c.name));
        EXPECT_GE(seen[1], 0);
        EXPECT_GE(seen[3], 0);
        EXPECT_LT(seen[2], 0) << "nothing of the unreadable recording";
        std::printf("told:\n%s\n", PromptsText().c_str());
        EXPECT_LT(toldMs, kTellWithinMs);
        ASSERT_EQ(Prompts().size(), 1) << PromptsText();
        EXPECT_TRUE(Prompts()[0].contains(QString::fromStdString(disk_.OnDisk(Name(3)))));
        bool why = false;
        for (int language = 0; language < 5; ++language) {
            g_language = language;
            why |= Prompts()[0].contains(GetLangText("MessageBackupWhySource"));
        }
        EXPECT_TRUE(why) << PromptsText();
        journey.Close(1);
    }
}

}  // namespace
