/*
 * Checks how a G-sensor text field such as "x:0.52" becomes a number, and how three such fields
 * and two counters become a sample. The parser is tried first on ordinary and malformed texts,
 * then on fields with no terminator; the last test builds whole samples from it.
 */
#include "shell/gsensor_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

TEST(GSensorText, ValueAfterTheFirstColon) {
    struct Case {
        const char* text;
        double value;
    };
    // Parsing stops at the first character that can't continue the number, so "x:1,5" gives 1.
    // With no colon the whole text is read; "a:b:3" gives 0 because "b:3" follows the first colon.
    const Case cases[] = {
        {"x:0.52", 0.52},     {"y:-1.25", -1.25}, {"z: +9.8", 9.8}, {"0.75", 0.75},
        {"x:1.5e1g", 15.0},   {"x:abc", 0.0},     {"x:", 0.0},      {"", 0.0},
        {"a:b:3", 0.0},       {"x:--1", 0.0},     {"x:1e999", 0.0}, {"x:nan", 0.0},
        {"x:\t-0.5;y", -0.5}, {"x:1,5", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(GSensorTextValue(c.text, kGSensorTextSize), c.value);
    }
}

TEST(GSensorText, ReadsNoFurtherThanItsField) {
    // A field filled to its last byte without a NUL: the digits beyond it are not read.
    auto field = std::make_unique<char[]>(kGSensorTextSize);
    // The heap block is exactly the field's size, so a read one byte past it leaves the
    // allocation, where the sanitizer can see it.
    std::memset(field.get(), '1', kGSensorTextSize);
    field[0] = 'x';
    field[1] = ':';
    EXPECT_DOUBLE_EQ(GSensorTextValue(field.get(), kGSensorTextSize),
                     111111111111111111111111111111.0);

    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        for (std::size_t i = 0; i < kGSensorTextSize; ++i)
            field[i] = static_cast<char>(random() % 256);
        (void)GSensorTextValue(field.get(), kGSensorTextSize);  // the sanitizer watches the reads
    }
    EXPECT_DOUBLE_EQ(GSensorTextValue(nullptr, kGSensorTextSize), 0.0);
}

TEST(GSensorText, SamplesOnlyAfterTheFirstCounter) {
    EXPECT_FALSE(MakeGSensorSample("x:1", "y:2", "z:3", 10, 10));
    EXPECT_FALSE(MakeGSensorSample("x:1", "y:2", "z:3", 10, 9));
    EXPECT_FALSE(MakeGSensorSample(nullptr, "y:2", "z:3", 1, 5));
    // The index is the counter less the first one, 14 - 10 = 4, so the lowest index a sample can
    // have is 1.
    std::optional<GSensorSample> sample = MakeGSensorSample("x:1", "y:-2", "z:0.5", 10, 14);
    ASSERT_TRUE(sample);
    EXPECT_DOUBLE_EQ(sample->x, 1);
    EXPECT_DOUBLE_EQ(sample->y, -2);
    EXPECT_DOUBLE_EQ(sample->z, 0.5);
    EXPECT_EQ(sample->index, 4u);
}

}  // namespace
