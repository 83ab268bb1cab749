// The player panel's commands in the real korvane-player, on a disk of four channels whose
// pictures carry their number: a snapshot while play by time stands is the picture each pane
// shows, under a name whose extension is in capitals too; the volume popup's close by a click
// on a pane or a tab lets that click select the pane or show the page; a recording file of
// one, two, three or thirteen pictures shows its last one; Play on an empty pane with a row
// selected plays that row.
#include <xcb/xcb.h>

#include <QFileInfo>
#include <algorithm>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/recording_builder.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kChannels = 4;
constexpr int kSeconds = 120;
constexpr int kWidth = 176, kHeight = 144;
constexpr int kVolumePopupWidth = 44;
constexpr int kPagePlayerTab = 1;

class PlayerPanelJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ReadyForChannels(kChannels));
        t0_ = RecorderNow() - kSeconds - 10;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kChannels;
        for (int c = 1; c <= kChannels; ++c)
            spec.recordings.push_back(CounterRecording(c - 1, static_cast<std::uint8_t>(c), t0_,
                                                       kSeconds, 0, kWidth, kHeight));
        fixtures::WriteRecorderDisk(disk_.path(), spec);
    }

    // Starts the player on the disk; false when its window did not come or its list stayed
    // dark.
    bool Start(const char* name) {
        player_.emplace(folder_, InstanceName(name), 1080,
                        PromptEnvironment(Script(), Log())
                            << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path())
                            << "SDL_AUDIODRIVER=dummy");
        const std::optional<xcb_window_t> found = player_->WaitForWindow(x_);
        if (!found) return false;
        window_ = *found;
        return WaitUntil([&] { return screen_.LitPixels(window_, List()) > 1000; }, kPatience);
    }
    void Finish() {
        ASSERT_GE(CloseAndTime(x_, *player_, window_, kPatience), 0) << "the window goes";
        ASSERT_TRUE(player_->WaitForExit(kPatience));
        EXPECT_FALSE(player_->Crashed());
    }

    QString Script() const { return folder_.File("answers.txt"); }
    QString Log() const { return folder_.File("prompts.log"); }
    static QRect List() { return PageControlRect<CSearchDlg>(CSearchDlg::kIdList); }
    bool Click(const QPoint& at) { return ClickAndRest(window_, at); }
    QRect Control(int id) { return ControlIn(screen_.Geometry(window_).size(), id); }
    bool ClickControl(int id) { return Click(Control(id).center()); }
    QRect Video() { return Control(kIdVideoArea).adjusted(4, 4, -4, -4); }
    QPoint PaneCentre(int pane, int side) {
        const QRect area = Video();
        return area.topLeft() + QPoint(area.width() * (2 * (pane % side) + 1) / (2 * side),
                                       area.height() * (2 * (pane / side) + 1) / (2 * side));
    }
    // The messages the prompt layer answered, one a line.
    std::string Messages() {
        QStringList shown;
        for (const QString& line : LogLines(Log()))
            if (line.startsWith("message\t")) shown << line;
        return shown.join('\n').toStdString();
    }
    // Searches the default range and waits for its rows.
    bool Search() {
        const QImage empty = screen_.Grab(window_, List());
        return Click(PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)) &&
               WaitUntil(
                   [&] { return DifferentPixels(screen_.Grab(window_, List()), empty) > 1000; },
                   kPatience);
    }

    std::uint32_t t0_ = 0;
    PlayerFolder folder_;
    fixtures::TempFolder disk_, out_;
    XServer x_;
    Screen screen_;
    std::optional<PlayerProcess> player_;
    xcb_window_t window_ = 0;
};

