// The cut-mark strip alone (marks, scale, menu, commands) and in the player panel with real
// panes playing, through to the back-up of the marked range by the search page's job.
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "platform/window_messages.h"
#include "playback/grid/video_grid.h"
#include "playback/panel/cut_slider_ctrl.h"
#include "playback/panel/time_play_link.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "shell/time_helpers.h"
#include "tests/converter/avi_reader.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/playback/panel/player_panel_fixture.h"

namespace {

constexpr std::uint64_t kBase = 1700000000ull * 1000;

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct StripHost {
    QWidget parent;
    CCutSliderCtrl* strip = new CCutSliderCtrl(&parent);
    CutPoint next;
    bool playing = true;
    std::map<UINT, int> sent;

    StripHost() {
        parent.resize(420, 40);
        strip->setGeometry(10, 10, 400, 20);
        CutSliderItem track;
        track.id = CCutSliderCtrl::kIdTrack;
        track.visible = true;
        strip->AddItem(track);
        for (int id : {CCutSliderCtrl::kIdBegin, CCutSliderCtrl::kIdEnd}) {
            CutSliderItem mark;
            mark.id = id;
            strip->AddItem(mark);
        }
        strip->EnableTimeLabels(true);
        strip->EnableToolTip(true);
        strip->SetPointSource([this](CutPoint* point) {
            if (!playing) return false;
            *point = next;
            return true;
        });
        platform::SetMessageHandler(&parent, [this](UINT message, WPARAM, LPARAM) {
            ++sent[message];
            return LRESULT{0};
        });
        parent.show();
    }
    ~StripHost() { platform::RemoveMessageHandler(&parent); }

    void Add(std::uint64_t ms, const std::string& path = "/r/a.qbv") {
        next.ms = ms;
        next.entry.path = path;
        strip->OnAddCutPoint();
    }
    int X(int id) const { return strip->Item(id)->x; }
};

TEST(CutSlider, MarksKeepTheirTimesWhenTheScaleMovesAndSitAtItsEnds) {
    StripHost host;
    host.strip->UpdateTimeLabels(kBase, 600000);  // a 10-minute recording
    host.playing = false;
    host.Add(kBase + 1000);
    EXPECT_EQ(host.strip->GetItemTime(1), 0u) << "nothing plays: no mark";
    host.playing = true;
    host.Add(kBase + 150000);
    host.Add(kBase + 450000);
    EXPECT_EQ(host.strip->GetItemTime(1), kBase + 150000);
    EXPECT_EQ(host.strip->GetItemTime(2), kBase + 450000);
    EXPECT_EQ(host.X(CCutSliderCtrl::kIdBegin), 100 - 6);
    EXPECT_EQ(host.X(CCutSliderCtrl::kIdEnd), 300 - 6);
    host.Add(kBase + 500000);
    EXPECT_EQ(host.strip->GetItemTime(2), kBase + 450000) << "a third point changes nothing";

    // The window slides, another pane's file sets another scale: the times stay, the marks
    // move, and marks outside the scale sit at its ends.
    for (std::uint64_t base : {kBase + 200000, kBase - 3600000, kBase + 460000}) {
        host.strip->UpdateTimeLabels(base, 3600000);
        EXPECT_EQ(host.strip->GetItemTime(1), kBase + 150000);
        EXPECT_EQ(host.strip->GetItemTime(2), kBase + 450000);
    }
    EXPECT_EQ(host.X(CCutSliderCtrl::kIdBegin), 0) << "before the scale: its left end";
    host.strip->UpdateTimeLabels(kBase + 460000 - 3600000 * 2, 3600000);
    EXPECT_EQ(host.X(CCutSliderCtrl::kIdEnd), 400 - 12) << "past the scale: its right end";
    EXPECT_EQ(host.strip->ToolTipText(),
              QStringLiteral("%1 - %2").arg(
                  [] {
                      SYSTEMTIME t{};
                      SecondsToSystemTime(1700000150, &t);
                      return QString::asprintf("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
                  }(),
                  [] {
                      SYSTEMTIME t{};
                      SecondsToSystemTime(1700000450, &t);
                      return QString::asprintf("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
                  }()));
}

TEST(CutSlider, MenuAndCommandsFollowTheMarks) {
    StripHost host;
    host.strip->UpdateTimeLabels(kBase, 600000);
    auto menuState = [&host] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                host.strip->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(host.strip, &event);
        std::vector<bool> enabled;
        for (QAction* action : host.strip->LastMenu()->actions())
            enabled.push_back(action->isEnabled());
        host.strip->LastMenu()->close();
        return enabled;
    };
    EXPECT_EQ(menuState(), (std::vector<bool>{true, false, false, true}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.strip->LastMenu(), nullptr) << "a closed menu is gone, not left dangling";
    host.Add(kBase + 1000);
    host.strip->OnBackupCut();
    host.strip->OnBackupCutAvi();
    EXPECT_TRUE(host.sent.empty()) << "one mark: no back-up";
    host.Add(kBase + 9000);
    EXPECT_EQ(menuState(), (std::vector<bool>{false, true, true, true}));
    host.strip->OnBackupCut();
    host.strip->OnBackupCutAvi();
    EXPECT_EQ(host.sent[WM_CUT_TO_QBV], 1);
    EXPECT_EQ(host.sent[WM_CUT_TO_AVI], 1);

    // A point on another recording starts new marks there.
    host.strip->OnClearCutPoints();
    EXPECT_EQ(host.strip->GetItemTime(1), 0u);
    host.Add(kBase + 2000, "/r/a.qbv");
    host.Add(kBase + 3000, "/r/b.qbv");
    EXPECT_EQ(host.strip->GetItemTime(1), kBase + 3000);
    EXPECT_EQ(host.strip->GetItemTime(2), 0u);
    EXPECT_EQ(host.strip->BeginPoint().entry.path, "/r/b.qbv");
}

// A recording of 40 s starting at `start`, written for the panes.
RecordingEntry PaneRecording(const std::string& name, std::uint32_t start) {
    playtest::RecordingShape shape;
    shape.seconds = 40;
    shape.width = 176;
    shape.height = 144;
    shape.keyInterval = 50;
    shape.gps = false;
    fixtures::RecordingSpec spec = playtest::SpecOf(shape);
    spec.startTime = start;
    const std::string path = fixtures::TestFilePath(name);
    playtest::RemoveAtExit(path);
    EXPECT_TRUE(fixtures::WriteRecording(path, spec));
    RecordingEntry entry;
    entry.path = path;
    entry.result.start = start;
    entry.result.end = start + 40;
    entry.result.size = static_cast<DWORD>(std::filesystem::file_size(path));
    entry.result.channel = 1;
    entry.channel = 0;
    entry.busNumber = L"B9";
    return entry;
}

class CutPanelTest : public PlayerPanelTest {};

TEST_F(CutPanelTest, MarksTakeTheSelectedPanesTimeAndTheCutWritesTheirRecording) {
    dlg_->OnTabPlayback();
    ASSERT_NE(Panel(), nullptr);
    QTest::mouseClick(Panel()->Button(kIdCut), Qt::LeftButton);
    CCutSliderCtrl* strip = Panel()->CutSlider();
    ASSERT_TRUE(strip->isVisible());
    g_videoGrid.SetLayout(9);
    // Panes 0 to 3 and 6 play recordings that start 100 s apart.
    const int panes[] = {6, 0, 1, 2, 3};  // pane 3, started last, is the one heard
    std::map<int, RecordingEntry> entries;
    for (int pane : panes) {
        entries[pane] = PaneRecording("cut_pane" + std::to_string(pane) + ".qbv",
                                      1700000000 + 100 * std::uint32_t(pane));
        ASSERT_TRUE(playtest::Play(pane, entries[pane]));
    }
    auto playing = [](int pane) { return playtest::ShownFrom(*g_playChannels[pane], 500); };
    for (int pane : panes)
        ASSERT_TRUE(QTest::qWaitFor([&, pane] { return playing(pane); }, kStepPatienceMs));

    auto markOn = [&](int pane) {
        g_videoGrid.SelectPane(pane);
        PlayChannel& channel = *g_playChannels[pane];
        const std::uint64_t start = (1700000000ull + 100 * pane) * 1000;
        const std::uint64_t before = start + channel.position;
        strip->OnAddCutPoint();
        const std::uint64_t after = start + channel.position;
        return std::make_pair(before, after);
    };
    // Four panes playing: the mark takes the selected pane's time, not the last decoded.
    auto [before2, after2] = markOn(2);
    EXPECT_GE(strip->GetItemTime(1), before2);
    EXPECT_LE(strip->GetItemTime(1), after2);
    // Pane 6 holds another recording: its point starts new marks there (started again, so
    // that the marks lie inside it on a loaded machine).
    ASSERT_TRUE(playtest::Play(6, entries[6]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return playing(6); }, kStepPatienceMs));
    auto [before6, after6] = markOn(6);
    EXPECT_GE(strip->GetItemTime(1), before6);
    EXPECT_LE(strip->GetItemTime(1), after6);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return g_playChannels[6]->position >= 3500; }, kStepPatienceMs));
    markOn(6);
    const std::uint64_t b = strip->GetItemTime(1), e = strip->GetItemTime(2);
    if (const char* shot = std::getenv("KV_CUT_SCREENSHOT")) dlg_->grab().save(shot);
    ASSERT_GT(e, b);
    Panel()->StopWindows(CPlayBackDlg::kAllWindows);

    // Back up as a recording file, then as AVI, into a folder the prompt answers; the marks
    // belong to pane 6's recording whichever pane is selected now.
    g_videoGrid.SelectPane(0);
    fixtures::TempFolder out;
    platform::SetPromptResponder([this, &out](const platform::PromptRequest& request) {
        platform::PromptReply reply;
        if (request.kind == platform::PromptKind::Folder)
            reply.path = QString::fromStdString(out.path());
        messages_.push_back(request.text);
        reply.answer = platform::kAnswerOk;
        return reply;
    });
    platform::SendMessage(Panel(), WM_CUT_TO_QBV, 0, 0);
    platform::SendMessage(Panel(), WM_CUT_TO_AVI, 0, 0);
    SYSTEMTIME t{};
    SecondsToSystemTime(static_cast<std::int32_t>(b / 1000), &t);
    const std::string stamp = QString::asprintf("%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth,
                                                t.wDay, t.wHour, t.wMinute, t.wSecond)
                                  .toStdString();
    const std::string qbv = out.File("B9_CH01" + stamp + ".qbv");
    const std::string avi = out.File(stamp + ".avi");
    EXPECT_EQ(FolderNames(out.path()),
              (std::vector<std::string>{stamp + ".avi", "B9_CH01" + stamp + ".qbv"}));
    MediaFileHandle* h = ZR_FileOpen(Utf8ToWide(qbv.c_str()).c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    // From the key frame at or before the begin mark to the last picture at or before the end.
    const std::uint64_t start6 = (1700000000ull + 600) * 1000;
    const std::uint64_t keyMs = (b - start6) / 2000 * 2000;
    const std::uint64_t lastMs = (e - start6) / 40 * 40;
    EXPECT_EQ(ZR_FileGetVideoFrameCount(h), (lastMs - keyMs) / 40 + 1);
    EXPECT_EQ(ZR_FileGetStartTime(h), (start6 + keyMs) / 1000);
    ZR_FileClose(h);
    testavi::Avi read = testavi::ReadAvi(avi);
    const testavi::Stream* video = read.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->packets.size(), (lastMs - keyMs) / 40 + 1);
    EXPECT_NE(std::find(messages_.begin(), messages_.end(), GetLangText("MessageFileComplete")),
              messages_.end());
}

