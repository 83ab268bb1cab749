// The user's sound settings: the volume, which the volume popup sets and the audio workers read
// once per frame, and the two small XML files that keep the volume (Sound.dat) and the
// equalizer's switch and gains (Equalizer.dat) beside the program. The equalizer's values live
// with the filter (g_eqEnabled and g_eqBands in media/audio/equalizer.h). The files are outside
// data: every value read is brought into its range.
#pragma once

#include <QString>
#include <atomic>

constexpr int kMaxVolume = 100;

// 0..100, 100 at program start. Written by the UI thread (start-up load, volume popup); read
// by the audio workers.
extern std::atomic<int> g_volume;

// The volume, kept in 0..100 whatever was stored.
int GetVolume();

// Equalizer.dat and Sound.dat beside the program.
QString EqualizerFilePath();
QString SoundFilePath();

// Equalizer slider scale: positions 0 (+20 dB, top) to 400 (-20 dB), 200 is 0 dB.
constexpr int kEqSliderMax = 400;
constexpr int kEqSliderZero = 200;
// dB of a slider position, as a 32-bit float.
float EqDbFromSliderPos(int position);
// The slider position of a dB value: 200 - dB x 10 truncated toward zero, kept in 0..400.
int EqSliderPosFromDb(double db);
// "12.0db", "-3.5db".
QString EqValueText(double db);

// The equalizer's neutral start: switched off, the preamplifier at +12 dB (the level of the
// dry path is then that of the sound unfiltered), every band at 0 dB.
constexpr double kEqDefaultPreampDb = 12.0;
// Puts g_eqEnabled and g_eqBands at that start.
void ResetEqualizerSettings();
// Equalizer.dat into g_eqEnabled and g_eqBands, over the neutral start: a file that cannot be
// read or parsed leaves the start, an element the file lacks keeps its start value. Values
// are finite and kept in -20..+20 dB (a bad one reads as 0.0), any non-zero switch is 1.
void LoadEqualizerSettings(const QString& path = EqualizerFilePath());
// Writes g_eqEnabled and g_eqBands into Equalizer.dat (through a temporary file that replaces
// it); false when the file could not be written.
bool SaveEqualizerFile(const QString& path = EqualizerFilePath());

// Sound.dat into g_volume, kept in 0..100; unchanged when the file cannot be read.
void LoadVolumeSetting(const QString& path = SoundFilePath());
// Writes g_volume into Sound.dat (through a temporary file); false when it could not be
// written.
bool SaveSoundFile(const QString& path = SoundFilePath());
