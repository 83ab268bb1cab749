/*
 * Moves the volume and the equalizer values between the shared atomics and two small XML files.
 * Loading parses a whole file with ReadDocument and brings each attribute into range before
 * storing it. Saving builds a TinyXML tree from the current values and hands it to WriteDocument.
 * The slider conversions use the same dB values on an upside-down scale of 0.1 dB a step.
 */
#include "shell/audio_settings.h"

#include <tinyxml.h>

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "media/audio/equalizer.h"
#include "shell/program_files.h"

std::atomic<int> g_volume{kMaxVolume};

namespace {

// Both files are a few hundred bytes; anything far larger is not one of them.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// Element names of the preamplifier and the ten bands, in g_eqBands order.
const char* const kEqElementNames[kEqSettingCount] = {"Gamp", "AHZ", "BHZ", "CHZ", "DHZ", "EHZ",
                                                      "FHZ",  "GHZ", "HHZ", "IHZ", "JHZ"};

// The parsed document, or false when the file is missing, too large or not XML.
bool ReadDocument(const QString& path, TiXmlDocument* doc) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return false;
    const QByteArray bytes = file.read(kMaxFileBytes);
    // Parse takes no length and stops at the terminating zero that QByteArray keeps after its
    // data.
    doc->Parse(bytes.constData(), nullptr, TIXML_ENCODING_UTF8);
    // Requiring a root element here lets the loaders follow FirstChildElement() without a null
    // check of their own.
    return !doc->Error() && doc->FirstChildElement() != nullptr;
}

// The text is complete in memory before the file is opened, and the old file is replaced only by
// commit(), so a failed write leaves the previous settings in place.
bool WriteDocument(const QString& path, const TiXmlDocument& doc) {
    TiXmlPrinter printer;
    doc.Accept(&printer);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const qint64 size = static_cast<qint64>(std::strlen(printer.CStr()));
    if (file.write(printer.CStr(), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// An attribute's integer, 0 when absent or not a number.
int IntAttribute(const TiXmlElement* element, const char* name) {
    int value = 0;
    return element->QueryIntAttribute(name, &value) == TIXML_SUCCESS ? value : 0;
}

// A stored dB value: finite and inside -20..+20, else 0.0.
double DbAttribute(const TiXmlElement* element) {
    const char* text = element->Attribute("NumericalValue");
    if (!text) return 0.0;
    const char* end = text + std::strlen(text);
    double value = 0.0;
    // from_chars ignores the locale and stops at the first character that does not fit, so "3.5db"
    // gives 3.5. It skips no leading space, so " 3.5" reads as 0.0. It also accepts "inf" and
    // "nan", hence the isfinite test.
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop == text || !std::isfinite(value)) return 0.0;
    return std::clamp(value, -double(kEqBandLimitDb), double(kEqBandLimitDb));
}

int EqSettingIndex(const char* name) {
    for (int i = 0; i < kEqSettingCount; ++i)
        if (std::strcmp(name, kEqElementNames[i]) == 0) return i;
    return -1;
}

}  // namespace

int GetVolume() {
    // Clamped on reading too, because g_volume is a plain global that can be stored to directly.
    return std::clamp(g_volume.load(), 0, kMaxVolume);
}

QString EqualizerFilePath() {
    return GetProgramDir() + "/Equalizer.dat";
}

QString SoundFilePath() {
    return GetProgramDir() + "/Sound.dat";
}

float EqDbFromSliderPos(int position) {
    return static_cast<float>(kEqSliderZero - position) * 0.1f;
}

int EqSliderPosFromDb(double db) {
    // NaN has to be caught before the clamp and the cast to int, since neither gives it a usable
    // result.
    if (!std::isfinite(db)) return kEqSliderZero;
    db = std::clamp(db, -double(kEqBandLimitDb), double(kEqBandLimitDb));
    // The margin keeps a decimal such as 2.3 (22.999... tenths in binary, and a 32-bit float
    // slider value less exact still) on its own step.
    const double tenths = db * 10.0 + (db >= 0 ? 1e-3 : -1e-3);
    // A float 2.3 is about 2.29999995, or 22.9999995 tenths; the margin lifts it over 23, giving
    // position 177 where plain truncation would give 178. Likewise -3.5 gives 235.
    return std::clamp(kEqSliderZero - static_cast<int>(std::trunc(tenths)), 0, kEqSliderMax);
}

QString EqValueText(double db) {
    return QString::asprintf("%.1f%s", db, "db");
}

void ResetEqualizerSettings() {
    g_eqEnabled = 0;
    g_eqBands[0] = kEqDefaultPreampDb;
    for (int i = 1; i < kEqSettingCount; ++i) g_eqBands[i] = 0.0;
}

void LoadEqualizerSettings(const QString& path) {
    // Resetting first is what gives missing files and missing elements their neutral values.
    ResetEqualizerSettings();
    TiXmlDocument doc;
    if (!ReadDocument(path, &doc)) return;
    for (const TiXmlElement* group = doc.FirstChildElement()->FirstChildElement(); group;
         group = group->NextSiblingElement()) {
        // Group names are not looked at; with several groups the last one decides the switch, and
        // a group without TurnOn switches it off.
        g_eqEnabled = IntAttribute(group, "TurnOn") != 0 ? 1 : 0;
        for (const TiXmlElement* band = group->FirstChildElement(); band;
             band = band->NextSiblingElement()) {
            const int index = EqSettingIndex(band->Value());
            // Only NumericalValue counts, the saved SliderPos is not read back. An element that is
            // present but has no usable value sets 0.0, even for the preamplifier, whose start
            // value is 12.
            if (index >= 0) g_eqBands[index] = DbAttribute(band);
        }
    }
}

bool SaveEqualizerFile(const QString& path) {
    TiXmlDocument doc;
    auto* root = new TiXmlElement("EqualizerXML");
    // LinkEndChild takes ownership, so the elements made with new are freed along with doc.
    doc.LinkEndChild(root);
    auto* group = new TiXmlElement("Equalizer");
    group->SetAttribute("TurnOn", g_eqEnabled.load() != 0 ? 1 : 0);
    root->LinkEndChild(group);
    for (int i = 0; i < kEqSettingCount; ++i) {
        const double db = g_eqBands[i].load();
        auto* band = new TiXmlElement(kEqElementNames[i]);
        band->SetAttribute("SliderPos", EqSliderPosFromDb(db));
        // One decimal matches the slider's 0.1 dB step, and asprintf writes a point in any locale,
        // as DbAttribute expects.
        const QByteArray text = QString::asprintf("%.1f", db).toLatin1();
        band->SetAttribute("NumericalValue", text.constData());
        group->LinkEndChild(band);
    }
    return WriteDocument(path, doc);
}

void LoadVolumeSetting(const QString& path) {
    TiXmlDocument doc;
    if (!ReadDocument(path, &doc)) return;
    for (const TiXmlElement* sound = doc.FirstChildElement()->FirstChildElement(); sound;
         sound = sound->NextSiblingElement()) {
        // A stored 150 becomes 100; an element without the attribute gives 0.
        g_volume = std::clamp(IntAttribute(sound, "Sound"), 0, kMaxVolume);
    }
}

bool SaveSoundFile(const QString& path) {
    TiXmlDocument doc;
    auto* root = new TiXmlElement("SoundXML");
    doc.LinkEndChild(root);
    auto* sound = new TiXmlElement("Sound");
    sound->SetAttribute("Sound", GetVolume());
    root->LinkEndChild(sound);
    return WriteDocument(path, doc);
}
