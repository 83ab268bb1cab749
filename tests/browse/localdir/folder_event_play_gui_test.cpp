// The local-folder and event pages playing through the search page's play by time and the
// real workers: Play folder shows the pictures of each channel's recording in its pane; a
// double-click on a sorted row plays from that row's recording; event Play plays the merged
// segments one after the other, a double-click the clicked event and the newer ones; with two
// recorder disks, the events play the recordings of the disk their file lies on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeView>
#include <filesystem>

#include "browse/event/event_list_model.h"
#include "tests/browse/localdir/local_dir_fixture.h"
#include "tests/browse/localdir/pages_fixture.h"
#include "tests/playback/workers/play_stage.h"

namespace {

namespace fs = std::filesystem;
using localdirtest::kTen;
using localdirtest::WriteClip;
using namespace playtest;

// A recorder disk with one 64 x 48 recording of 1 frame a second per given channel.
void WriteDisk(const std::string& root, const std::vector<std::pair<int, std::uint32_t>>& clips,
               int seconds, const fixtures::EventFileSpec* events) {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = static_cast<std::uint32_t>(clips.size() + 1);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        fixtures::DiskRecording r;
        r.fileNo = static_cast<std::uint32_t>(i);
        r.channel = static_cast<std::uint8_t>(clips[i].first);
        r.spec.width = 64;
        r.spec.height = 48;
        r.spec.fps = 1;
        r.spec.keyInterval = 1;
        r.spec.startTime = clips[i].second;
        r.spec.videoFrames = seconds + 1;
        spec.recordings.push_back(r);
    }
    if (events) {
        spec.writeEvents = true;
        spec.events = *events;
    }
    fs::create_directories(root);
    fixtures::WriteRecorderDisk(root, spec);
}

class PagesPlayTest : public pagestest::PagesFixture {
  protected:
    // Waits until pane n has shown a picture of recorder time at or after `fromMs`.
    bool ShowsFrom(int pane, std::int64_t fromMs, std::chrono::milliseconds limit = 20s) {
        return PumpUntil(
            [&] {
                for (const PresentedPicture& p : stage_.Pictures(pane))
                    if (p.recorderMs >= fromMs) return true;
                return false;
            },
            limit);
    }
    std::int64_t FirstShown(int pane) const {
        const std::vector<PresentedPicture> shown = stage_.Pictures(pane);
        return shown.empty() ? -1 : shown.front().recorderMs;
    }
    std::string PlayingPath(int pane) const {
        const RecordingEntry* r = search_->TimePlay()->PaneRecording(pane);
        return r ? r->path : std::string();
    }

    PlayStage stage_{4};
};

constexpr std::int64_t Ms(std::uint32_t seconds) {
    return std::int64_t{seconds} * 1000;
}

TEST_F(PagesPlayTest, FolderPlaysEveryChannelAndADoubleClickPlaysFromTheClickedRow) {
    const std::string folder = base_.File("clips");
    fs::create_directories(folder);
    ASSERT_TRUE(WriteClip(folder + "/A123_ch1.qbv", 0, kTen, 30));
    ASSERT_TRUE(WriteClip(folder + "/B7_ch2.qbv", 1, kTen + 3, 20));
    ASSERT_TRUE(WriteClip(folder + "/C1_ch4.qbv", 3, kTen, 30));
    ASSERT_TRUE(WriteClip(folder + "/record.qbv", 2, kTen - 3600, 30));  // before the range
    MakePages();
    local_->findChild<QLineEdit*>("1086")->setText(QString::fromStdString(folder));
    SetRange(local_.get(), kTen, kTen + 30);
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    ASSERT_EQ(local_->Rows().size(), 3u);

    // Play folder: each channel's pane shows its recording's pictures from the range's start.
    local_->OnPlayDir();
    ASSERT_TRUE(search_->TimePlay()->Running());
    EXPECT_TRUE(ShowsFrom(0, Ms(kTen)));
    EXPECT_TRUE(ShowsFrom(3, Ms(kTen)));
    EXPECT_TRUE(ShowsFrom(1, Ms(kTen + 3)));
    EXPECT_EQ(PlayingPath(1), folder + "/B7_ch2.qbv");
    EXPECT_TRUE(stage_.Pictures(2).empty());
    EXPECT_LT(FirstShown(0), Ms(kTen + 2));

    // Sorted by car number (C1 last), a double-click on B7 plays from B7's start.
    local_->SortByColumn(1, true);
    auto* list = Control<QTreeView>(local_.get(), 1093);
    ASSERT_EQ(Cell(list, 1, 1), "B7");
    SelectRow(list, 1);
    search_->TimePlay()->Stop();
    stage_.ClearSeen();
    local_->OnDblclkList();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    ASSERT_TRUE(search_->TimePlay()->Running());
    EXPECT_TRUE(ShowsFrom(1, Ms(kTen + 3)));
    EXPECT_TRUE(ShowsFrom(0, Ms(kTen + 3)));
    EXPECT_GE(FirstShown(0), Ms(kTen + 3) - 1000);
    EXPECT_LT(FirstShown(1), Ms(kTen + 5));
    EXPECT_EQ(PlayingPath(0), folder + "/A123_ch1.qbv");
}

