/*
 * Checks how names are matched on disk without regard to case, and which directory entries can be
 * opened for writing. Both tests fill temporary folders and then run a table of names through the
 * functions under test. Lookups go through a one-off search and through a folder listing, which
 * must agree. The writing test finally looks at the link targets, since a refused open must also
 * leave nothing behind.
 */
#include "platform/disk_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/fixtures/recorder_disk_builder.h"

namespace {

TEST(DiskFiles, FindsFilesWhateverTheirCase) {
    fixtures::TempFolder dir;
    fixtures::WriteFileBytes(dir.File("INDEX00.BIN"), {1});
    fixtures::WriteFileBytes(dir.File("zeb00001.qbv"), {2});
    fixtures::WriteFileBytes(dir.File("Zeb00001.QBV"), {3});
    std::filesystem::create_directory(dir.File("event00.bin"));

    struct Case {
        const char* asked;
        std::string expected;
    } cases[] = {
        {"index00.bin", dir.File("INDEX00.BIN")},
        {"INDEX00.BIN", dir.File("INDEX00.BIN")},
        {"ZEB00001.qbv", dir.File("Zeb00001.QBV")},  // several: the first in name order
        {"zeb00001.qbv", dir.File("zeb00001.qbv")},  // an exact match wins
        {"event00.bin", ""},                         // folders are not files
        {"index01.bin", ""},
        {"", ""},
    };
    // Made after the folder is filled, so the test holds whether names are read here or at each
    // lookup.
    platform::DiskFolder listing(dir.path());
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FindDiskFile(dir.path(), c.asked), c.expected) << c.asked;
        EXPECT_EQ(listing.Find(c.asked), c.expected) << c.asked;
    }
    // A path comes back even when no such file exists: the asked name is then joined to the folder
    // as it stands.
    EXPECT_EQ(platform::DiskFilePath(dir.path(), "index01.bin"), dir.File("index01.bin"));
    EXPECT_EQ(platform::DiskFilePath(dir.path() + "/", "Index00.bin"), dir.File("INDEX00.BIN"));
    EXPECT_EQ(platform::FindDiskFile(dir.File("missing"), "index00.bin"), "");
}

TEST(DiskFiles, WritesOnlyToRegularFilesNeverThroughALink) {
    fixtures::TempFolder dir, elsewhere;
    const std::string target = elsewhere.File("precious.bin");
    fixtures::WriteFileBytes(target, {9, 9, 9});
    fixtures::WriteFileBytes(dir.File("plain.bin"), {1, 2, 3});
    ASSERT_EQ(symlink(target.c_str(), dir.File("link.bin").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.File("new.bin").c_str(), dir.File("dangling.bin").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo.bin").c_str(), 0644), 0);  // an open would wait for a writer
    std::filesystem::create_directory(dir.File("folder.bin"));

    struct Case {
        const char* name;
        bool updates, creates;
    } const cases[] = {
        {"plain.bin", true, true},      {"missing.bin", false, true}, {"link.bin", false, false},
        {"dangling.bin", false, false}, {"fifo.bin", false, false},   {"folder.bin", false, false},
    };
    // Update is tried before creation: in the other order missing.bin would already exist when
    // opened for update.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::OpenDiskFileForUpdate(dir.File(c.name)) != nullptr, c.updates)
            << c.name;
        EXPECT_EQ(platform::CreateDiskFile(dir.File(c.name)) != nullptr, c.creates) << c.name;
    }
    EXPECT_EQ(fixtures::ReadFileBytes(target), (std::vector<std::uint8_t>{9, 9, 9}));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.File("new.bin")));
    EXPECT_TRUE(fixtures::ReadFileBytes(dir.File("plain.bin")).empty()) << "created anew";

    fixtures::WriteFileBytes(dir.File("plain.bin"), {1, 2, 3});
    FilePtr f = platform::OpenDiskFileForUpdate(dir.File("plain.bin"));
    ASSERT_TRUE(f);
    // Opening for update must neither empty the file nor append: one byte at the start turns 1, 2,
    // 3 into 7, 2, 3.
    ASSERT_EQ(std::fwrite("\x07", 1, 1, f.get()), 1u);
    // The byte may still be in the stdio buffer, so the file is closed before it is read back.
    f.reset();
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("plain.bin")), (std::vector<std::uint8_t>{7, 2, 3}));
}

}  // namespace
