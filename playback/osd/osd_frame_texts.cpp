/*
 * Turns the private-data items of one frame into on-screen texts in two phases. ApplyFrameItems
 * first parses every item into local values, where a later readable item of a kind replaces an
 * earlier one. It then writes the pane's slots in one go under textLock, so the lock is not held
 * while items are parsed. GPS filtering and the publishing of its texts happen between the two
 * phases, before the lock is taken. What must outlive the frame (jump filter, G-sensor record,
 * labels) stays in the caller's OsdRunState.
 */
#include "playback/osd/osd_frame_texts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "media/core/str_convert.h"
#include "playback/context/play_channel.h"
#include "shell/lang_text.h"
#include "shell/settings.h"

namespace {

constexpr int kPersonEntrySize = 17;  // person number, then a 16-byte text
constexpr int kPersonTextSize = 16;
// Eight entries fill the four lines, two to a line; kPersonLines has to follow if this changes.
constexpr int kPersonEntriesShown = 8;
constexpr int kPersonLines = 4;

// Code page 936 bytes (up to the first NUL within `length`) as text.
QString FromCp936(const char* bytes, std::size_t length) {
    // The search for the NUL is bounded because a field that fills its whole width has none, such
    // as a name of exactly 16 bytes.
    const std::string text(bytes, strnlen(bytes, length));
    if (text.empty()) return QString();
    CStrConvert convert;
    convert.SetNarrow(text.c_str());
    // A conversion without a result gives an empty text, so no null pointer reaches
    // fromWCharArray.
    return convert.GetWide() ? QString::fromWCharArray(convert.GetWide()) : QString();
}

QString FromCp936(const std::string& text) {
    return FromCp936(text.data(), text.size());
}

// Leaves `visible` alone: ApplyFrameItems has set it for all slots beforehand. Since the slots
// belong to the pane, the caller must hold its textLock.
void SetSlot(OsdTextSlots& osd, int n, int x, int y, const QString& text) {
    osd[n].x = x;
    osd[n].y = y;
    osd[n].text = text;
}

// The item's bytes as a NUL-terminated text, never longer than the item.
std::string ItemText(const SeiItem& item) {
    const char* data = reinterpret_cast<const char*>(item.data);
    return std::string(data, strnlen(data, item.length));
}

struct CaretTexts {
    QString left, right;
};

// Writes `out` only when a caret was found, so the texts of an earlier item of the frame survive a
// later one without a caret.
bool ReadCaret(const SeiItem& item, CaretTexts* out) {
    char left[kSeiItemDataSize] = {}, right[kSeiItemDataSize] = {};
    if (SplitCaretText(item.data, left, right) >= kSeiItemDataSize) return false;  // no caret
    out->left = FromCp936(left, sizeof left);
    out->right = FromCp936(right, sizeof right);
    return true;
}

// The split goes into a local array first; `lines` changes only after the whole item was split
// without error.
bool ReadOverlayLines(const SeiItem& item, QString (&lines)[kOverlayFieldCount]) {
    OverlayFields fields = {};
    if (SplitLengthPrefixedFields(item.data, item.length, fields) != 0) return false;
    for (int k = 0; k < kOverlayFieldCount; ++k) lines[k] = FromCp936(fields[k], kOverlayFieldSize);
    return true;
}

// Up to three ";"-ended fields become the x, y and z texts; in the rest, the number after
// the first ":" is the sample counter. False (record untouched) when there is neither.
bool ReadGSensor(const SeiItem& item, GSensorRecord* record) {
    // Example: "X:0.1;Y:0.2;Z:0.3;N:57" gives "x:0.1", "y:0.2", "z:0.3" and the counter 57. All of
    // it is collected in a copy of the record, so an axis the item does not carry keeps its former
    // text.
    std::string rest = ItemText(item);
    GSensorRecord read = *record;
    bool found = false;
    char* const texts[3] = {read.x, read.y, read.z};
    const char* const names[3] = {"x:", "y:", "z:"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t semicolon = rest.find(';');
        if (semicolon == std::string::npos) break;
        std::string field = rest.substr(0, semicolon);
        rest.erase(0, semicolon + 1);
        const std::size_t colon = field.find(':');
        // The item's own prefix is dropped and the fixed one put before the value, so "X:0.12" and
        // a bare "0.12" both become "x:0.12".
        if (colon != std::string::npos) field.erase(0, colon + 1);
        const std::string text = names[i] + field;
        // The size of read.x bounds the copies into y and z as well, so those arrays must not be
        // smaller than x.
        const std::size_t n = std::min(text.size(), sizeof read.x - 1);
        std::memcpy(texts[i], text.data(), n);
        texts[i][n] = 0;
        found = true;
    }
    const std::size_t colon = rest.find(':');
    std::uint64_t counter = 0;
    std::size_t digits = 0;
    // Without a colon, `colon + 1` wraps round to 0, but the npos test ends the loop before `rest`
    // is indexed. At most ten digits are added up, which cannot overflow 64 bits; the check below
    // then takes 4294967295 and drops 4294967296.
    for (std::size_t at = colon + 1; colon != std::string::npos && at < rest.size() &&
                                     rest[at] >= '0' && rest[at] <= '9' && digits < 10;
         ++at, ++digits)
        counter = counter * 10 + static_cast<unsigned>(rest[at] - '0');
    if (digits > 0 && counter <= 0xFFFFFFFFu) {
        read.currentCounter = static_cast<std::uint32_t>(counter);
        // The first counter other than 0 becomes the base and stays it, since the record is kept
        // across frames.
        if (read.baseCounter == 0) read.baseCounter = read.currentCounter;
        found = true;
    }
    if (found) *record = read;
    return found;
}

// The four identification lines; false for an item whose entries do not fit it or name a
// person other than 0 to 7.
bool ReadPersons(const SeiItem& item, QString (&lines)[kPersonLines]) {
    const int count = std::min<int>(item.data[0], kPersonEntriesShown);
    // Checked with the count already cut to eight: two entries need 1 + 2 * 17 = 35 bytes, eight
    // need 137.
    if (1 + count * kPersonEntrySize > item.length) return false;
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* entry = item.data + 1 + k * kPersonEntrySize;
        // Lines filled before this point stay filled, so the caller passes a scratch array and
        // uses it only on true.
        if (entry[0] >= kPersonEntriesShown) return false;
        lines[k / 2] += QStringLiteral("ID:%1 NAME:").arg(entry[0]) +
                        FromCp936(reinterpret_cast<const char*>(entry + 1), kPersonTextSize) +
                        QLatin1Char(' ');
    }
    return true;
}

