/*
 * Checks how the equalizer and volume settings are read from and written to their XML files, and
 * how slider positions, decibels and label texts convert. The settings live in the globals
 * g_eqEnabled, g_eqBands and g_volume: loading fills them and saving writes them out. The fixture
 * gives each test its own folder and known values in the globals, and the tests set other values
 * before a load, so that a result can only come from the load itself.
 */
#include "shell/audio_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>

#include "media/audio/equalizer.h"

namespace {

class AudioSettingsTest : public ::testing::Test {
  protected:
    // Only the paths are prepared here; neither file exists until a test writes it.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        eqPath_ = dir_.filePath("Equalizer.dat");
        soundPath_ = dir_.filePath("Sound.dat");
        SetBands(1, {12.0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        g_volume = 40;
    }
    // Index 0 is the preamplifier and the bands follow it. The list must hold at least
    // kEqSettingCount values, as it is indexed without a check.
    static void SetBands(int enabled, const std::vector<double>& bands) {
        g_eqEnabled = enabled;
        for (int i = 0; i < kEqSettingCount; ++i) g_eqBands[i] = bands[std::size_t(i)];
    }
    void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, so the caller's comparison fails instead of the
    // helper.
    QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // An Equalizer.dat with the switch and the BHZ (62.5 Hz) element given as raw text.
    QByteArray EqFile(const char* turnOn, const char* bhz) {
        // turnOn lands inside the opening tag and may be empty; bhz is a whole element. The
        // preamplifier is always present here, so the cases without one spell out their own XML.
        return QByteArray("<EqualizerXML><Equalizer ") + turnOn + "><Gamp SliderPos=\"80\" " +
               "NumericalValue=\"12.0\" />" + bhz + "</Equalizer></EqualizerXML>";
    }
    QTemporaryDir dir_;
    QString eqPath_, soundPath_;
};

// Every load starts from the neutral settings (off, preamplifier +12 dB, bands 0 dB), so that
// a fresh install or a file without an element never leaves a gain of a former state.
TEST_F(AudioSettingsTest, EqualizerFilesAreReadIntoRangeOverTheNeutralStart) {
    struct Case {
        const char* name;
        QByteArray bytes;  // empty: no file
        int enabled;
        double preamp;  // g_eqBands[0] afterwards
        double bhz;     // g_eqBands[2] afterwards
    };
    // Values beyond the range are held at 20 or -20, as with 1e9 and -31. A value that is nan,
    // absent or not a number gives 0 for the band. Any switch but zero counts as on, and a missing
    // switch means off while the bands are still read.
    const Case cases[] = {
        {"missing", {}, 0, 12.0, 0.0},
        {"not XML", "this is <not xml", 0, 12.0, 0.0},
        {"switch 2", EqFile("TurnOn=\"2\"", "<BHZ NumericalValue=\"-7.5\"/>"), 1, 12.0, -7.5},
        {"switch absent", EqFile("", "<BHZ NumericalValue=\"-7.5\"/>"), 0, 12.0, -7.5},
        {"nan", EqFile("TurnOn=\"1\"", "<BHZ NumericalValue=\"nan\"/>"), 1, 12.0, 0.0},
        {"huge", EqFile("TurnOn=\"1\"", "<BHZ NumericalValue=\"1e9\"/>"), 1, 12.0, 20.0},
        {"very low", EqFile("TurnOn=\"0\"", "<BHZ NumericalValue=\"-31\"/>"), 0, 12.0, -20.0},
        {"value absent", EqFile("TurnOn=\"1\"", "<BHZ SliderPos=\"3\"/>"), 1, 12.0, 0.0},
        {"not a number", EqFile("TurnOn=\"1\"", "<BHZ NumericalValue=\"loud\"/>"), 1, 12.0, 0.0},
        {"no preamplifier",
         "<EqualizerXML><Equalizer TurnOn=\"1\"><BHZ NumericalValue=\"-7.5\"/></Equalizer>"
         "</EqualizerXML>",
         1, 12.0, -7.5},
        {"preamplifier -3",
         "<EqualizerXML><Equalizer TurnOn=\"1\"><Gamp NumericalValue=\"-3.0\"/></Equalizer>"
         "</EqualizerXML>",
         1, -3.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Different from the neutral start in every value, so anything the load failed to reset
        // would show.
        SetBands(1, {-6.0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        // Removes the file of the case before, so that empty bytes really mean no file.
        QFile::remove(eqPath_);
        if (!c.bytes.isEmpty()) Write(eqPath_, c.bytes);
        LoadEqualizerSettings(eqPath_);
        EXPECT_EQ(g_eqEnabled, c.enabled);
        EXPECT_EQ(g_eqBands[0].load(), c.preamp);
        EXPECT_EQ(g_eqBands[2].load(), c.bhz);
        for (int i : {1, 3, 10}) EXPECT_EQ(g_eqBands[i].load(), 0.0) << i;  // not in the file
    }
}

TEST_F(AudioSettingsTest, TheWrittenEqualizerFileHasItsLayoutAndLoadsBackTheSame) {
    // Covers both ends of the range, equal fractions of either sign, and a single step of 0.1.
    SetBands(1, {12.0, 0, -7.5, 20, -20, 2.3, -2.3, 0.1, 0, 0, 1});
    ASSERT_TRUE(SaveEqualizerFile(eqPath_));
    const QByteArray text = Read(eqPath_);
    EXPECT_FALSE(text.contains("<?xml"));
    EXPECT_TRUE(text.startsWith("<EqualizerXML>"));
    EXPECT_TRUE(text.contains("<Equalizer TurnOn=\"1\">"));
    EXPECT_TRUE(text.contains("<Gamp SliderPos=\"80\" NumericalValue=\"12.0\" />"));
    // Positions run downwards from 20 dB at 0 in steps of 0.1 dB, with 0 dB at 200: -7.5 dB is 75
    // steps below the middle, 200 + 75 = 275.
    EXPECT_TRUE(text.contains("<BHZ SliderPos=\"275\" NumericalValue=\"-7.5\" />"));
    EXPECT_TRUE(text.contains("<CHZ SliderPos=\"0\" NumericalValue=\"20.0\" />"));
    EXPECT_TRUE(text.contains("<DHZ SliderPos=\"400\" NumericalValue=\"-20.0\" />"));
    EXPECT_TRUE(text.contains("<EHZ SliderPos=\"177\" NumericalValue=\"2.3\" />"));
    EXPECT_TRUE(text.contains("<FHZ SliderPos=\"223\" NumericalValue=\"-2.3\" />"));
    const char* const order[] = {"Gamp", "AHZ", "BHZ", "CHZ", "DHZ", "EHZ",
                                 "FHZ",  "GHZ", "HHZ", "IHZ", "JHZ"};
    qsizetype last = -1;
    for (const char* name : order) {
        // The bracket and the space make only an opening tag match. A missing element gives -1,
        // which is never above last, so absence fails as well as wrong order.
        const qsizetype at = text.indexOf(QByteArray("<") + name + " ");
        EXPECT_GT(at, last) << name;
        last = at;
    }

    // Overwrites the globals, so the values compared below must have come from the file.
    SetBands(0, {0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    LoadEqualizerSettings(eqPath_);
    EXPECT_EQ(g_eqEnabled, 1);
    const double expected[] = {12.0, 0, -7.5, 20, -20, 2.3, -2.3, 0.1, 0, 0, 1};
    for (int i = 0; i < kEqSettingCount; ++i) EXPECT_DOUBLE_EQ(g_eqBands[i].load(), expected[i]);
}

TEST_F(AudioSettingsTest, SliderScaleAndValueTexts) {
    EXPECT_EQ(EqSliderPosFromDb(12.0), 80);
    EXPECT_EQ(EqSliderPosFromDb(-7.5), 275);
    EXPECT_EQ(EqSliderPosFromDb(0.0), 200);
    EXPECT_EQ(EqSliderPosFromDb(30.0), 0);
    EXPECT_EQ(EqSliderPosFromDb(-1e9), 400);
    // Not a number has no place on the scale and goes to the middle, 0 dB.
    EXPECT_EQ(EqSliderPosFromDb(std::nan("")), 200);
    // 0.35 dB is 3.5 steps above the middle; cutting to 3 gives 200 - 3 = 197.
    EXPECT_EQ(EqSliderPosFromDb(0.35), 197);  // truncated toward zero
    // Since the conversion truncates, a product falling just short of a whole step would move the
    // slider by one. Trying each position shows that a slider value survives the trip to decibels
    // and back.
    for (int position = 0; position <= kEqSliderMax; ++position)
        ASSERT_EQ(EqSliderPosFromDb(EqDbFromSliderPos(position)), position);
    EXPECT_EQ(EqValueText(12.0), "12.0db");
    EXPECT_EQ(EqValueText(EqDbFromSliderPos(0)), "20.0db");
    EXPECT_EQ(EqValueText(EqDbFromSliderPos(400)), "-20.0db");
    EXPECT_EQ(EqValueText(-3.5), "-3.5db");
}

TEST_F(AudioSettingsTest, VolumeIsReadIntoRangeAndWritten) {
    struct Case {
        QByteArray bytes;
        int volume;
    };
    // Unlike the equalizer, a missing or unreadable file keeps the volume already set, here 40. A
    // Sound element without its attribute gives 0, values are held within 0 to 100, and the last
    // of several elements wins.
    const Case cases[] = {
        {{}, 40},
        {"garbage", 40},
        {"<SoundXML><Sound Sound=\"70\" /></SoundXML>", 70},
        {"<SoundXML><Sound Sound=\"250\" /></SoundXML>", 100},
        {"<SoundXML><Sound Sound=\"-5\" /></SoundXML>", 0},
        {"<SoundXML><Sound /></SoundXML>", 0},
        {"<SoundXML><Sound Sound=\"10\" /><Sound Sound=\"20\" /></SoundXML>", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.constData());
        g_volume = 40;
        QFile::remove(soundPath_);
        if (!c.bytes.isEmpty()) Write(soundPath_, c.bytes);
        LoadVolumeSetting(soundPath_);
        EXPECT_EQ(g_volume, c.volume);
    }
    g_volume = 70;
    ASSERT_TRUE(SaveSoundFile(soundPath_));
    // Compares the whole file, so the four-space indent, the absent XML declaration and the final
    // newline are all part of the layout.
    EXPECT_EQ(Read(soundPath_), "<SoundXML>\n    <Sound Sound=\"70\" />\n</SoundXML>\n");
}

TEST_F(AudioSettingsTest, AFailedWriteIsReportedAndLeavesWhatWasThere) {
    // The folder does not exist, and saving is expected to report that rather than create it.
    EXPECT_FALSE(SaveEqualizerFile(dir_.filePath("gone/Equalizer.dat")));
    EXPECT_FALSE(SaveSoundFile(dir_.filePath("gone/Sound.dat")));
    // A folder in the file's place: nothing replaces it.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Equalizer.dat"));
    EXPECT_FALSE(SaveEqualizerFile(eqPath_));
    EXPECT_TRUE(QFileInfo(eqPath_).isDir());
}

}  // namespace
