// The scripts the map sends to its page. They are built from numbers and escaped string
// literals only: texts from recordings and file names never become script code.
#pragma once

#include <QString>
#include <optional>

// At most this many characters of a track name reach the page.
constexpr int kMapNameChars = 63;

// A JavaScript string literal in single quotes holding `text` exactly: quotes, backslashes,
// control characters, '<' and everything outside ASCII (U+2028 and U+2029 among them) are
// written as escapes.
QString JsStringLiteral(const QString& text);

// A number as the shortest text that reads back as the same double, whatever the locale;
// none for infinities and NaN.
std::optional<QString> JsNumberText(double value);

// "HistoryPath('name','latitude','longitude','','')": the name cut to kMapNameChars
// characters (never inside a character); none when a coordinate is not a finite number.
std::optional<QString> HistoryPathScript(const QString& name, double latitude, double longitude);

// "setTileUrl('address')": the page adds a tile layer from that address.
QString TileUrlScript(const QString& address);

extern const char kClearHistoryLinesScript[];  // "clearHistorylines()"
extern const char kDeleteAllOverlaysScript[];  // "deleteAllOverlays()"
