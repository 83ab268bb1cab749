// The recorder's private data inside H.264 frames: the SEI unit with its items, the splitters
// of item texts and the unscrambling of protected frames (GPS texts: gps_offset.h).
// Frames and items come from recordings: every length in them is checked before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kSeiItemDataSize = 256;
constexpr int kSeiMarkerLength = 5;
// Start code and NAL header of an SEI unit.
inline constexpr std::uint8_t g_seiMarker[kSeiMarkerLength] = {0x00, 0x00, 0x00, 0x01, 0x06};

// One private-data item: its data is zero-filled after `length` bytes.
struct SeiItem {
    std::uint8_t type = 0;
    std::uint8_t length = 0;
    std::uint8_t data[kSeiItemDataSize] = {};
};

// Item types.
constexpr std::uint8_t kSeiCaretText = 1;
constexpr std::uint8_t kSeiRmcSentence = 2;
constexpr std::uint8_t kSeiOverlayLines = 4;
constexpr std::uint8_t kSeiGSensor = 8;
constexpr std::uint8_t kSeiPersons = 9;
constexpr std::uint8_t kSeiNumbers = 10;
constexpr std::uint8_t kSeiPlainText = 255;

// Finds the SEI unit in the first 100 bytes of the frame and fills `items` with its items.
// Gives the payload size (>= 0) with the unit's position and length (the bytes a caller cuts
// out, never reaching past the frame), 0 for a skipped 0xE5 unit, -1 without a private unit.
int ExtractSeiItems(const std::uint8_t* frame, int frameLength, int* seiPosition, int* seiLength,
                    std::vector<SeiItem>* items);

// Knuth-Morris-Pratt: `next` receives patternLength entries; next[k] is the length of the
// longest proper prefix of pattern[0..k] that is also its suffix.
void KmpBuildNext(const std::uint8_t* pattern, int patternLength, int* next);
// Position of the first whole match inside the data, -1 when none.
int KmpSearch(const std::uint8_t* data, int dataLength, const std::uint8_t* pattern,
              int patternLength, const int* next);

// Splits a caret text "left^right" (the caret among the first 255 bytes) into two texts.
// Returns the position after the right text, or 256 (nothing written) without a caret.
int SplitCaretText(const std::uint8_t (&text)[kSeiItemDataSize], char (&left)[kSeiItemDataSize],
                   char (&right)[kSeiItemDataSize]);

constexpr int kOverlayFieldCount = 8;
constexpr int kOverlayFieldSize = 32;
using OverlayFields = char[kOverlayFieldCount][kOverlayFieldSize];
// Splits an overlay-lines item (one or two groups of four length-prefixed fields) into up to
// eight texts of at most 31 bytes. Reads only the item's length, within its 256 data bytes.
// 0, or -1 for a null item or length 0.
int SplitLengthPrefixedFields(const std::uint8_t* data, int length, OverlayFields& fields);

constexpr int kProtectedHeaderSize = 12;
constexpr int kVideoPasswordSize = kProtectedHeaderSize + 1;
// A frame not beginning with 00 00 00 01 carries a scrambled 12-byte password in front and
// scrambled bytes 8 to 23 after it. Writes the plain frame to `output` and the password (with
// a closing NUL) to `password`; gives the output length: frameLength for a plain frame,
// frameLength - 12 for a protected one, -1 for a null argument or a too small output.
int UnscrambleProtectedFrame(const std::uint8_t* frame, std::uint8_t* output,
                             std::size_t outputSize, char (&password)[kVideoPasswordSize],
                             int frameLength);
