/*
 * Checks the reading of private data carried in H.264 SEI units: finding the unit in a frame,
 * taking out its items, splitting their texts, and unscrambling protected frames. The extraction
 * tests build a payload, wrap it in a unit, place that in an encoded or filler frame and pass the
 * frame to Extract, which returns the result and the outs together. The splitter and search tests
 * hand their bytes straight to the functions. The encoded frames are shared between tests, and the
 * protection keys are global state that the ProtectedFrame fixture puts back after a test.
 */
#include "media/stream/sei_private_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/stream/protected_frame_keys.h"
#include "tests/fixtures/h264_encoder.h"
#include "tests/fixtures/sei_builder.h"

namespace {

using fixtures::Bytes;
using fixtures::ToBytes;

// The sequence is encoded on the first call and the same constant vector is handed out afterwards,
// so a test has to copy a frame before changing it.
const std::vector<fixtures::EncodedFrame>& RealFrames() {
    static const auto frames = [] {
        fixtures::H264Settings settings;
        settings.width = 352;
        settings.height = 288;
        return fixtures::EncodeTestSequence(settings, 3);
    }();
    return frames;
}

// Takes the text by its length and not up to a NUL, so a length that is off by one fails the
// comparison.
std::string ItemText(const SeiItem& item) {
    return std::string(reinterpret_cast<const char*>(item.data), item.length);
}

// Callers may read an item's data as a NUL-ended text, which depends on the bytes behind the
// length being zero and not left over from the frame.
bool DataZeroAfterLength(const SeiItem& item) {
    for (int i = item.length; i < kSeiItemDataSize; ++i)
        if (item.data[i] != 0) return false;
    return true;
}

// A frame of `length` filler bytes (never forming a start code) with `unit` at `position`.
Bytes FillerFrame(std::size_t length, const Bytes& unit, std::size_t position) {
    // Start codes consist of 0 and 1 bytes, so a fill of 0x41 adds no place where one could begin.
    Bytes frame(length, 0x41);
    return fixtures::InsertAt(frame, unit, position);
}

// No test expects -7, so an out that the call left alone can be told from one it set to 0 or to a
// real offset.
struct Extracted {
    int result = 0;
    int position = -7;
    int length = -7;
    std::vector<SeiItem> items;
};

Extracted Extract(const Bytes& frame) {
    Extracted out;
    out.items.resize(2);  // must be emptied by every call that gets past the argument check
    out.result = ExtractSeiItems(frame.data(), static_cast<int>(frame.size()), &out.position,
                                 &out.length, &out.items);
    return out;
}

TEST(SeiExtract, ItemsFromRealFramesAndTheCutRestoresTheFrame) {
    const std::string rmc =
        "$GPRMC,024813.640,A,3158.4608,N,11848.3737,E,10.05,324.27,150706,,,A*50";
    const Bytes payload = fixtures::ItemListPayload({{kSeiRmcSentence, ToBytes(rmc)},
                                                     {kSeiCaretText, ToBytes("ABC^DEF")},
                                                     {kSeiGSensor, ToBytes("x:1;y:2;z:3;n:7")},
                                                     {kSeiNumbers, Bytes{}}});
    const Bytes unit = fixtures::SeiUnit(payload);
    for (const auto& encoded : RealFrames()) {
        SCOPED_TRACE(encoded.key ? "key frame" : "predicted frame");
        const std::size_t at = fixtures::AfterParameterSets(encoded.data);
        const Bytes frame = fixtures::InsertAt(encoded.data, unit, at);
        Extracted got = Extract(frame);
        ASSERT_EQ(got.result, static_cast<int>(payload.size()));
        EXPECT_EQ(got.position, static_cast<int>(at));
        EXPECT_EQ(got.length, static_cast<int>(unit.size()));
        // The empty fourth item still counts: it keeps its place in the list with length 0 instead
        // of shortening the list.
        ASSERT_EQ(got.items.size(), 4u);
        EXPECT_EQ(got.items[0].type, kSeiRmcSentence);
        EXPECT_EQ(ItemText(got.items[0]), rmc);
        EXPECT_EQ(ItemText(got.items[1]), "ABC^DEF");
        EXPECT_EQ(got.items[2].type, kSeiGSensor);
        EXPECT_EQ(got.items[3].length, 0);
        for (const SeiItem& item : got.items) EXPECT_TRUE(DataZeroAfterLength(item));

        // Removing length bytes at position must give back the encoder's frame byte for byte; an
        // error of one in either out would damage the stream.
        Bytes cut(frame.begin(), frame.begin() + got.position);
        cut.insert(cut.end(), frame.begin() + got.position + got.length, frame.end());
        EXPECT_EQ(cut, encoded.data);
    }
}

TEST(SeiExtract, FramesWithoutAPrivateUnit) {
    // The encoder's own SEI (payload type 5) sits in the key frame's first 100 bytes.
    const Bytes& keyFrame = RealFrames()[0].data;
    Extracted got = Extract(keyFrame);
    EXPECT_EQ(got.result, -1);
    EXPECT_EQ(got.position, 0);
    EXPECT_TRUE(got.items.empty());

    got = Extract(RealFrames()[1].data);
    EXPECT_EQ(got.result, -1);
    EXPECT_EQ(got.position, 0);
    EXPECT_TRUE(got.items.empty());

    // Bad arguments change nothing.
    std::vector<SeiItem> items(3);
    int position = 5;
    int length = 5;
    // The refused calls are a null frame, a length of 11 where 12 is the least accepted, and a
    // null item list. They return before touching the outs, so the three items and the 5 stay.
    EXPECT_EQ(ExtractSeiItems(nullptr, 100, &position, &length, &items), -1);
    EXPECT_EQ(ExtractSeiItems(keyFrame.data(), 11, &position, &length, &items), -1);
    EXPECT_EQ(ExtractSeiItems(keyFrame.data(), 100, &position, &length, nullptr), -1);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(position, 5);
}

// A unit is 7 fixed bytes (start code 4, unit type 1, payload type 1, closing byte 1) plus the
// size bytes plus the payload, which is how the wanted lengths are written. A payload that is not
// an item list comes back as one item of type 255.
TEST(SeiExtract, PayloadForms) {
    struct Case {
        const char* name;
        Bytes payload;
        int wantResult;
        int wantUnitLength;
        std::vector<std::pair<int, int>> wantItems;  // type, length
    };
    const std::string longText(300, 'T');
    Bytes sized(300, 'q');  // a text payload without NUL: 255 characters are taken
    // The result is the payload size and the item length is what was kept of it. TextPayload adds
    // a closing NUL, so 300 characters give 301 and 11 give 12, while an item's length stops at
    // 255.
    const std::vector<Case> cases = {
        {"size 300 coded as 255 45", sized, 300, 7 + 2 + 300, {{255, 255}}},
        {"count 0", fixtures::ItemListPayload({}), 4, 7 + 1 + 4, {}},
        {"text of 300 characters", fixtures::TextPayload(longText), 301, 7 + 2 + 301, {{255, 255}}},
        {"short text", fixtures::TextPayload("hello^world"), 12, 7 + 1 + 12, {{255, 11}}},
        {"empty payload", Bytes{}, 0, 7 + 1, {{255, 0}}},
        {"items past the payload are not read",
         [] {
             // A list starts with 4 bytes, and an item is a type byte, a length byte and its data.
             // The first item takes 2 + 2 bytes, so the second starts at 8 and its length is at 9;
             // it claims 9 bytes where 4 follow.
             Bytes p = fixtures::ItemListPayload({{1, ToBytes("ab")}, {2, ToBytes("cdef")}});
             p[1] = 200;        // count claims more items than follow
             p[4 + 4 + 1] = 9;  // second item's length reaches past the payload
             return p;
         }(),
         14,
         7 + 1 + 14,
         {{1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes unit = fixtures::SeiUnit(c.payload);
        const Bytes frame = fixtures::WithSeiUnit(RealFrames()[1].data, unit);
        Extracted got = Extract(frame);
        EXPECT_EQ(got.result, c.wantResult);
        // Position 0 is also what a failed search reports; the result above tells the two apart.
        EXPECT_EQ(got.position, 0);
        EXPECT_EQ(got.length, c.wantUnitLength);
        ASSERT_EQ(got.items.size(), c.wantItems.size());
        for (std::size_t k = 0; k < c.wantItems.size(); ++k) {
            EXPECT_EQ(got.items[k].type, c.wantItems[k].first);
            EXPECT_EQ(got.items[k].length, c.wantItems[k].second);
            EXPECT_TRUE(DataZeroAfterLength(got.items[k]));
        }
    }
    // Checks the fixture itself: 300 is 255 + 45, so the first case really goes through the
    // two-byte size form.
    const Bytes sizedUnit = fixtures::SeiUnit(sized);
    EXPECT_EQ(sizedUnit[6], 255);
    EXPECT_EQ(sizedUnit[7], 45);
}

// The marker is the 5 bytes 0 0 0 1 6. At 95 it fills offsets 95 to 99 and is found; at 96 its
// last byte is at 100, outside the search. Both frames are 200 bytes long, so the place alone
// decides.
TEST(SeiExtract, MarkerMustEndWithinTheFirst100Bytes) {
    const Bytes unit = fixtures::SeiUnit(fixtures::TextPayload("hi"));
    Extracted at95 = Extract(FillerFrame(200 - unit.size(), unit, 95));
    EXPECT_EQ(at95.position, 95);
    EXPECT_EQ(at95.result, 3);
    Extracted at96 = Extract(FillerFrame(200 - unit.size(), unit, 96));
    EXPECT_EQ(at96.result, -1);
    EXPECT_EQ(at96.position, 0);
    EXPECT_TRUE(at96.items.empty());
}

TEST(SeiExtract, SkippedAndForeignUnits) {
    Extracted skipped =
        Extract(fixtures::WithSeiUnit(RealFrames()[1].data, fixtures::SkippedSeiUnit()));
    // Result 0 with an empty list means a unit to cut but not to read. An empty payload also gives
    // 0, but with one item of length 0.
    EXPECT_EQ(skipped.result, 0);
    EXPECT_EQ(skipped.length, 9);
    EXPECT_TRUE(skipped.items.empty());

    // At the very end of a frame the unit is reported only as far as it lies inside.
    const Bytes tail = {0x41, 0x41, 0x41, 0x41, 0, 0, 0, 1, 6, 0xE5, 0x01, 0x00};
    // The frame has the least accepted size, 12. The unit starts at 4 and would be 9 bytes long,
    // but 8 are there.
    skipped = Extract(tail);
    EXPECT_EQ(skipped.position, 4);
    EXPECT_EQ(skipped.length, 8);

    Extracted foreign = Extract(fixtures::WithSeiUnit(
        RealFrames()[1].data, fixtures::SeiUnit(fixtures::TextPayload("x"), 0x05)));
    // The marker is present here, and the payload type 0x05 alone rejects the unit, so position
    // goes back to 0.
    EXPECT_EQ(foreign.result, -1);
    EXPECT_EQ(foreign.position, 0);
}

TEST(SeiExtract, HostileSizesStayInsideTheFrame) {
    // Four size bytes of 255: too large, the payload counts as empty.
    Bytes tooLarge = {0, 0, 0, 1, 6, 0xF0, 255, 255, 255, 255, 'a', 'b', 'c', 0x80};
    tooLarge.resize(40, 0x41);
    // The message goes to standard output, so the capture must start before the call;
    // GetCapturedStdout also ends it.
    testing::internal::CaptureStdout();
    Extracted got = Extract(tooLarge);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "data len is too large!\n");
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.length, 7);
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(got.items[0].length, 0);

    // A payload cut off by the frame's end: the unit reaches exactly to the end.
    const Bytes unit = fixtures::SeiUnit(fixtures::ItemListPayload(
        {{kSeiCaretText, ToBytes("L^R")}, {kSeiNumbers, ToBytes("12,Li,7")}}));
    const Bytes frame = FillerFrame(20, unit, 10);
    // The unit is 7 + 1 + 18 = 26 bytes, and the cuts keep 25, 18 and 12 of them: without the
    // closing byte, up to the second item's header, and up to the first item's type byte.
    for (std::size_t keep :
         {std::size_t{10} + unit.size() - 1, std::size_t{10} + 18, std::size_t{10} + 12}) {
        SCOPED_TRACE(keep);
        const Bytes cutShort(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(keep));
        got = Extract(cutShort);
        EXPECT_EQ(got.position, 10);
        EXPECT_LE(got.position + got.length, static_cast<int>(cutShort.size()));
        EXPECT_EQ(got.length, static_cast<int>(keep) - 10);
        for (const SeiItem& item : got.items) EXPECT_LE(item.length, got.result);
    }
    // Truncated inside the second item: only the first one is read.
    got = Extract(Bytes(frame.begin(), frame.begin() + 10 + 7 + 4 + 5 + 3));
    // The cut keeps 7 bytes up to the size, 4 of list head, 5 of the first item and 3 of the
    // second, whose length byte claims 7 bytes of data where one is left.
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(ItemText(got.items[0]), "L^R");

    // Size bytes running past the end: no unit at all.
    Bytes sizePastEnd = {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0, 0, 0, 1, 6, 0xF0, 255};
    got = Extract(sizePastEnd);
    // The size byte 255 says that another one follows, but the frame ends there.
    EXPECT_EQ(got.result, -1);
    EXPECT_EQ(got.position, 0);
}

TEST(Kmp, FailureTableAndSearch) {
    const Bytes abab = ToBytes("abab");
    int next[4] = {};
    KmpBuildNext(abab.data(), 4, next);
    // Entry k is the length of the longest proper prefix that also ends at k: for "abab" the "ab"
    // at the end repeats the start, so the last entry is 2.
    EXPECT_EQ(std::vector<int>(next, next + 4), (std::vector<int>{0, 0, 1, 2}));

    struct Case {
        std::string data;
        std::string pattern;
        int want;
    };
    // The first two rows need the fallback: in "aaab" the third a breaks "aab" after two matches,
    // and the table keeps one of them, so the match at 1 is not skipped.
    const std::vector<Case> cases = {
        {"xxabacababz", "abab", 6}, {"aaab", "aab", 1}, {"abcabd", "abd", 3},
        {"ababa", "ababab", -1},    {"", "a", -1},      {"aaaa", "aaaa", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data + " / " + c.pattern);
        const Bytes data = ToBytes(c.data);
        const Bytes pattern = ToBytes(c.pattern);
        std::vector<int> table(pattern.size());
        KmpBuildNext(pattern.data(), static_cast<int>(pattern.size()), table.data());
        EXPECT_EQ(KmpSearch(data.data(), static_cast<int>(data.size()), pattern.data(),
                            static_cast<int>(pattern.size()), table.data()),
                  c.want);
    }
}

// The reference to an array keeps its size, so sizeof is the whole buffer. A value of 256
// characters fills it and leaves no closing NUL.
void FillText(std::uint8_t (&text)[kSeiItemDataSize], const std::string& value) {
    std::memset(text, 0, sizeof text);
    std::memcpy(text, value.data(), std::min<std::size_t>(value.size(), sizeof text));
}

TEST(SplitCaretText, Cases) {
    struct Case {
        std::string text;
        int want;
        std::string left;
        std::string right;
    };
    // The result is the offset where the text ends, or 256 when no caret splits it. The row with
    // 254 L also ends at 256, so there the result cannot tell the two apart and the left text has
    // to.
    const std::vector<Case> cases = {
        {"ABC^DEF", 7, "ABC", "DEF"},
        {"no caret here", 256, "", ""},
        {"^only right", 11, "", "only right"},
        {"a^b^c", 5, "a", "b^c"},
        {std::string(254, 'L') + "^R", 256, std::string(254, 'L'), "R"},
        {std::string(255, 'L') + "^", 256, "", ""},  // the caret must lie in the first 255 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        std::uint8_t text[kSeiItemDataSize];
        FillText(text, c.text);
        char left[kSeiItemDataSize] = {};
        char right[kSeiItemDataSize] = {};
        EXPECT_EQ(SplitCaretText(text, left, right), c.want);
        EXPECT_EQ(std::string(left), c.left);
        EXPECT_EQ(std::string(right), c.right);
    }
}

TEST(SplitLengthPrefixedFields, Groups) {
    struct Case {
        const char* name;
        Bytes item;
        std::vector<std::string> want;  // eight fields
    };
    // A group is four length bytes followed by four texts, and a length byte is one more than its
    // text: 4, 3, 1, 6 stand for 3, 2, 0 and 5 characters, 14 bytes in total.
    Bytes two = {4, 3, 1, 6};
    for (const char* part : {"abc", "de", "", "fghij"}) {
        const Bytes b = ToBytes(part);
        two.insert(two.end(), b.begin(), b.end());
    }
    Bytes oneGroup = two;
    const Bytes second = {2, 2, 2, 2, 'w', 'x', 'y', 'z'};
    two.insert(two.end(), second.begin(), second.end());
    // A length byte of 40 announces 39 characters; a field holds 31 and its NUL.
    Bytes longField = {40, 1, 1, 1};
    const Bytes forty(39, 'k');
    longField.insert(longField.end(), forty.begin(), forty.end());

    const std::vector<Case> cases = {
        {"one group of 14 bytes", oneGroup, {"abc", "de", "", "fghij", "", "", "", ""}},
        {"two groups", two, {"abc", "de", "", "fghij", "w", "x", "y", "z"}},
        {"length byte 0", {0, 2, 1, 1, 'q'}, {"", "q", "", "", "", "", "", ""}},
        {"field cut at 31", longField, {std::string(31, 'k'), "", "", "", "", "", "", ""}},
        {"lengths past the item",
         {255, 255, 255, 255, 'a', 'b'},
         {"ab", "", "", "", "", "", "", ""}},
        {"length bytes cut off", {3, 2}, {"", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item's data as a caller holds it: 256 bytes, garbage after the length.
        std::uint8_t data[kSeiItemDataSize];
        std::memset(data, 'G', sizeof data);
        std::memcpy(data, c.item.data(), c.item.size());
        OverlayFields fields;
        // The F fill holds no NUL, so the comparisons below pass just when the splitter ends all
        // eight fields itself, unused ones included.
        std::memset(fields, 'F', sizeof fields);
        ASSERT_EQ(SplitLengthPrefixedFields(data, static_cast<int>(c.item.size()), fields), 0);
        for (int k = 0; k < kOverlayFieldCount; ++k) EXPECT_EQ(std::string(fields[k]), c.want[k]);
    }
    OverlayFields fields;
    EXPECT_EQ(SplitLengthPrefixedFields(nullptr, 5, fields), -1);
    EXPECT_EQ(SplitLengthPrefixedFields(oneGroup.data(), 0, fields), -1);
}

TEST(SplitLengthPrefixedFields, NeverReadsPastTheItemData) {
    // Exactly 256 bytes owned: sanitizers catch any read beyond them.
    auto data = std::make_unique<std::uint8_t[]>(kSeiItemDataSize);
    // A length byte of 250 asks for 249 characters. The first text runs from 4 to 252, so the
    // second already reaches past the end. The later call claims 100000 bytes, which must be
    // limited to the 256 there are.
    std::memset(data.get(), 250, kSeiItemDataSize);
    OverlayFields fields;
    EXPECT_EQ(SplitLengthPrefixedFields(data.get(), 255, fields), 0);
    EXPECT_EQ(std::strlen(fields[0]), 31u);
    EXPECT_EQ(SplitLengthPrefixedFields(data.get(), 100000, fields), 0);
}

class ProtectedFrame : public testing::Test {
  protected:
    // The keys outlive a test, so without this reset a later test would unscramble with the last
    // pair set here.
    void TearDown() override {
        SetProtectedFrameKeys(kDefaultProtectedHeaderKey, kDefaultProtectedBodyKey);
    }
};

TEST_F(ProtectedFrame, UnscramblesWithTheConfiguredKeys) {
    // 988 bytes plus the 12-byte header give a stored frame of 1000.
    Bytes plain(RealFrames()[1].data.begin(), RealFrames()[1].data.begin() + 988);
    for (auto keys : {std::pair<int, int>{kDefaultProtectedHeaderKey, kDefaultProtectedBodyKey},
                      std::pair<int, int>{0x3C, 0xC3}}) {
        SetProtectedFrameKeys(static_cast<std::uint8_t>(keys.first),
                              static_cast<std::uint8_t>(keys.second));
        const Bytes stored = fixtures::ProtectFrame(plain, "PASSWORD1234");
        ASSERT_EQ(stored.size(), 1000u);
        // Makes sure the body was really changed; otherwise a plain copy would pass the test.
        ASSERT_NE(Bytes(stored.begin() + 12, stored.end()), plain);
        Bytes out(2000, 0xEE);
        char password[kVideoPasswordSize] = {};
        ASSERT_EQ(UnscrambleProtectedFrame(stored.data(), out.data(), out.size(), password, 1000),
                  988);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 988), plain);
        EXPECT_EQ(std::string(password), "PASSWORD1234");
        EXPECT_EQ(out[988], 0xEE);
        // The room given is one byte short of the 988 needed, which must be refused.
        EXPECT_EQ(UnscrambleProtectedFrame(stored.data(), out.data(), 987, password, 1000), -1);
    }
}

TEST_F(ProtectedFrame, PlainAndShortFramesAreCopied) {
    char password[kVideoPasswordSize] = "untouched";
    const Bytes& plain = RealFrames()[2].data;
    Bytes out(plain.size());
    // A frame that begins with a start code is copied whole and the password is left alone, so
    // callers can pass plain and protected frames alike.
    EXPECT_EQ(UnscrambleProtectedFrame(plain.data(), out.data(), out.size(), password,
                                       static_cast<int>(plain.size())),
              static_cast<int>(plain.size()));
    EXPECT_EQ(out, plain);
    EXPECT_STREQ(password, "untouched");

    // Short frames and a protected frame of only its header.
    const Bytes shortFrame = {9, 8, 7, 6, 5};
    EXPECT_EQ(UnscrambleProtectedFrame(shortFrame.data(), out.data(), out.size(), password, 5), 5);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), shortFrame);
    const Bytes headerOnly = fixtures::ProtectFrame({}, "abc");
    // 12 bytes is exactly the header: the password is delivered and the body is empty, so 0 is a
    // success here and not an error.
    EXPECT_EQ(UnscrambleProtectedFrame(headerOnly.data(), out.data(), out.size(), password, 12), 0);
    EXPECT_STREQ(password, "abc");
    EXPECT_EQ(UnscrambleProtectedFrame(plain.data(), nullptr, 0, password, 100), -1);
}

}  // namespace
