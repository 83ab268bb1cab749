// A recorder disk whose index copy A fails its check while copy B is sound, served to the
// real korvane-player through the fault disk, whose writes to copy A fail as a dying card's
// do. The search repairs copy A from copy B: it leaves copy A as it was before the search or
// equal to copy B, never cut short; the list shows the disk's ten recordings either way; a
// repair that failed is told once, with the system's reason, and a later search with the
// fault gone repairs it. The mount is made in a mount namespace of the test's own, which the
// player inherits.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "browse/search/search_dlg.h"
#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/fault_disk.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kRecordings = 10;
constexpr std::uint32_t kFiles = 12;  // index copies of 512 + 12 x 8208 = 99,008 bytes
const std::string kCopyA = "INDEX00.bin";
const std::string kCopyB = "INDEX01.bin";

// Ten one-second manual recordings of channel 1 an hour ago, one per recording file; the
// copies named as a recorder's card shows them.
void WriteTenRecordings(const std::string& root) {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = kFiles;
    const std::uint32_t start = RecorderNow() - 3600;
    for (int i = 0; i < kRecordings; ++i)
        spec.recordings.push_back(CounterRecording(static_cast<std::uint32_t>(i), 1,
                                                   start + 10u * std::uint32_t(i), 1, 0, 176, 144));
    fixtures::WriteRecorderDisk(root, spec);
    fs::rename(root + "/index00.bin", root + "/" + kCopyA);
    fs::rename(root + "/index01.bin", root + "/" + kCopyB);
}

enum class Fault { kNone, kNoSpaceAfter5000, kFailOnSecondWrite, kFailOnFirstWrite };
enum class Outcome { kRepaired, kAsBefore, kEither };

struct Case {
    const char* what;
    bool badChecksum;    // one header byte changed: the check sum's
    std::size_t cutTo;   // copy A cut to this length (0: whole)
    std::size_t alsoAt;  // another byte of copy A changed at this offset (0: none)
    Fault fault;
    Outcome outcome;
    bool showBox;  // the message shown as a box and answered by a key, for a look at it
};

void SetFault(fixtures::FaultDisk& disk, Fault fault) {
    switch (fault) {
        case Fault::kNone:
            break;
        case Fault::kNoSpaceAfter5000:
            disk.WriteFailAfter(kCopyA, 5000, ENOSPC);
            break;
        case Fault::kFailOnSecondWrite:
            disk.WriteFailOn(kCopyA, 2, EIO);
            break;
        case Fault::kFailOnFirstWrite:
            disk.WriteFailOn(kCopyA, 1, EIO);
            break;
    }
}

// What the message names as the reason for the fault's errno, in the shown language.
QString ReasonOf(Fault fault) {
    if (fault == Fault::kNoSpaceAfter5000) return GetLangText("MessageWhyNoSpace");
    return QString::fromLocal8Bit(std::strerror(EIO));
}

class IndexRepairJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        g_language = 1;
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        ASSERT_TRUE(folder_.Ready());
        ASSERT_TRUE(
            platform::WriteProfileString(folder_.File("Vevavuviz.dat"), "XML", "Language", "1"));
        store_ = base_.File("store");
        card_ = base_.File("card");
        fs::create_directories(store_);
        fs::create_directories(card_);
        WriteTenRecordings(store_);
        copyB_ = fixtures::ReadFileBytes(store_ + "/" + kCopyB);
        ASSERT_EQ(copyB_.size(), index_file_length(kFiles));
        disk_ = std::make_unique<fixtures::FaultDisk>(mounts_, store_, card_);
        if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why();
    }
    void TearDown() override { disk_.reset(); }

    // Copy A as the case damages it, written straight into the store (not through the card).
    std::vector<std::uint8_t> DamageCopyA(const Case& c) {
        std::vector<std::uint8_t> a = copyB_;
        if (c.badChecksum) a[508] = std::uint8_t(a[508] + 1);
        if (c.alsoAt != 0) a[c.alsoAt] = std::uint8_t(a[c.alsoAt] ^ 0x5A);
        if (c.cutTo != 0) a.resize(c.cutTo);
        fixtures::WriteFileOrThrow(store_ + "/" + kCopyA, a);
        return a;
    }
    std::vector<std::uint8_t> CopyA() const {
        return fixtures::ReadFileBytes(store_ + "/" + kCopyA);
    }

    fixtures::TempFolder base_;
    fixtures::TestMounts mounts_;  // undone before the folder goes
    std::unique_ptr<fixtures::FaultDisk> disk_;
    PlayerFolder folder_;
    std::string store_, card_;
    std::vector<std::uint8_t> copyB_;
};

