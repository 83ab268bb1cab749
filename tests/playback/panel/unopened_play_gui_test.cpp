// A recording handed to the panel by file, as the search and local-folder pages hand their
// rows, whose file the video worker cannot open: the user is told once, with the file and the
// reason, and the play button is back; a file that is no longer there is its disk's loss, told
// once as that.
#include <QFile>
#include <QFileInfo>

#include "media/disk/recording_check.h"
#include "playback/door/play_door.h"
#include "playback/panel/search_link.h"
#include "shell/lang_text.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/truncated_recording.h"
#include "tests/playback/panel/player_panel_fixture.h"

namespace {

class UnopenedPlay : public PlayerPanelTest {
  protected:
    // Plays `entry` by file in pane 0 and gives what was told by the time its worker ended.
    std::vector<QString> PlayAndListen(const RecordingEntry& entry) {
        messages_.clear();
        EXPECT_TRUE(PlayFileInPanel(entry));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !messages_.empty(); }, kStepPatienceMs))
            << entry.path << " is told";
        EXPECT_TRUE(QTest::qWaitFor([] { return !PanePlaying(0); }, kStepPatienceMs));
        QCoreApplication::processEvents();  // anything more the worker posted arrives
        EXPECT_TRUE(Panel()->Button(kIdPlay)->isVisible()) << entry.path;
        EXPECT_FALSE(Panel()->Button(kIdPause)->isVisible()) << entry.path;
        return messages_;
    }
};

TEST_F(UnopenedPlay, AFileThatDoesNotOpenIsToldWithItsReasonAndAVanishedOneAsItsDisksLoss) {
    dlg_->OnTabPlayback();
    ASSERT_NE(Panel(), nullptr);
    playtest::RecordingShape shape;
    shape.width = 176;
    shape.height = 144;
    shape.seconds = 2;
    shape.gps = false;
    const RecordingEntry good = playtest::MakeRecording("unopened_source.qbv", shape);
    const std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(good.path);

    RecordingEntry junk = good;
    junk.path = fixtures::TestFilePath("unopened_junk.qbv");
    playtest::RemoveAtExit(junk.path);
    ASSERT_TRUE(fixtures::WriteCutCopy(junk.path, std::vector<std::uint8_t>(4096, 0x5A), 4096));
    RecordingEntry headless = good;
    headless.path = fixtures::TestFilePath("unopened_headless.qbv");
    playtest::RemoveAtExit(headless.path);
    ASSERT_TRUE(fixtures::WriteCutCopy(headless.path, bytes, 200 + 30));  // inside its header

    const QString why = GetLangText("MessageBackupWhySource");
    for (const RecordingEntry* entry : {&junk, &headless}) {
        const std::vector<QString> told = PlayAndListen(*entry);
        ASSERT_EQ(told.size(), 1u) << entry->path;
        const QString prefix = QFile::decodeName(entry->path.c_str()) + ": " + why;
        EXPECT_TRUE(told[0] == prefix || told[0].startsWith(prefix + ": "))
            << told[0].toStdString();
    }

    RecordingEntry vanished = good;
    vanished.path = fixtures::TestFilePath("unopened_vanished.qbv");
    ASSERT_FALSE(QFileInfo::exists(QFile::decodeName(vanished.path.c_str())));
    const QString disk = QFile::decodeName(DiskOfRecording(vanished).c_str());
    const std::vector<QString> told = PlayAndListen(vanished);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], GetLangText("MessagePlayDiskGone").arg(disk));

    // The recording that opens still plays, untold.
    messages_.clear();
    ASSERT_TRUE(PlayFileInPanel(good));
    ASSERT_TRUE(QTest::qWaitFor([] { return playtest::ShownFrom(Pane0(), 500); }, kStepPatienceMs));
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
