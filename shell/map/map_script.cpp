/*
 * Builds the JavaScript calls for the map page as plain text. A name is cut by code points, then
 * quoted and escaped; coordinates must pass a finite-number check before they are formatted. The
 * functions share no state, so the result depends on the arguments alone.
 */
#include "shell/map/map_script.h"

#include <charconv>
#include <cmath>

const char kClearHistoryLinesScript[] = "clearHistorylines()";
const char kDeleteAllOverlaysScript[] = "deleteAllOverlays()";

namespace {

void AppendUnicodeEscape(QString& out, char16_t unit) {
    out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(unit), 4, 16, QLatin1Char('0'));
}

// The first `chars` characters (code points) of the text.
QString LeftCodePoints(const QString& text, int chars) {
    int units = 0;
    for (int taken = 0; taken < chars && units < text.size(); ++taken) {
        // A surrogate pair is one character in two units: for a letter, an emoji and a letter cut
        // to 2, units goes to 1, then 3. A lone surrogate counts as one character.
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

}  // namespace

QString JsStringLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
            case u'\\':
                out += QStringLiteral("\\\\");
                break;
            case u'\'':
                out += QStringLiteral("\\'");
                break;
            case u'"':
                out += QStringLiteral("\\\"");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            default:
                // '<' keeps "</script>" and "<!--" out of any page the text may land in.
                if (unit < 0x20 || unit == u'<' || unit >= 0x7F)
                    AppendUnicodeEscape(out, unit);
                else
                    out += c;
        }
    }
    out += u'\'';
    return out;
}

std::optional<QString> JsNumberText(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return std::nullopt;
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return QString::fromLatin1(text, static_cast<int>(end - text));
}

std::optional<QString> HistoryPathScript(const QString& name, double latitude, double longitude) {
    const std::optional<QString> lat = JsNumberText(latitude);
    const std::optional<QString> lon = JsNumberText(longitude);
    if (!lat || !lon) return std::nullopt;
    // The name is cut before it is escaped, since a later cut could split an escape. The three
    // texts go in with one arg call, so a "%2" inside the name is not taken for a marker.
    return QStringLiteral("HistoryPath(%1,'%2','%3','','')")
        .arg(JsStringLiteral(LeftCodePoints(name, kMapNameChars)), *lat, *lon);
}

QString TileUrlScript(const QString& address) {
    return QStringLiteral("setTileUrl(%1)").arg(JsStringLiteral(address));
}