TEST_F(IndexRepairJourney, AFailedRepairLeavesCopyAAsItWasAndIsToldOnce) {
    const Case cases[] = {
        {"control: writes work", true, 0, 0, Fault::kNone, Outcome::kRepaired, false},
        // Either end is sound here; a repair that writes only the sector that differs gets
        // through both faults.
        {"ENOSPC after 5,000 bytes", true, 0, 0, Fault::kNoSpaceAfter5000, Outcome::kEither, false},
        {"EIO on the second write", true, 0, 0, Fault::kFailOnSecondWrite, Outcome::kEither, false},
        {"EIO on the first write", true, 0, 0, Fault::kFailOnFirstWrite, Outcome::kAsBefore, true},
        // The header and an entry of recording file 9, far apart: the second write fails
        // after the first has changed copy A.
        {"two places apart, EIO on the second write", true, 0, 512 + 16 * kFiles + 8192 * 9 + 40,
         Fault::kFailOnSecondWrite, Outcome::kAsBefore, false},
        // As a repair that stopped short left it; the card has no room for the rest.
        {"cut short to 5,000 bytes, ENOSPC after 5,000 bytes", false, 5000, 0,
         Fault::kNoSpaceAfter5000, Outcome::kAsBefore, false},
    };
    const QString pathA = QString::fromStdString(card_ + "/" + kCopyA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disk_->ClearFaults();
        const std::vector<std::uint8_t> before = DamageCopyA(c);
        SetFault(*disk_, c.fault);

        const QString log = folder_.File(QStringLiteral("prompts-%1.log").arg(&c - cases));
        QStringList env{"KORVANE_PROMPT_LOG=" + log,
                        "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(card_),
                        "SDL_AUDIODRIVER=dummy"};
        if (!c.showBox) env << "KORVANE_PROMPT_SCRIPT=" + folder_.File("answers.txt");
        XServer x;
        Screen screen;
        PlayerProcess player(folder_, InstanceName("index-repair"), 1080, env);
        const std::optional<xcb_window_t> found = player.WaitForWindow(x);
        ASSERT_TRUE(found.has_value());
        const xcb_window_t window = *found;
        const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
        ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
        auto lines = [&] { return TextLines(screen.Grab(window), list.adjusted(2, 2, -2, -2)); };
        auto prompts = [&] { return LogLines(log).join('\n').toStdString(); };
        const int emptyLines = lines();

        ASSERT_TRUE(ClickAndRest(window, PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)));
        if (c.showBox) {
            // The box comes before the rows, unless nothing is told.
            std::optional<xcb_window_t> box;
            WaitUntil(
                [&] {
                    for (xcb_window_t w : x.WindowsOf(player.Pid()))
                        if (w != window) box = w;
                    return box.has_value() || lines() == emptyLines + kRecordings;
                },
                kPatience);
            EXPECT_TRUE(box.has_value()) << "the failure is told in a box";
            if (box) {
                // Once it has painted its text and holds still, a picture of it for a look.
                const QSize size = screen.Size(*box);
                ASSERT_TRUE(WaitForStill(screen, *box, QRect(QPoint(0, 0), size), kPatience));
                screen.Save(*box, "index-repair-failed");
                ASSERT_TRUE(MoveTo(*box, QPoint(size.width() / 2, size.height() / 2)) &&
                            Keys({"Return"}));
            }
        }
        // Copy B's rows, whatever became of copy A.
        ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines + kRecordings; }, kPatience))
            << lines() - emptyLines << " rows; " << prompts();
        screen.Save(window, QStringLiteral("index-repair-%1").arg(&c - cases));
        const std::vector<std::uint8_t> after = CopyA();
        const bool repaired = after == copyB_;
        const bool asBefore = after == before;
        std::printf("%s: copy A %zu bytes after the search (%s)\n", c.what, after.size(),
                    repaired   ? "equal to copy B"
                    : asBefore ? "as before"
                               : "neither");
        EXPECT_TRUE(repaired || asBefore) << "copy A cut or changed: " << after.size() << " bytes";
        if (c.outcome == Outcome::kRepaired) {
            EXPECT_TRUE(repaired);
        }
        if (c.outcome == Outcome::kAsBefore) {
            EXPECT_TRUE(asBefore);
        }

        if (!repaired) {
            // The fault gone, the next search repairs copy A.
            disk_->ClearFaults();
            ASSERT_TRUE(ClickAndRest(window, PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)));
            EXPECT_TRUE(WaitUntil([&] { return CopyA() == copyB_; }, kPatience))
                << "repaired by a later search; copy A " << CopyA().size() << " bytes";
            EXPECT_TRUE(WaitUntil([&] { return lines() == emptyLines + kRecordings; }, kPatience));
        }
        x.Close(window);
        ASSERT_TRUE(player.WaitForExit(kPatience));

        // Told once where the repair failed, naming copy A and the reason; nothing otherwise.
        const QStringList told = LogLines(log);
        std::printf("%s: told %s\n", c.what, prompts().c_str());
        if (repaired) {
            EXPECT_TRUE(told.isEmpty()) << prompts();
            continue;
        }
        EXPECT_EQ(told.size(), 1) << prompts();
        if (told.isEmpty()) continue;
        const QString expected =
            GetLangText("MessageIndexRepairFail").arg(pathA, ReasonOf(c.fault));
        EXPECT_TRUE(told[0].contains(expected))
            << prompts() << "\nwanted " << expected.toStdString();
    }
}

}  // namespace
