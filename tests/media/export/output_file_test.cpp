// The cleaning of a folder's stale temporaries reads names and files of a disk that anything
// may have written: only a regular file of a temporary's name, held by no writer, goes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "media/export/output_files.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StaleTemporaries, OnlyUnheldRegularFilesOfATemporarysNameGo) {
    fixtures::TempFolder folder, elsewhere;
    const std::string kept = elsewhere.File("kept.avi");
    std::ofstream(kept) << "kept";
    // Names that are no temporary's, or nearly.
    const std::vector<std::string> others = {".part",
                                             "..part",
                                             ".a..part",
                                             ".a.1..part",
                                             ".a..1.part",
                                             ".a.x1.0.part",
                                             "a.avi.1.0.part",
                                             ".a.avi.12345678901.0.part",
                                             ".a.0000000g-00000000.part",
                                             ".a.00000000_00000000.part",
                                             ".a.00000000-0000000.part",
                                             "\xff\xfe.1.2.part"};
    for (const std::string& name : others) std::ofstream(folder.File(name)) << "x";
    // Of a temporary's name, but a folder, a fifo and a link to a file elsewhere.
    fs::create_directory(folder.File(".b.avi.00000000-00000001.part"));
    ASSERT_EQ(mkfifo(folder.File(".c.avi.00000000-00000002.part").c_str(), 0600), 0);
    fs::create_symlink(kept, folder.File(".d.avi.00000000-00000003.part"));
    // A temporary held by its writer now.
    OutputFile live(folder.File("e.avi"));
    ASSERT_TRUE(live.Create(nullptr));
    std::vector<std::string> want = others;
    for (const char* n : {".b.avi.00000000-00000001.part", ".c.avi.00000000-00000002.part",
                          ".d.avi.00000000-00000003.part"})
        want.push_back(n);
    want.push_back(fs::path(live.TemporaryName()).filename());
    // Stale ones, of both forms: these go.
    for (const char* n :
         {".f.avi.0badcafe-00c0ffee.part", ".g.avi.1.0.part", ".h.avi.4294967295.4294967295.part"})
        std::ofstream(folder.File(n)) << "stale";
    std::sort(want.begin(), want.end());

    RemoveStaleTemporaries(folder.path());
    EXPECT_EQ(Names(folder.path()), want);
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    EXPECT_FALSE(IsTargetBeingWritten(folder.File("f.avi")));
    EXPECT_TRUE(IsTargetBeingWritten(folder.File("e.avi")));
    EXPECT_FALSE(IsTargetBeingWritten(folder.File("e.avi"), live.TemporaryName()));
}

}  // namespace