TEST_F(PagesPlayTest, EventsPlayTheirSegmentsOnTheDiskOfTheirFile) {
    // Two cards with recordings at the same time; only the second holds the event files.
    fixtures::EventFileSpec events;
    events.names = {"door"};
    events.records = {{kTen + 20, 1u << 2, 0},
                      {kTen + 22, 1u << 3, 0},
                      {kTen + 40, 1u << 2, 0},
                      {kTen + 41, 1u << 3, 0}};
    const std::string diskA = base_.File("A"), diskB = base_.File("B");
    WriteDisk(diskA, {{1, kTen}}, 60, nullptr);
    WriteDisk(diskB, {{1, kTen}, {2, kTen}}, 60, &events);
    setenv("KORVANE_RECORDER_ROOTS", (diskA + ":" + diskB).c_str(), 1);
    MakePages();
    SetRange(event_.get(), kTen, kTen + 3600);
    event_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    ASSERT_EQ(event_->Model()->rowCount(), 2);
    ASSERT_EQ(event_->EventRoot(), diskB);
    event_->findChild<QLineEdit*>("1116")->setText("1");
    event_->findChild<QLineEdit*>("1117")->setText("1");

    // Play: [begin - 1, end + 1] of each event, oldest first; the gap between them skipped.
    event_->OnPlay();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    ASSERT_TRUE(search_->TimePlay()->Running());
    ASSERT_TRUE(ShowsFrom(0, Ms(kTen + 19)));
    EXPECT_EQ(PlayingPath(0).rfind(diskB + "/", 0), 0u) << PlayingPath(0);
    EXPECT_TRUE(ShowsFrom(1, Ms(kTen + 19)));
    EXPECT_GE(FirstShown(0), Ms(kTen + 18));
    EXPECT_LT(FirstShown(0), Ms(kTen + 21));
    ASSERT_TRUE(ShowsFrom(0, Ms(kTen + 39)));
    for (const PresentedPicture& p : stage_.Pictures(0))
        EXPECT_FALSE(p.recorderMs >= Ms(kTen + 25) && p.recorderMs < Ms(kTen + 38))
            << p.recorderMs - Ms(kTen);
    EXPECT_TRUE(PumpUntil([&] { return !search_->TimePlay()->Running(); }, 20s))
        << "play ends after the last segment";
    for (const PresentedPicture& p : stage_.Pictures(0)) EXPECT_LT(p.recorderMs, Ms(kTen + 44));

    // A double-click on the newer event plays it alone (no newer one is listed).
    stage_.ClearSeen();
    SelectRow(Control<QTreeView>(event_.get(), 1115), 0);
    event_->OnDblclkList();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    ASSERT_TRUE(search_->TimePlay()->Running());
    ASSERT_TRUE(ShowsFrom(0, Ms(kTen + 39)));
    EXPECT_GE(FirstShown(0), Ms(kTen + 38));
    EXPECT_EQ(PlayingPath(0).rfind(diskB + "/", 0), 0u) << PlayingPath(0);
}

}  // namespace
