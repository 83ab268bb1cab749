#include "media/stream/sei_private_data.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "media/stream/protected_frame_keys.h"

namespace {

constexpr int kSeiSearchWindow = 100;
constexpr std::uint8_t kPrivateItemsPayload = 0xF0;
constexpr std::uint8_t kSkippedPayload = 0xE5;
constexpr int kSkippedUnitLength = 9;
constexpr int kMaxSizeBytes = 4;
constexpr int kPayloadBufferSize = 1024;
constexpr std::uint8_t kItemListTag = 'x';
constexpr int kItemListStart = 4;
constexpr int kMaxTextLength = kSeiItemDataSize - 1;

constexpr void BuildNext(const std::uint8_t* pattern, int patternLength, int* next) {
    if (patternLength <= 0) return;
    next[0] = 0;
    int k = 0;
    for (int i = 1; i < patternLength; ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = next[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        next[i] = k;
    }
}

// Built at compile time, so workers of several panes never race on a first call.
constexpr std::array<int, kSeiMarkerLength> kSeiMarkerNext = [] {
    std::array<int, kSeiMarkerLength> next{};
    BuildNext(g_seiMarker, kSeiMarkerLength, next.data());
    return next;
}();

// Reads the size bytes that start at `at`; false when they run past the frame.
bool ReadPayloadSize(const std::uint8_t* frame, int frameLength, int at, int* size,
                     int* sizeBytes) {
    *size = 0;
    *sizeBytes = 0;
    for (;;) {
        if (at + *sizeBytes >= frameLength) return false;
        const std::uint8_t byte = frame[at + *sizeBytes];
        ++*sizeBytes;
        if (byte < 255) {
            *size += byte;
            return true;
        }
        if (*sizeBytes == kMaxSizeBytes) {
            std::fputs("data len is too large!\n", stdout);
            *size = 0;
            *sizeBytes = 0;
            return true;
        }
        *size += 255;
    }
}

void AppendItem(std::vector<SeiItem>* items, std::uint8_t type, const std::uint8_t* data,
                int length) {
    SeiItem& item = items->emplace_back();
    item.type = type;
    item.length = static_cast<std::uint8_t>(length);
    std::memcpy(item.data, data, static_cast<std::size_t>(length));
}

void ReadItemList(const std::uint8_t* payload, int payloadSize, std::vector<SeiItem>* items) {
    const int count = payload[1];
    int at = kItemListStart;
    for (int k = 0; k < count; ++k) {
        if (at + 2 > payloadSize) break;
        const int length = payload[at + 1];
        if (at + 2 + length > payloadSize) break;
        AppendItem(items, payload[at], payload + at + 2, length);
        at += 2 + length;
    }
}

void ReadText(const std::uint8_t* payload, int payloadSize, std::vector<SeiItem>* items) {
    const int limit = std::min(payloadSize, kMaxTextLength);
    const void* nul = std::memchr(payload, 0, static_cast<std::size_t>(limit));
    const int length =
        nul ? static_cast<int>(static_cast<const std::uint8_t*>(nul) - payload) : limit;
    AppendItem(items, kSeiPlainText, payload, length);
}

// Copies bytes [at, at + count) of the item, as far as they lie before `end`, as a text.
void CopyField(const std::uint8_t* data, int at, int count, int end, char* field) {
    const int available = std::max(0, std::min(at + count, end) - at);
    const int n = std::min(available, kOverlayFieldSize - 1);
    if (n > 0) std::memcpy(field, data + at, static_cast<std::size_t>(n));
    field[n] = 0;
}

}  // namespace

void KmpBuildNext(const std::uint8_t* pattern, int patternLength, int* next) {
    if (!pattern || !next) return;
    BuildNext(pattern, patternLength, next);
}

int KmpSearch(const std::uint8_t* data, int dataLength, const std::uint8_t* pattern,
              int patternLength, const int* next) {
    if (!data || !pattern || !next || patternLength <= 0) return -1;
    int k = 0;
    for (int i = 0; i < dataLength; ++i) {
        while (k > 0 && data[i] != pattern[k]) k = next[k - 1];
        if (data[i] == pattern[k]) ++k;
        if (k == patternLength) return i - patternLength + 1;
    }
    return -1;
}

int ExtractSeiItems(const std::uint8_t* frame, int frameLength, int* seiPosition, int* seiLength,
                    std::vector<SeiItem>* items) {
    if (!frame || !seiPosition || !seiLength || !items || frameLength < 12) return -1;
    const int window = std::min(frameLength - 3, kSeiSearchWindow);
    const int position =
        KmpSearch(frame, window, g_seiMarker, kSeiMarkerLength, kSeiMarkerNext.data());
    items->clear();
    *seiPosition = 0;
    *seiLength = 0;
    if (position < 0) return -1;

    const int room = frameLength - position;  // bytes from the unit's start to the frame's end
    const std::uint8_t payloadType = frame[position + kSeiMarkerLength];
    if (payloadType == kSkippedPayload) {
        *seiPosition = position;
        *seiLength = std::min(kSkippedUnitLength, room);
        return 0;
    }
    if (payloadType != kPrivateItemsPayload) return -1;

    int size = 0;
    int sizeBytes = 0;
    const int sizeStart = position + kSeiMarkerLength + 1;
    if (!ReadPayloadSize(frame, frameLength, sizeStart, &size, &sizeBytes)) return -1;

    // A payload cut short by the frame's end counts only with the bytes that are there.
    const int payloadStart = sizeStart + sizeBytes;
    const int payloadSize = std::min(size, frameLength - payloadStart);
    std::uint8_t payload[kPayloadBufferSize] = {};
    std::memcpy(payload, frame + payloadStart, static_cast<std::size_t>(payloadSize));

    *seiPosition = position;
    *seiLength = std::min(kSeiMarkerLength + 2 + sizeBytes + size, room);
    if (payload[0] == kItemListTag)
        ReadItemList(payload, payloadSize, items);
    else
        ReadText(payload, payloadSize, items);
    return payloadSize;
}

int SplitCaretText(const std::uint8_t (&text)[kSeiItemDataSize], char (&left)[kSeiItemDataSize],
                   char (&right)[kSeiItemDataSize]) {
    const void* caret = std::memchr(text, '^', kSeiItemDataSize - 1);
    if (!caret) return kSeiItemDataSize;
    const int at = static_cast<int>(static_cast<const std::uint8_t*>(caret) - text);
    std::memcpy(left, text, static_cast<std::size_t>(at));
    left[at] = 0;
    int end = at + 1;
    while (end < kSeiItemDataSize && text[end] != 0) ++end;
    const int rightLength = end - (at + 1);
    std::memcpy(right, text + at + 1, static_cast<std::size_t>(rightLength));
    right[rightLength] = 0;
    return end;
}

int SplitLengthPrefixedFields(const std::uint8_t* data, int length, OverlayFields& fields) {
    if (!data || length <= 0) return -1;
    for (auto& field : fields) field[0] = 0;
    constexpr int kFieldsPerGroup = 4;
    const int end = std::min(length, kSeiItemDataSize);
    int group = 0;
    for (int g = 0; g < 2 && group < end; ++g) {
        int at = group + kFieldsPerGroup;
        for (int k = 0; k < kFieldsPerGroup; ++k) {
            const int lengthByte = group + k < end ? data[group + k] : 0;
            const int count = lengthByte > 0 ? lengthByte - 1 : 0;
            CopyField(data, at, count, end, fields[g * kFieldsPerGroup + k]);
            at += count;
        }
        group = at;
    }
    return 0;
}

int UnscrambleProtectedFrame(const std::uint8_t* frame, std::uint8_t* output,
                             std::size_t outputSize, char (&password)[kVideoPasswordSize],
                             int frameLength) {
    if (!frame || !output || frameLength < 0) return -1;
    const bool plain = frameLength < kProtectedHeaderSize ||
                       (frame[0] == 0 && frame[1] == 0 && frame[2] == 0 && frame[3] == 1);
    if (plain) {
        if (outputSize < static_cast<std::size_t>(frameLength)) return -1;
        std::memcpy(output, frame, static_cast<std::size_t>(frameLength));
        return frameLength;
    }
    const int bodyLength = frameLength - kProtectedHeaderSize;
    if (outputSize < static_cast<std::size_t>(bodyLength)) return -1;
    const std::uint8_t headerKey = GetProtectedHeaderKey();
    for (int i = 0; i < kProtectedHeaderSize; ++i)
        password[i] = static_cast<char>(frame[i] ^ headerKey);
    password[kProtectedHeaderSize] = 0;

    std::memcpy(output, frame + kProtectedHeaderSize, static_cast<std::size_t>(bodyLength));
    constexpr int kScrambledFirst = 8;
    constexpr int kScrambledEnd = 24;
    const std::uint8_t bodyKey = GetProtectedBodyKey();
    for (int i = kScrambledFirst; i < kScrambledEnd && i < bodyLength; ++i) output[i] ^= bodyKey;
    return bodyLength;
}
