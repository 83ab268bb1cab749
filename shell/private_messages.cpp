/*
 * Posts records by pointer to a window and gives them back as owning pointers. Each is freed by
 * the taker, or by the callback handed to PostMessage, so each posted record must be taken exactly
 * once.
 */
#include "shell/private_messages.h"

#include "platform/window_messages.h"

BOOL PostPlayPosition(HWND window, std::uint32_t* positionField, std::int32_t a, std::int32_t b) {
    auto* record = new PlayPositionRecord{a, b};
    // positionField travels as a bare address and is not freed with the record.
    return platform::PostMessage(window, WM_PLAY_POSITION, reinterpret_cast<WPARAM>(positionField),
                                 reinterpret_cast<LPARAM>(record), [record] { delete record; });
}

std::unique_ptr<PlayPositionRecord> TakePlayPosition(LPARAM lParam) {
    return std::unique_ptr<PlayPositionRecord>(reinterpret_cast<PlayPositionRecord*>(lParam));
}

BOOL PostPlayUnread(HWND window, const PlayUnreadRecord& record) {
    // The copy, path included, lets the caller's record go before the message is handled.
    auto* copy = new PlayUnreadRecord(record);
    return platform::PostMessage(window, WM_PLAY_UNREAD, 0, reinterpret_cast<LPARAM>(copy),
                                 [copy] { delete copy; });
}

std::unique_ptr<PlayUnreadRecord> TakePlayUnread(LPARAM lParam) {
    return std::unique_ptr<PlayUnreadRecord>(reinterpret_cast<PlayUnreadRecord*>(lParam));
}