// Play by time, a pane selected, Pause, Snapshot: the BMP holds the picture that pane shows,
// for each of panes 2 to 4; the file is named with ".BMP".
TEST_F(PlayerPanelJourney, SnapshotByTimeIsThePictureThePausedPaneShows) {
    ASSERT_TRUE(Start("panel-snapshot"));
    ASSERT_TRUE(Search());
    ASSERT_TRUE(Click(PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    std::vector<int> now;
    auto panes = [&] { return now = ReadPaneCounters(screen_.Grab(window_, Video()), 2); };
    ASSERT_TRUE(WaitUntil(
        [&] {
            panes();
            return std::all_of(now.begin(), now.end(), [](int n) { return n > 2 * kJourneyFps; });
        },
        kPatience))
        << NumbersText(now);

    for (int pane : {1, 2, 3}) {
        SCOPED_TRACE(pane);
        ASSERT_TRUE(Click(PaneCentre(pane, 2)));
        ASSERT_TRUE(ClickControl(kIdPause));
        // The pane stands once two looks a second apart read the same number.
        int shown = -1;
        ASSERT_TRUE(WaitUntil(
            [&] {
                shown = panes()[pane];
                QTest::qWait(1000);
                return shown >= 0 && panes()[pane] == shown;
            },
            kPatience))
            << NumbersText(now);
        const QString snapshot =
            QString::fromStdString(out_.File("s" + std::to_string(pane + 1) + ".BMP"));
        ASSERT_TRUE(AppendAnswer(Script(), "path " + snapshot));
        ASSERT_TRUE(ClickControl(kIdSnap));
        ASSERT_TRUE(WaitUntil(
            [&] { return QFileInfo(snapshot).size() == 54 + 3 * kWidth * kHeight; }, kPatience))
            << Messages();
        EXPECT_EQ(ReadCounter(QImage(snapshot, "BMP")), shown) << "on screen " << NumbersText(now);
        // Play goes on after the snapshot.
        EXPECT_TRUE(WaitUntil([&] { return panes()[pane] > shown + 5; }, kPatience))
            << NumbersText(now);
    }
    screen_.Save(window_, "panel-snapshot");
    EXPECT_EQ(Messages(), "");
    Finish();
}

// The volume popup is up; a click on a pane closes it and selects the pane (its sound is
// heard), a click on a tab closes it and shows the tab's page.
TEST_F(PlayerPanelJourney, AClickThatClosesTheVolumePopupStillDoesWhatItDoes) {
    ASSERT_TRUE(Start("panel-volume"));
    ASSERT_TRUE(Search());
    ASSERT_TRUE(Click(PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    const QRect area = Control(kIdVideoArea);
    ASSERT_TRUE(
        WaitUntil([&] { return FramedPane(screen_.Grab(window_, area), 2) == 0; }, kPatience));
    // The popup is a window of its own, as narrow as the volume popup is.
    auto popupShown = [&] {
        for (xcb_window_t shown : x_.WindowsOf(player_->Pid(), 0))
            if (screen_.Geometry(shown).width() == kVolumePopupWidth) return true;
        return false;
    };
    auto openPopup = [&] { return ClickControl(kIdSound) && WaitUntil(popupShown, kPatience); };
    auto popupGone = [&] { return WaitUntil([&] { return !popupShown(); }, kPatience); };
    for (int pane : {2, 1}) {
        SCOPED_TRACE(pane);
        ASSERT_TRUE(openPopup());
        screen_.Save(window_, "panel-volume-popup");
        ASSERT_TRUE(Click(PaneCentre(pane, 2)));
        EXPECT_TRUE(popupGone());
        int framed = -1;
        EXPECT_TRUE(
            WaitUntil([&] { return (framed = FramedPane(screen_.Grab(window_, area), 2)) == pane; },
                      kPatience))
            << "framed " << framed;
    }
    ASSERT_TRUE(openPopup());
    const QImage playerPage = screen_.Grab(window_, List());
    ASSERT_TRUE(Click(TabCentre(0)));
    EXPECT_TRUE(popupGone());
    EXPECT_TRUE(
        WaitUntil([&] { return DifferentPixels(screen_.Grab(window_, List()), playerPage) > 1000; },
                  kPatience))
        << "the search page is shown";
    screen_.Save(window_, "panel-volume-tab");
    EXPECT_EQ(Messages(), "");
    Finish();
}

// A file of one, two, three or thirteen pictures opened after another file: the pane shows
// its last picture, not the other file's.
TEST_F(PlayerPanelJourney, AShortRecordingFileShowsItsLastPicture) {
    const std::string before = out_.File("before.qbv");
    ASSERT_TRUE(fixtures::WriteRecording(
        before, CounterRecording(0, 4, t0_, 20, 100, kWidth, kHeight).spec));
    ASSERT_TRUE(Start("panel-short"));
    ASSERT_TRUE(ShowPage(screen_, window_, kPagePlayerTab, kPatience));
    int shown = -1;
    auto screenCounter = [&] { return shown = ReadCounter(screen_.Grab(window_, Video())); };
    for (int pictures : {1, 2, 3, 13}) {
        SCOPED_TRACE(pictures);
        ASSERT_TRUE(AppendAnswer(Script(), "path " + QString::fromStdString(before)));
        ASSERT_TRUE(ClickControl(kIdOpen));
        ASSERT_TRUE(WaitUntil([&] { return screenCounter() > 100 + kJourneyFps; }, kPatience))
            << shown;
        const int first = 2000 + 20 * pictures;  // within the counter's 12 bits
        fixtures::RecordingSpec spec = CounterRecording(0, 2, t0_, 1, first, kWidth, kHeight).spec;
        spec.videoFrames = pictures;
        fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, pictures);
        const std::string path = out_.File("short" + std::to_string(pictures) + ".qbv");
        ASSERT_TRUE(fixtures::WriteRecording(path, spec));
        ASSERT_TRUE(AppendAnswer(Script(), "path " + QString::fromStdString(path)));
        ASSERT_TRUE(ClickControl(kIdOpen));
        EXPECT_TRUE(WaitUntil([&] { return screenCounter() == first + pictures - 1; }, kPatience))
            << "shown " << shown;
        if (pictures == 1) screen_.Save(window_, "panel-one-picture");
        // Play plays the file again: its last picture again, and nothing to tell.
        ASSERT_TRUE(ClickControl(kIdPlay));
        EXPECT_TRUE(WaitUntil([&] { return screenCounter() == first + pictures - 1; }, kPatience))
            << "shown " << shown;
    }
    EXPECT_EQ(Messages(), "");
    Finish();
}

// Row 1 played by file, nine panes, the empty pane 5 selected: Play plays the selected row
// there, without a message.
TEST_F(PlayerPanelJourney, PlayOnAnEmptyPanePlaysTheSelectedRow) {
    ASSERT_TRUE(Start("panel-empty-pane"));
    ASSERT_TRUE(Search());
    const QRect list = List();
    ASSERT_TRUE(Click(QPoint(list.left() + 200, list.top() + 32)));
    ASSERT_TRUE(Click(PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByFile)));
    int shown = -1;
    auto screenCounter = [&] { return shown = ReadCounter(screen_.Grab(window_, Video())); };
    ASSERT_TRUE(WaitUntil([&] { return screenCounter() > kJourneyFps; }, kPatience)) << shown;

    ASSERT_TRUE(ClickControl(kIdWindowCount));
    ASSERT_TRUE(KeysToPopup(x_, player_->Pid(), {"Down", "Down", "Return"}, kPatience));
    const QRect area = Control(kIdVideoArea);
    ASSERT_TRUE(Click(PaneCentre(4, 3)));
    ASSERT_TRUE(
        WaitUntil([&] { return FramedPane(screen_.Grab(window_, area), 3) == 4; }, kPatience));
    screen_.Save(window_, "panel-empty-pane");
    ASSERT_TRUE(ClickControl(kIdPlay));
    // The row plays by file in pane 5 alone, from its start.
    EXPECT_TRUE(WaitUntil(
        [&] {
            screenCounter();
            return shown > 0 && shown < 20 * kJourneyFps;
        },
        kPatience))
        << shown;
    EXPECT_EQ(Messages(), "");
    Finish();
}

}  // namespace
