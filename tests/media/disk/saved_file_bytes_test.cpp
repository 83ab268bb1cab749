// Bytes kept before a destructive write, put back after it: only what differs is written, a
// file that refuses is named with the system's reason, and a later try still restores it.
#include "media/disk/saved_file_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/disk_files.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/write_refusal.h"

namespace {

using fixtures::ReadFileBytes;
using fixtures::TempFolder;

// Bytes with runs of zeros across pages and a short last page.
std::vector<std::uint8_t> Original() {
    std::vector<std::uint8_t> bytes(3 * 4096 + 100, 0);
    for (std::size_t i = 0; i < 300; ++i) bytes[i] = std::uint8_t(i + 1);
    for (std::size_t i = 2 * 4096; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + 3);
    return bytes;
}

SavedFileBytes Save(const std::string& path, std::uint64_t length) {
    SavedFileBytes saved;
    std::string reason;
    FilePtr f = platform::OpenDiskFileForReading(path);
    EXPECT_TRUE(f && saved.Read(f.get(), length, &reason)) << reason;
    return saved;
}

TEST(SavedFileBytes, PutsBackTheSavedBytesUpToTheExtentWritten) {
    TempFolder dir;
    const std::string path = dir.File("index00.bin");
    const auto original = Original();
    struct Case {
        const char* what;
        std::uint64_t saved, extent;
    } const cases[] = {
        {"the whole file", original.size(), original.size()},
        {"a header object", 68, 68},
        {"more asked than the file holds", original.size() + 5000, ~std::uint64_t{0}},
        {"only the first page written", original.size(), 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::WriteFileOrThrow(path, original);
        const SavedFileBytes saved = Save(path, c.saved);
        EXPECT_EQ(saved.Size(), std::min<std::uint64_t>(c.saved, original.size()));
        std::vector<std::uint8_t> damaged(original.size(), 0xEE);
        fixtures::WriteFileOrThrow(path, damaged);
        std::string reason;
        ASSERT_TRUE(saved.Restore(path, c.extent, &reason)) << reason;
        auto expected = damaged;
        const std::size_t back = std::size_t(std::min(c.extent, saved.Size()));
        std::copy(original.begin(), original.begin() + back, expected.begin());
        EXPECT_EQ(ReadFileBytes(path), expected);
    }
}

TEST(SavedFileBytes, AFileThatRefusesIsNamedAndRestoredOnceItAllowsIt) {
    TempFolder dir;
    const std::string path = dir.File("index01.bin");
    const auto original = Original();
    fixtures::WriteFileOrThrow(path, original);
    const SavedFileBytes saved = Save(path, original.size());
    fixtures::WriteFileOrThrow(path, std::vector<std::uint8_t>(original.size(), 0));
    std::string reason;
    {
        fixtures::WriteRefusal refusal(path);
        if (!refusal.Active()) GTEST_SKIP() << "no way to make a file refuse writes here";
        EXPECT_FALSE(saved.Restore(path, saved.Size(), &reason));
        EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
        EXPECT_GT(reason.size(), path.size() + 2);
    }
    ASSERT_TRUE(saved.Restore(path, saved.Size(), &reason)) << reason;
    EXPECT_EQ(ReadFileBytes(path), original);
    // Unchanged bytes are not written again: a file equal to its saved bytes is left alone
    // even while it refuses writes.
    fixtures::WriteRefusal refusal(path);
    EXPECT_TRUE(saved.Restore(path, saved.Size(), &reason)) << reason;
}

}  // namespace
