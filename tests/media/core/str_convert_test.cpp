/*
 * Checks CStrConvert, which holds one text in a wide and a narrow form and derives either from the
 * other through a code page, and the separate UTF-8 functions for file names. The tests set one
 * form and read both, covering text the code page cannot hold, null input and copies into short
 * buffers.
 */
#include "media/core/str_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "中文测试" and "é" in code page 936.
const char kChineseGbk[] = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";
const wchar_t kChineseWide[] = L"\u4E2D\u6587\u6D4B\u8BD5";

TEST(StrConvert, ChineseRoundTripsThroughCodePage936) {
    // Code page 0 must give the same bytes as 936.
    for (int codePage : {936, 0}) {
        CStrConvert s;
        s.SetCodePage(codePage);
        s.SetWide(kChineseWide);
        ASSERT_NE(s.GetNarrow(), nullptr);
        EXPECT_STREQ(s.GetNarrow(), kChineseGbk) << codePage;
        EXPECT_STREQ(s.GetWide(), kChineseWide);

        CStrConvert back;
        back.SetCodePage(codePage);
        back.AssignNarrow(s.GetNarrow());
        EXPECT_STREQ(back.GetWide(), kChineseWide) << codePage;
        EXPECT_STREQ(back.GetNarrow(), kChineseGbk);
    }
}

TEST(StrConvert, UnconvertibleAndInvalidInputBecomesQuestionMarks) {
    struct WideCase {
        const wchar_t* wide;
        const char* narrow;
    };
    // Hangul and an emoji lie outside code page 936.
    for (const WideCase& c :
         {WideCase{L"a\uD55Cb", "a?b"}, WideCase{L"\U0001F600\u4E2D", "?\xD6\xD0"},
          WideCase{L"\u00E9", "\xA8\xA6"}, WideCase{L"", ""}}) {
        CStrConvert s;
        s.SetWide(c.wide);
        EXPECT_STREQ(s.GetNarrow(), c.narrow);
    }
    // The first literal below is split because a hex escape would otherwise take in the following
    // A as a digit. A bad byte costs one question mark and conversion resumes right after it.
    struct NarrowCase {
        const char* narrow;
        const wchar_t* wide;
    };
    // 0xFF is no byte of 936; a lead byte cut off by the terminator is incomplete.
    for (const NarrowCase& c :
         {NarrowCase{"\xFF"
                     "A",
                     L"?A"},
          NarrowCase{"A\xD6", L"A?"}, NarrowCase{"\xD6\xD0\xFF\xCE\xC4", L"\u4E2D?\u6587"}}) {
        CStrConvert s;
        s.SetNarrow(c.narrow);
        EXPECT_STREQ(s.GetWide(), c.wide) << c.narrow;
        // The narrow form stays as it was set, bad bytes included; it is not rebuilt from the wide
        // text with its question marks.
        EXPECT_STREQ(s.GetNarrow(), c.narrow);
    }
}

TEST(StrConvert, NullEmptiesBothCopies) {
    CStrConvert s;
    EXPECT_EQ(s.GetWide(), nullptr);
    s.SetNarrow("abc");
    // Setting either form to null also drops the other, so no stale "abc" remains.
    s.SetWide(nullptr);
    EXPECT_EQ(s.GetWide(), nullptr);
    EXPECT_EQ(s.GetNarrow(), nullptr);
    s.SetWide(L"abc");
    s.SetNarrow(nullptr);
    EXPECT_EQ(s.GetWide(), nullptr);
    EXPECT_EQ(s.GetNarrow(), nullptr);
}

TEST(StrConvert, CopiesAreCutToTheBufferAndTerminated) {
    CStrConvert s;
    s.SetWide(L"abcdef");
    wchar_t wide[4] = {L'x', L'x', L'x', L'x'};
    // The size counts characters with the terminator: 4 leaves room for three.
    s.CopyWide(wide, 4);
    EXPECT_STREQ(wide, L"abc");
    char narrow[8] = "-------";
    s.CopyNarrow(narrow, sizeof(narrow));
    EXPECT_STREQ(narrow, "abcdef");
    char one[1] = {'x'};
    s.CopyNarrow(one, 1);
    EXPECT_EQ(one[0], '\0');
    s.CopyNarrow(nullptr, 10);  // ignored
    s.CopyWide(wide, 0);        // ignored
    EXPECT_STREQ(wide, L"abc");

    CStrConvert unset;
    // An object never set still writes a terminator, which clears the "abcdef" left in the buffer.
    unset.CopyNarrow(narrow, sizeof(narrow));
    EXPECT_STREQ(narrow, "");
}

TEST(StrConvert, TraditionalMappingLeavesTextOnA936System) {
    char text[sizeof(kChineseGbk)];
    std::copy(std::begin(kChineseGbk), std::end(kChineseGbk), text);
    CStrConvert::ToTraditionalChinese(text, sizeof(text));
    EXPECT_STREQ(text, kChineseGbk);
}

TEST(StrConvert, FileNameBytesAreUtf8) {
    EXPECT_EQ(WideToUtf8(L"/tmp/\u4E2D.qbv"), "/tmp/\xE4\xB8\xAD.qbv");
    EXPECT_EQ(Utf8ToWide("/tmp/\xE4\xB8\xAD.qbv"), L"/tmp/\u4E2D.qbv");
    // A character beyond U+FFFF takes four UTF-8 bytes.
    EXPECT_EQ(WideToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

}  // namespace