// Play by time: a mark takes the group's clock to the ms, the strip spans the slider's
// one-hour window and follows it as it slides, and a new start clears the marks.
namespace timeplay {
std::int64_t clockMs = 0;
std::uint32_t from = 0, to = 0;
}  // namespace timeplay

TEST_F(CutPanelTest, PlayByTimeMarksTheGroupClockOnItsWindow) {
    TimePlayLink link;
    link.running = [] { return true; };
    link.clockMs = [] { return timeplay::clockMs; };
    link.clockSeconds = [] { return static_cast<std::uint32_t>(timeplay::clockMs / 1000); };
    link.window = [](std::uint32_t* f, std::uint32_t* t) {
        *f = timeplay::from;
        *t = timeplay::to;
    };
    link.seek = [](std::uint32_t) {};
    timeplay::from = 1700000000;
    timeplay::to = timeplay::from + 3600;
    SetTimePlayLink(&link);
    struct Unlink {
        ~Unlink() { SetTimePlayLink(nullptr); }
    } unlink;

    dlg_->OnTabPlayback();
    QTest::mouseClick(Panel()->Button(kIdCut), Qt::LeftButton);
    CCutSliderCtrl* strip = Panel()->CutSlider();
    const int width = strip->width();
    ASSERT_GT(width, 100);
    timeplay::clockMs = kBase + 5000;
    strip->OnAddCutPoint();
    timeplay::clockMs = kBase + 6000;
    strip->OnAddCutPoint();
    ASSERT_EQ(strip->GetItemTime(2), kBase + 6000);

    // A new start: the marks of the former play go.
    platform::SendMessage(Panel(), WM_PLAY_STARTED, 0, 0);
    EXPECT_EQ(strip->GetItemTime(1), 0u);
    EXPECT_EQ(strip->GetItemTime(2), 0u);

    timeplay::clockMs = kBase + 900000 + 250;  // a quarter into the window
    strip->OnAddCutPoint();
    timeplay::clockMs = kBase + 2700000 + 750;
    strip->OnAddCutPoint();
    EXPECT_EQ(strip->GetItemTime(1), kBase + 900250) << "the clock to the ms";
    EXPECT_EQ(strip->GetItemTime(2), kBase + 2700750);
    const int quarter = int(900250ull * std::uint64_t(width) / 3600000) - 6;
    EXPECT_EQ(strip->Item(CCutSliderCtrl::kIdBegin)->x, quarter);

    // The window slides to the next hour: the times stay, the marks sit at its left end.
    timeplay::from += 3600;
    timeplay::to += 3600;
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->Item(CCutSliderCtrl::kIdEnd)->x == 0; },
                                kStepPatienceMs));
    EXPECT_EQ(strip->Item(CCutSliderCtrl::kIdBegin)->x, 0);
    EXPECT_EQ(strip->GetItemTime(1), kBase + 900250);
    EXPECT_EQ(strip->GetItemTime(2), kBase + 2700750);
}

}  // namespace
