// Recording files cut short, in a folder, played by file with the player panel's open button in
// the real korvane-player: a file that ends inside its second segment shows its pictures up to
// the last one whole before the end, then the play button comes back with that picture
// standing, as at the end of any recording, and nothing is told; a file cut inside its first
// segment's header is told, with its name and the reason, and nothing plays.
#include <xcb/xcb.h>

#include <QFile>
#include <algorithm>
#include <cstdio>

#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/truncated_recording.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kWidth = 176, kHeight = 144;
constexpr int kSeconds = 12;
constexpr int kPicturesPerSegment = 150;  // two segments

class CutRecordingJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(1));
        fixtures::RecordingSpec spec =
            CounterRecording(0, 1, RecorderNow() - 600, kSeconds, 0, kWidth, kHeight).spec;
        spec.videoFramesPerSegment = kPicturesPerSegment;
        const std::string whole = clips_.File("J1_whole.qbv");
        ASSERT_TRUE(fixtures::WriteRecording(whole, spec));
        const std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(whole);
        const fixtures::StoredRecording stored = fixtures::ReadStoredRecording(bytes);
        ASSERT_EQ(stored.segments.size(), 2u);
        // Inside a picture three quarters of the way through, in the second segment.
        const std::int64_t end = stored.Inside(stored.frames.size() * 3 / 4);
        ASSERT_GT(end, stored.segments[1].frameData);
        whole_ = stored.WholeBefore(end);
        cut_ = clips_.File("J1_cut.qbv");
        headless_ = clips_.File("J1_headless.qbv");
        ASSERT_TRUE(fixtures::WriteCutCopy(cut_, bytes, end));
        ASSERT_TRUE(fixtures::WriteCutCopy(headless_, bytes, 200 + 30));

        player_.emplace(folder_, InstanceName("cut-recording"), 1080,
                        PromptEnvironment(Script(), Log())
                            << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path())
                            << "SDL_AUDIODRIVER=dummy");
        const std::optional<xcb_window_t> found = player_->WaitForWindow(x_);
        ASSERT_TRUE(found.has_value());
        window_ = *found;
        ASSERT_TRUE(WaitForTabRow(screen_, window_, kPatience));
    }
    void TearDown() override {
        if (!player_ || !window_) return;
        EXPECT_GE(CloseAndTime(x_, *player_, window_, kPatience), 0) << "the window goes";
        EXPECT_TRUE(player_->WaitForExit(kPatience));
        EXPECT_FALSE(player_->Crashed());
    }

    QString Script() const { return folder_.File("answers.txt"); }
    QString Log() const { return folder_.File("prompts.log"); }
    QRect Control(int id) { return ControlIn(screen_.Geometry(window_).size(), id); }
    bool ClickControl(int id) { return ClickAndRest(window_, Control(id).center()); }
    QImage Shown(int id) { return screen_.Grab(window_, Control(id)); }
    QImage Video() { return screen_.Grab(window_, Control(kIdVideoArea).adjusted(4, 4, -4, -4)); }
    bool OpenFile(const std::string& path) {
        return AppendAnswer(Script(), "path " + QString::fromStdString(path)) &&
               ClickControl(kIdOpen);
    }
    // The texts of the messages the prompt layer answered.
    QStringList Messages() {
        QStringList texts;
        for (const QString& line : LogLines(Log())) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() >= 3 && fields[0] == "message") texts << fields[2];
        }
        return texts;
    }

    PlayerFolder folder_;
    fixtures::TempFolder disk_, clips_;
    fixtures::StoredRecording::Counts whole_;
    std::string cut_, headless_;
    XServer x_;
    Screen screen_;
    std::optional<PlayerProcess> player_;
    xcb_window_t window_ = 0;
};

TEST_F(CutRecordingJourney, PicturesUpToTheCutThenTheEndAndAHeadlessFileIsTold) {
    ASSERT_TRUE(ShowPage(screen_, window_, kPagePlayer, kPatience));
    const int lastWhole = static_cast<int>(whole_.video) - 1;
    ASSERT_TRUE(OpenFile(cut_));
    int shown = -1, highest = -1;
    auto look = [&] {
        shown = ReadCounter(Video());
        highest = std::max(highest, shown);
        return shown;
    };
    ASSERT_TRUE(WaitUntil([&] { return look() > kJourneyFps; }, kPatience)) << shown;
    screen_.Save(window_, "cut-recording-playing");
    const QImage pauseLook = Shown(kIdPlay);
    // Play goes on into the second segment, up to the end, where the play button comes back.
    ASSERT_TRUE(WaitUntil(
        [&] {
            look();
            return DifferentPixels(Shown(kIdPlay), pauseLook) > 0;
        },
        kPatience + kSeconds * 1000))
        << "the play button at the end; shown " << shown;
    QImage last;
    ASSERT_TRUE(WaitForStill(screen_, window_, Control(kIdVideoArea).adjusted(4, 4, -4, -4),
                             kPatience, &last));
    screen_.Save(window_, "cut-recording-ended");
    std::printf(
        "cut recording: %u of %d pictures whole before the end; highest shown %d, "
        "standing %d\n",
        whole_.video, kSeconds * kJourneyFps, highest, ReadCounter(last));
    EXPECT_GT(lastWhole, kPicturesPerSegment) << "the end lies in the second segment";
    EXPECT_EQ(ReadCounter(last), lastWhole) << "the last whole picture stands";
    EXPECT_LE(highest, lastWhole) << "no picture from past the end";
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();

    // A file whose first segment's header is cut off: told, with its name and why.
    const QImage playLook = Shown(kIdPlay);
    ASSERT_TRUE(AppendAnswer(Script(), "path " + QString::fromStdString(headless_)) &&
                AppendAnswer(Script(), "ok") && ClickControl(kIdOpen));
    ASSERT_TRUE(WaitUntil([&] { return !Messages().isEmpty(); }, kPatience))
        << "the recording that cannot be opened is told";
    screen_.Save(window_, "cut-recording-headless");
    const QString told = Messages().constFirst();
    EXPECT_TRUE(told.startsWith(QString::fromStdString(headless_) + ": ")) << told.toStdString();
    bool why = false;
    g_languageIniPath = folder_.File("Language.ini");
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        why |= told.endsWith(": " + GetLangText("MessageBackupWhySource"));
    }
    EXPECT_TRUE(why) << told.toStdString();
    QTest::qWait(1000);  // what the button shows a moment later
    EXPECT_EQ(DifferentPixels(Shown(kIdPlay), playLook), 0) << "the play button stays";
}

}  // namespace
