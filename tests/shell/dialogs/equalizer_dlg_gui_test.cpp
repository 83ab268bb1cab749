/*
 * Checks the equalizer dialog against the gains held in memory, the callback that applies them and
 * the file written on closing. The fixture puts known values in the globals g_eqEnabled and
 * g_eqBands, and the tests then move the dialog's own sliders and read back globals, labels and
 * file. Position and gain are tied by gain = (200 - position) / 10 dB, so the top of a slider, 0,
 * is 20 dB and the bottom, 400, is -20 dB. Message boxes are caught by a prompt responder, which
 * must be in place before a dialog can ask anything.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "platform/user_prompts.h"
#include "shell/audio_settings.h"
#include "shell/dialogs/equalizer_dlg.h"
#include "shell/lang_text.h"

namespace {

class EqualizerDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("Equalizer.dat");
        g_eqEnabled = 1;
        // Index 0 is the pre-amplifier and the rest are the bands. The values are uneven on
        // purpose, so that a mixed-up index or a lost half decibel shows.
        const double bands[kEqSettingCount] = {12.0, 0, -7.5, 0, 0, 0, 0, 0, 3.5, 0, 0};
        for (int i = 0; i < kEqSettingCount; ++i) g_eqBands[i] = bands[i];
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            prompts_.push_back(r.text);
            return platform::PromptReply{platform::kAnswerOk, {}};
        });
    }
    // The responder holds a pointer to this fixture, so it must be gone before the fixture is.
    void TearDown() override { platform::SetPromptResponder(nullptr); }
    // The dialog's controls are found by their number, written in decimal as the object name.
    static QString Label(QWidget& dlg, int id) {
        return dlg.findChild<QLabel*>(QString::number(id))->text();
    }
    QTemporaryDir dir_;
    QString path_;
    std::vector<QString> prompts_;
};

// Opening the dialog during play must not switch the equalizer off or reset the gains.
TEST_F(EqualizerDlgTest, TheDialogShowsTheValuesInMemoryAndKeepsThem) {
    // The file holds no valid settings, so any attempt to load it on opening would show as changed
    // gains.
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("unreadable");
    file.close();
    int applied = 0;
    {
        CEqualizerDlg dlg(
            nullptr, [&] { ++applied; }, path_);
        EXPECT_EQ(g_eqEnabled, 1);
        EXPECT_EQ(g_eqBands[2].load(), -7.5);
        EXPECT_TRUE(dlg.findChild<QCheckBox*>("1164")->isChecked());
        // 12.0 dB stands at 200 - 120 = 80, and below, -7.5 dB at 200 + 75 = 275 and 3.5 dB at 200
        // - 35 = 165.
        EXPECT_EQ(dlg.Slider(0)->value(), 80);
        EXPECT_EQ(Label(dlg, 1166), "12.0db");
        EXPECT_EQ(dlg.Slider(2)->value(), 275);
        EXPECT_EQ(Label(dlg, 1188), "-7.5db");
        EXPECT_EQ(dlg.Slider(8)->value(), 165);
        EXPECT_EQ(Label(dlg, 1194), "3.5db");
        EXPECT_EQ(dlg.windowTitle(), GetLangText("T_Adjustment"));
        EXPECT_EQ(Label(dlg, 1198), GetLangText("T_PreAmplifier"));
        EXPECT_TRUE(dlg.Slider(5)->isEnabled());
    }
    // Checked after the dialog is destroyed, so neither filling the sliders nor ending the dialog
    // may count as a change by the user.
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(g_eqBands[8].load(), 3.5);
}

TEST_F(EqualizerDlgTest, SlidersSetTheValuesAndTheRunningFiltersAndTheCloseWritesTheFile) {
    int applied = 0;
    CEqualizerDlg dlg(
        nullptr, [&] { ++applied; }, path_);
    dlg.show();
    dlg.Slider(9)->setValue(0);  // 8 kHz at the top
    EXPECT_EQ(applied, 1);
    EXPECT_DOUBLE_EQ(g_eqBands[9].load(), 20.0);
    EXPECT_EQ(Label(dlg, 1195), "20.0db");
    dlg.Slider(10)->setValue(400);
    EXPECT_DOUBLE_EQ(g_eqBands[10].load(), -20.0);
    EXPECT_EQ(Label(dlg, 1196), "-20.0db");
    // Position 200 is the middle and must give exactly zero, with no rounding left over.
    dlg.Slider(1)->setValue(200);
    EXPECT_EQ(g_eqBands[1].load(), 0.0);

    dlg.findChild<QCheckBox*>("1164")->click();
    EXPECT_EQ(g_eqEnabled, 0);
    EXPECT_FALSE(dlg.Slider(0)->isEnabled());
    EXPECT_FALSE(dlg.Slider(10)->isEnabled());

    // Escape has to take the same way out as the close box: the file must be complete by the time
    // the key event returns.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<Equalizer TurnOn=\"0\">"));
    // This slider was not touched, so its entry comes from the gain in memory: 12.0 dB at position
    // 80.
    EXPECT_TRUE(text.contains("<Gamp SliderPos=\"80\" NumericalValue=\"12.0\" />"));
    EXPECT_TRUE(text.contains("<IHZ SliderPos=\"0\" NumericalValue=\"20.0\" />"));
    EXPECT_TRUE(text.contains("<JHZ SliderPos=\"400\" NumericalValue=\"-20.0\" />"));
    EXPECT_TRUE(prompts_.empty());
}

TEST_F(EqualizerDlgTest, AFileThatCannotBeWrittenIsTold) {
    // The folder "gone" is not made, so the file cannot be opened for writing.
    const QString path = dir_.filePath("gone/Equalizer.dat");
    CEqualizerDlg dlg(nullptr, {}, path);
    dlg.show();
    dlg.close();
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_TRUE(prompts_[0].endsWith("\n" + path));
}

}  // namespace
