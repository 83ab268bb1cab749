/*
 * Posts play position records to widgets through the event loop and checks that each is freed
 * once, whether the handler ignores it, uses it or is never reached. The handler takes ownership
 * from the message's LPARAM, and the address sanitizer is then asked whether the block still
 * exists. A second test fixes the sizes and offsets of the records.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <cstddef>
#include <memory>

#include "platform/window_messages.h"
#include "shell/private_messages.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime answers whether a block is still allocated.
extern "C" int __sanitizer_get_ownership(const volatile void* block);
#define KV_CAN_SEE_FREES 1
#endif

namespace {

bool StillAllocated(const void* block) {
#ifdef KV_CAN_SEE_FREES
    return __sanitizer_get_ownership(block) != 0;
#else
    (void)block;
    // Only keeps other builds compiling: the test that asks is skipped there, so this answer
    // proves nothing.
    return false;
#endif
}

void DispatchPending() {
    // More than one round, so that events posted while others are handled get their turn too.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(PrivateMessages, PostedPositionRecordIsFreedOnEveryPath) {
#ifndef KV_CAN_SEE_FREES
    GTEST_SKIP() << "frees are seen only in the sanitizer build";
#endif
    QWidget player;
    bool ignore = true;
    const PlayPositionRecord* seen = nullptr;
    PlayPositionRecord values{};
    platform::SetMessageHandler(&player, [&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != WM_PLAY_POSITION) return 0;
        std::unique_ptr<PlayPositionRecord> record = TakePlayPosition(lParam);
        // Kept as an address to ask about, never to read through: the record is gone when the
        // handler returns, hence the copy into values.
        seen = record.get();
        if (ignore) return 0;
        values = *record;
        return 0;
    });
    std::uint32_t position = 0;

    ASSERT_TRUE(PostPlayPosition(&player, &position, 1483228800, -1));  // ignored
    DispatchPending();
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(StillAllocated(seen));

    ignore = false;
    ASSERT_TRUE(PostPlayPosition(&player, &position, -2, 3));  // used
    DispatchPending();
    EXPECT_EQ(values.a, -2);
    EXPECT_EQ(values.b, 3);
    EXPECT_FALSE(StillAllocated(seen));

    // Never reached: disposed of by the message layer (the sanitizer catches a double free).
    auto gone = std::make_unique<QWidget>();
    platform::SetMessageHandler(gone.get(), [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_TRUE(PostPlayPosition(gone.get(), &position, 0, -1));
    gone.reset();
    DispatchPending();
    QWidget noMap;  // the post itself fails
    EXPECT_FALSE(PostPlayPosition(&noMap, &position, 0, -1));
}

TEST(PrivateMessages, RecordsHaveTheirAgreedLayout) {
    EXPECT_EQ(sizeof(VideoSizeRecord), 12u);
    EXPECT_EQ(sizeof(PlayPositionRecord), 8u);
    EXPECT_EQ(offsetof(GSensorRecord, y), 32u);
    EXPECT_EQ(offsetof(GSensorRecord, z), 64u);
    EXPECT_EQ(offsetof(GSensorRecord, baseCounter), 96u);
    EXPECT_EQ(offsetof(GSensorRecord, currentCounter), 104u);
    // The last field starts at 104 and 108 is no multiple of 8, so padding to an 8-byte boundary,
    // which would give 112, breaks the layout.
    EXPECT_EQ(sizeof(GSensorRecord), 108u);
    EXPECT_EQ(WM_PLAY_RECORDING, 0x464u);
}

}  // namespace
