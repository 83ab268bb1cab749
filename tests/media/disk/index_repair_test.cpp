// The repair of index copy A from copy B over a disk whose writes to copy A fail: it ends
// with copy A equal to copy B or as it was, says why when it failed, and says so when its
// own writes could not be undone either.
#include "media/disk/index_repair.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// 512 + 16 * 12 + 8192 * 12 = 99008.
constexpr std::uint32_t kFiles = 12;                                 // 99,008 bytes
// Works out to 74472, in sector 145 counting from 0. Changed together with byte 508 in sector 0,
// it forces two separate writes.
constexpr std::size_t kFarAway = 512 + 16 * kFiles + 8192 * 9 + 40;  // an entry of file 9

// A sound index copy with a few recordings (copy B).
Bytes CopyB() {
    fixtures::IndexImage image(kFiles);
    for (std::uint32_t n = 0; n < 3; ++n)
        image.SetEntries(n,
                         {fixtures::MakeEntry(0x08, 1, 1000 + 100 * n, 1050 + 100 * n, 0, 4096)});
    for (std::uint32_t n = 0; n < 3; ++n) image.AddUsedFile(n, 1);
    return image.Bytes();
}

// The faults apply to writes to copy A. A failing first or second write reports EIO, and spent
// room reports ENOSPC.
enum class Fault { kNone, kFailOnFirstWrite, kFailOnSecondWrite, kNoSpaceAfter };

struct Case {
    const char* what;
    // Builds copy A's starting content from copy B, so each case states only how the two differ.
    std::function<std::optional<Bytes>(const Bytes& b)> copyA;  // nullopt: missing
    Fault fault;
    std::uint64_t limit;  // bytes, for kNoSpaceAfter
    bool repaired;
    int error;         // the failure's reason
    int restoreError;  // not 0: copy A is left neither as it was nor equal to B
};

// Works on its own copy, so copy B stays as it is. XOR with a nonzero value changes the byte
// whatever it held, but a position given twice would change back. Positions must lie inside the
// file.
Bytes Changed(Bytes a, std::initializer_list<std::size_t> at) {
    for (std::size_t i : at) a[i] ^= 0x5A;
    return a;
}

// Gives each test a disk seen through two folders: "store" holds the files, and "card" shows them
// with the faults applied. Tests prepare and inspect files in store, where no fault interferes,
// and run the repair on card.
class IndexRepairTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipped, not failed, where the system does not allow the mounts, since that says nothing
        // about the repair.
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        fs::create_directories(base_.File("store"));
        fs::create_directories(base_.File("card"));
        disk_ =
            std::make_unique<fixtures::FaultDisk>(mounts_, base_.File("store"), base_.File("card"));
        if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why();
    }
    // The disk goes before the mounts and the folder it was built on. This also runs after a skip
    // in SetUp, when disk_ may still be null, which reset() accepts.
    void TearDown() override { disk_.reset(); }

    fixtures::TempFolder base_;
    fixtures::TestMounts mounts_;  // undone before the folder goes
    std::unique_ptr<fixtures::FaultDisk> disk_;
};