struct NumberTexts {
    QString number, driver, line;
};

NumberTexts ReadNumbers(const SeiItem& item) {
    const std::string text = ItemText(item);
    std::string tokens[3];
    std::size_t from = 0;
    // `from` may equal the size when the text ends in a comma; substr accepts that position and
    // gives an empty part.
    for (int i = 0; i < 3 && from <= text.size(); ++i) {
        const std::size_t comma = text.find(',', from);
        tokens[i] =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return {FromCp936(tokens[0]), FromCp936(tokens[1]), FromCp936(tokens[2])};
}

// Looks the five labels up only when the language index differs from the cached one, and returns
// the cache itself. The reference is therefore good only as long as the caller's OsdRunState.
const GpsLabels& LabelsNow(GpsLabels& labels) {
    const int language = LanguageIndex();
    if (labels.language == language) return labels;
    labels.speed = GetLangText("Car_speed");
    labels.north = GetLangText("Northern_latitude");
    labels.south = GetLangText("South_latitude");
    labels.east = GetLangText("East_longitude");
    labels.west = GetLangText("West_longitude");
    labels.language = language;
    return labels;
}

// The picture heights for which the person lines are given a y; at another height their slots keep
// the y they have.
bool PersonLinesHaveY(int height) {
    return height == 240 || height == 288 || height == 480 || height == 576;
}

}  // namespace

