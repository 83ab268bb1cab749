#include "platform/disk_files.h"

#include <gtest/gtest.h>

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
    platform::DiskFolder listing(dir.path());
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FindDiskFile(dir.path(), c.asked), c.expected) << c.asked;
        EXPECT_EQ(listing.Find(c.asked), c.expected) << c.asked;
    }
    EXPECT_EQ(platform::DiskFilePath(dir.path(), "index01.bin"), dir.File("index01.bin"));
    EXPECT_EQ(platform::DiskFilePath(dir.path() + "/", "Index00.bin"), dir.File("INDEX00.BIN"));
    EXPECT_EQ(platform::FindDiskFile(dir.File("missing"), "index00.bin"), "");
}

}  // namespace