TEST_F(IndexRepairTest, EndsEqualToCopyBOrAsItWasAndSaysWhy) {
    const Bytes b = CopyB();
    const Case cases[] = {
        {"one sector differs, writes work", [](const Bytes& b) { return Changed(b, {508}); },
         Fault::kNone, 0, true, 0, 0},
        {"one sector differs, a full card: written in place",
         [](const Bytes& b) { return Changed(b, {508}); }, Fault::kNoSpaceAfter, 512, true, 0, 0},
        {"the first write fails", [](const Bytes& b) { return Changed(b, {508}); },
         Fault::kFailOnFirstWrite, 0, false, EIO, 0},
        {"two sectors apart, the second write fails: the first put back",
         [](const Bytes& b) {
             // The first write succeeds and the second fails, so sector 0 already equals copy B
             // and has to be written back to its old, different content.
             return Changed(b, {508, kFarAway});
         },
         Fault::kFailOnSecondWrite, 0, false, EIO, 0},
        {"cut short, no room for the rest: cut back",
         [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 5000); }, Fault::kNoSpaceAfter,
         5000, false, ENOSPC, 0},
        {"cut short, writes work",
         [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 5000); }, Fault::kNone, 0, true,
         0, 0},
        {"longer than copy B, writes work",
         [](const Bytes& b) {
             // Needs both kinds of change: a corrected sector and the removal of 3000 surplus
             // bytes.
             Bytes a = Changed(b, {508});
             a.resize(b.size() + 3000, 0x77);
             return a;
         },
         Fault::kNone, 0, true, 0, 0},
        {"longer than copy B, the first write fails",
         [](const Bytes& b) {
             // The surplus tail has to survive the failure, so a file cut short before its writes
             // succeeded, and not restored, would show up here.
             Bytes a = Changed(b, {508});
             a.resize(b.size() + 3000, 0x77);
             return a;
         },
         Fault::kFailOnFirstWrite, 0, false, EIO, 0},
        {"missing, writes work", [](const Bytes&) { return std::optional<Bytes>(); }, Fault::kNone,
         0, true, 0, 0},
        {"missing, the second write fails: removed again",
         [](const Bytes&) { return std::optional<Bytes>(); }, Fault::kFailOnSecondWrite, 0, false,
         EIO, 0},
        // A card that refuses every write once its room is spent cannot be put back.
        {"no room left even to put back",
         [](const Bytes& b) {
             // Room for 600 bytes takes one 512-byte sector and leaves 88, too little for the
             // second. Writing the first one back then fails as well, hence the two ENOSPC values.
             return Changed(b, {508, kFarAway});
         },
         Fault::kNoSpaceAfter, 600, false, ENOSPC, ENOSPC},
    };
    const std::string storeA = base_.File("store/index00.bin");
    const std::string cardA = base_.File("card/index00.bin");
    const std::string cardB = base_.File("card/index01.bin");
    fixtures::WriteFileOrThrow(base_.File("store/index01.bin"), b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults of the previous case must be gone before this one is set up, and the new ones are
        // armed only once copy A is in place.
        disk_->ClearFaults();
        const std::optional<Bytes> before = c.copyA(b);
        fs::remove(storeA);
        if (before) fixtures::WriteFileOrThrow(storeA, *before);
        if (c.fault == Fault::kFailOnFirstWrite) disk_->WriteFailOn("index00.bin", 1);
        if (c.fault == Fault::kFailOnSecondWrite) disk_->WriteFailOn("index00.bin", 2);
        if (c.fault == Fault::kNoSpaceAfter) disk_->WriteFailAfter("index00.bin", c.limit);

        IndexRepairFailure failure;
        const bool repaired = RepairIndexCopy(cardB, cardA, &failure);
        EXPECT_EQ(repaired, c.repaired);
        // The path is filled in on success too; there both error values stay 0.
        EXPECT_EQ(failure.path, cardA);
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(failure.restoreError, c.restoreError);
        const bool exists = fs::exists(storeA);
        const Bytes after = exists ? fixtures::ReadFileBytes(storeA) : Bytes();
        if (c.repaired) {
            EXPECT_EQ(after, b);
        } else if (c.restoreError == 0) {
            EXPECT_EQ(exists, before.has_value());
            if (before) {
                // Compared as a bool so that a mismatch prints a size and not some 99,000 bytes.
                EXPECT_TRUE(after == *before) << after.size() << " bytes";
            }
        }
        // Copy B is the source and must come through every case untouched, failed ones included.
        EXPECT_EQ(fixtures::ReadFileBytes(base_.File("store/index01.bin")), b);
    }
}

TEST(IndexRepair, ALinkInCopyAsPlaceIsRefusedAndNotFollowed) {
    fixtures::TempFolder dir;
    const Bytes b = CopyB();
    fixtures::WriteFileOrThrow(dir.File("index01.bin"), b);
    // One byte away from copy B, so a repair that followed the link would change this file and be
    // noticed.
    const Bytes target = Changed(b, {508});
    fixtures::WriteFileOrThrow(dir.File("elsewhere.bin"), target);
    ASSERT_EQ(::symlink(dir.File("elsewhere.bin").c_str(), dir.File("index00.bin").c_str()), 0);
    IndexRepairFailure failure;
    EXPECT_FALSE(RepairIndexCopy(dir.File("index01.bin"), dir.File("index00.bin"), &failure));
    // ELOOP is what open() reports for a symbolic link when told not to follow links.
    EXPECT_EQ(failure.error, ELOOP);
    EXPECT_EQ(failure.restoreError, 0);
    EXPECT_EQ(fixtures::ReadFileBytes(dir.File("elsewhere.bin")), target);
    // The link itself must remain, not be replaced by a regular file with copy B's content.
    EXPECT_TRUE(fs::is_symlink(dir.File("index00.bin")));
}

}  // namespace