OsdFrameResult ApplyFrameItems(PlayChannel& pane, const std::vector<SeiItem>& items, int width,
                               int height, bool decoded, OsdRunState& state) {
    OsdFrameResult result;
    // The settings are read once here, so a change made meanwhile cannot apply to half a frame.
    // Note that the G-sensor needs exactly 1, the other two any value but 0.
    const bool gpsOverlay = g_gpsOverlay != 0;
    const bool gsensorOn = g_gsensorEnabled == 1;
    const bool alarmOn = g_seiAlarm != 0;

    // Read every item first; the osd change below in one step.
    bool caretSeen = false, linesSeen = false, gpsSeen = false, personsSeen = false;
    // personsCleared and personsSeen exclude each other: whichever valid persons item comes last
    // in the frame decides.
    bool personsCleared = false, numbersSeen = false;
    CaretTexts caret;
    QString overlay[kOverlayFieldCount];
    GpsFix fix;
    QString persons[kPersonLines];
    NumberTexts numbers;
    for (const SeiItem& item : items) {
        switch (item.type) {
            case kSeiCaretText:
            case kSeiPlainText:
                // The reader stands before the ||, so it runs for every such item; the other way
                // round, the first success would keep later items from being read.
                caretSeen = ReadCaret(item, &caret) || caretSeen;
                break;
            case kSeiRmcSentence:
                if (ReadGpsFix(item, &fix)) gpsSeen = true;
                break;
            case kSeiOverlayLines:
                linesSeen = ReadOverlayLines(item, overlay) || linesSeen;
                break;
            case kSeiGSensor:
                // This reader writes straight into the run's state, and with the G-sensor off the
                // item is not even parsed.
                if (gsensorOn && ReadGSensor(item, &state.gsensor)) result.gsensor = true;
                break;
            case kSeiPersons:
                if (!alarmOn) break;
                // A count of 0 is an order to clear the lines, not a damaged item.
                if (item.data[0] == 0) {
                    personsCleared = true;
                    personsSeen = false;
                } else {
                    QString lines[kPersonLines];
                    if (ReadPersons(item, lines)) {
                        std::copy(std::begin(lines), std::end(lines), std::begin(persons));
                        personsSeen = true;
                        personsCleared = false;
                    }
                }
                break;
            case kSeiNumbers:
                if (!alarmOn) break;
                numbers = ReadNumbers(item);
                numbersSeen = true;
                break;
            default:
                break;
        }
    }

    if (gpsSeen) {
        // The order matters: the filter may put the last used position in place of this one, and
        // the texts, the published copy and the result must all be made from what it leaves. None
        // of this depends on the overlay setting, so the map track gets its point even when the
        // texts are off.
        state.gpsFilter.Filter(&fix.longitude, &fix.latitude);
        FinishGpsTexts(&fix);
        SetGpsTexts(fix.texts);
        result.gpsAccepted = true;
        result.longitude = fix.SignedLongitude();
        result.latitude = fix.SignedLatitude();
        result.fixSecond = fix.second;
    }

    std::lock_guard<std::mutex> hold(pane.textLock);
    OsdTextSlots& osd = pane.texts;
    // Must come before the branches below, because clearing the persons hides their slots again.
    for (OsdTextItem& slot : osd) slot.visible = true;

    if (gpsSeen && gpsOverlay) {
        // One knot is 1.852 km/h, so 10 knots are shown as 18.520 km/h.
        const float kmh = fix.speedKnots * 1.852f;
        const bool north = fix.northSouth == 'N', east = fix.eastWest == 'E';
        const GpsLabels& labels = LabelsNow(state.labels);
        SetSlot(osd, kOsdSpeedSlot, 20, 60, labels.speed + QString::number(kmh, 'f', 3) + " km/h");
        // The + 1 steps over the sign that FinishGpsTexts wrote, as the label already names the
        // hemisphere: "-22.500000" becomes the south label and 22.500000.
        SetSlot(
            osd, kOsdLatitudeSlot, 20, 90,
            (north ? labels.north : labels.south) + QString::fromLatin1(fix.texts.latitude + 1));
        SetSlot(osd, kOsdLongitudeSlot, 20, 120,
                (east ? labels.east : labels.west) + QString::fromLatin1(fix.texts.longitude + 1));
    }
    if (result.gsensor) {
        const char* const texts[3] = {state.gsensor.x, state.gsensor.y, state.gsensor.z};
        // The axes stand one below the other at y 76, 106 and 136, starting 150 pixels from the
        // right edge.
        for (int i = 0; i < 3; ++i)
            SetSlot(osd, kOsdGSensorFirstSlot + i, width - 150, 76 + 30 * i,
                    FromCp936(texts[i], sizeof state.gsensor.x));
    }
    if (personsCleared) {
        for (int i = 0; i < kPersonLines; ++i) {
            osd[kOsdPersonFirstSlot + i].text.clear();
            osd[kOsdPersonFirstSlot + i].visible = false;
        }
    } else if (personsSeen) {
        for (int i = 0; i < kPersonLines; ++i) {
            OsdTextItem& slot = osd[kOsdPersonFirstSlot + i];
            slot.x = 10;
            // At height 288 the four lines stand at 198, 218, 238 and 258.
            if (PersonLinesHaveY(height)) slot.y = height - 90 + 20 * i;
            slot.text = persons[i];
        }
    }
    if (numbersSeen) {
        SetSlot(osd, kOsdNumberSlot, 20, height - 40,
                QString::fromUtf8("编号:") + numbers.number + "     " + QString::fromUtf8("司机:") +
                    numbers.driver);
        SetSlot(osd, kOsdLineNumberSlot, 20, height - 20,
                QString::fromUtf8("线路号:") + numbers.line);
    }
    if (decoded && caretSeen) {
        SetSlot(osd, kOsdCaretLeftSlot, 10, height - 50, caret.left);
        SetSlot(osd, kOsdCaretRightSlot, 10, height - 30, caret.right);
    }
    if (decoded && linesSeen && gpsOverlay) {
        // Small pictures get a block that starts nearer the bottom: height 288 gives a top of 148,
        // height 576 one of 406. Each further line is 20 lower.
        const int top = height < 300 ? height - 140 : height - 170;
        for (int k = 0; k < kOverlayFieldCount; ++k)
            SetSlot(osd, kOsdOverlayFirstSlot + k, 10, top + 20 * k, overlay[k]);
    }
    return result;
}
