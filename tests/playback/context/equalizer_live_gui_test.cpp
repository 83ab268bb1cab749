// The equalizer dialog's live update against panes whose audio workers restart all the time:
// each restart frees and remakes the pane's filter, as the audio worker does at every start,
// and filters sound with it, all inside the pane's eqLock. Run under the sanitizers this shows
// any touch of a freed filter.
#include <gtest/gtest.h>

#include <QSlider>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

#include "media/audio/equalizer.h"
#include "playback/context/play_channel.h"
#include "shell/audio_settings.h"
#include "shell/dialogs/equalizer_dlg.h"

namespace {

constexpr int kRestartingPanes = 4;

// What a pane's audio worker does with the filter from its start to its end.
void RestartLoop(PlayChannel& pane, const std::atomic<bool>& stop, std::atomic<int>& rounds) {
    std::vector<std::int16_t> in(800, 1000), out(800);
    while (!stop) {
        pane.ReplaceEq(8000);
        for (int frame = 0; frame < 3; ++frame) {
            std::lock_guard<std::mutex> hold(pane.eqLock);
            if (pane.eq) EqProcess16(pane.eq, out.data(), in.data(), 800, 1);
        }
        if (rounds++ % 2 == 0) pane.FreeEq();  // the panel frees it at a new play
        std::this_thread::yield();             // a worker start takes a while; let the UI thread in
    }
    pane.ReplaceEq(8000);  // the pane runs on
}

TEST(EqualizerLive, SliderMovesWhilePanesRestartReachEveryRunningFilter) {
    ASSERT_TRUE(CreatePlayChannels());
    QTemporaryDir dir;
    g_eqEnabled = 1;
    for (auto& band : g_eqBands) band = 0.0;
    g_eqBands[0] = 12.0;
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::vector<std::thread> panes;
    for (int p = 0; p < kRestartingPanes; ++p)
        panes.emplace_back(RestartLoop, std::ref(*g_playChannels[p]), std::cref(stop),
                           std::ref(rounds));

    CEqualizerDlg dlg(nullptr, &ApplyEqGainsToAllPanes, dir.filePath("Equalizer.dat"));
    for (int move = 0; move < 2000; ++move)
        dlg.Slider(move % kEqSettingCount)->setValue(move % 401);
    stop = true;
    for (std::thread& t : panes) t.join();
    EXPECT_GT(rounds.load(), kRestartingPanes);

    // The last moves, once the panes run steadily, are in every running filter.
    dlg.Slider(0)->setValue(50);
    dlg.Slider(4)->setValue(390);
    for (int p = 0; p < kRestartingPanes; ++p) {
        PlayChannel& pane = *g_playChannels[p];
        std::lock_guard<std::mutex> hold(pane.eqLock);
        ASSERT_NE(pane.eq, nullptr);
        EXPECT_FLOAT_EQ(pane.eq->preamp.load(), EqPreampFromDb(g_eqBands[0]));
        for (int k = 0; k < kEqBandCount; ++k)
            EXPECT_FLOAT_EQ(pane.eq->gain[k].load(), EqBandGainFromDb(g_eqBands[k + 1])) << k;
    }
    EXPECT_DOUBLE_EQ(g_eqBands[4].load(), double(EqDbFromSliderPos(390)));
    for (int p = 0; p < kRestartingPanes; ++p) g_playChannels[p]->FreeEq();
}

TEST(EqualizerLive, OpeningAndClosingTheDialogDuringPlayChangesNoGain) {
    ASSERT_TRUE(CreatePlayChannels());
    QTemporaryDir dir;
    g_eqEnabled = 1;
    for (int i = 0; i < kEqSettingCount; ++i) g_eqBands[i] = i == 0 ? 6.0 : -3.0 + i;
    PlayChannel& pane = *g_playChannels[2];
    pane.ReplaceEq(16000);
    const float preamp = pane.eq->preamp, gain7 = pane.eq->gain[7];
    {
        CEqualizerDlg dlg(nullptr, &ApplyEqGainsToAllPanes, dir.filePath("Equalizer.dat"));
        dlg.show();
        dlg.close();
    }
    EXPECT_EQ(g_eqEnabled, 1);
    EXPECT_FLOAT_EQ(pane.eq->preamp, preamp);
    EXPECT_FLOAT_EQ(pane.eq->gain[7], gain7);
    EXPECT_EQ(g_eqBands[8].load(), 5.0);
    pane.FreeEq();
}

}  // namespace
