// ctest: realtime
// Clearing a recorder disk of 8,000 recording files (what a 2 TB disk holds) through the real
// korvane-player: the clearing dialog's bar is seen at several positions between empty and full
// as the job goes, and the disk ends cleared with "MessageFormatFinish".
#include <QElapsedTimer>
#include <filesystem>
#include <optional>

#include "browse/search/search_dlg.h"
#include "media/disk/recorder_index.h"
#include "platform/disk_files.h"
#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/recorder_disk_builder.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr std::uint32_t kFiles = 8000;
// The clearing dialog's bar, in the dialog, and the colour of its empty part.
const QRect kBar(12, 16, 276, 22);
const QRgb kEmpty = qRgb(119, 120, 124);

// The first top-level window of the player titled `title` other than `main` and `former`.
std::optional<xcb_window_t> WindowTitled(XServer& x, qint64 pid, xcb_window_t main,
                                         const QString& title, xcb_window_t former = 0) {
    for (xcb_window_t w : x.WindowsOf(pid))
        if (w != main && w != former && x.Title(w) == title) return w;
    return std::nullopt;
}

// How far the bar is filled, in pixels, read along its top rows (clear of the percentage).
std::optional<int> FilledPixels(Screen& screen, xcb_window_t dialog) {
    const QImage bar = screen.Grab(dialog, kBar);
    if (bar.isNull()) return std::nullopt;
    int filled = 0;
    while (filled < bar.width() && bar.pixel(filled, 2) != kEmpty) ++filled;
    return filled;
}

TEST(PlayerClearProgress, TheBarMovesAsTheFilesOfALargeDiskAreCleared) {
    g_language = 1;
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    const std::string rec = folder.File("REC").toStdString();
    fs::create_directories(rec + "/QUOBDVR");
    fixtures::IndexImage image(kFiles);
    for (std::uint32_t f = 0; f < kFiles; ++f) {
        image.SetEntries(f, {fixtures::MakeEntry(0x08, 1, 1000 + f * 10, 1009 + f * 10, 0, 200)});
        image.AddUsedFile(f, 1);
        fixtures::WritePlainZebFile(rec, f, 300, 7);
    }
    fixtures::WriteIndexCopies(rec, image);
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "Language", "1"));
    const QString log = folder.File("prompts.log");
    XServer x;
    PlayerProcess player(
        folder, InstanceName("clearprogress"), 1080,
        {"KORVANE_PROMPT_LOG=" + log, "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(rec)});
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    Screen screen;
    ASSERT_TRUE(WaitForTabRow(screen, window, kPatience));
    ASSERT_TRUE(ClickAt(window, TabCentre(kPageSearch)));
    ASSERT_TRUE(ClickAt(window, PageControlAt<CSearchDlg>(CSearchDlg::kIdEmpty)));

    const QString prompt = GetLangText("MessagePrompt");
    std::optional<xcb_window_t> question;
    ASSERT_TRUE(WaitUntil(
        [&] { return (question = WindowTitled(x, player.Pid(), window, prompt)).has_value(); },
        kPatience));
    // Yes is not the default: the user moves to it first.
    const QSize size = screen.Size(*question);
    ASSERT_TRUE(MoveTo(*question, QPoint(size.width() / 2, size.height() / 2)));
    ASSERT_TRUE(Keys({"shift+Tab", "space"}));

    // The bar as it goes, until the finished message comes.
    const QString title = GetLangText("T_FormatProgressTitle");
    std::vector<std::pair<qint64, int>> positions;  // ms since the answer, pixels filled
    std::optional<xcb_window_t> finished;
    bool shot = false;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (const auto dialog = WindowTitled(x, player.Pid(), window, title)) {
                const std::optional<int> filled = FilledPixels(screen, *dialog);
                if (filled && (positions.empty() || positions.back().second != *filled)) {
                    positions.emplace_back(clock.elapsed(), *filled);
                    if (!shot && *filled > 0 && *filled < kBar.width()) {
                        screen.Save(*dialog, "clearing-progress");
                        shot = true;
                    }
                }
            }
            finished = WindowTitled(x, player.Pid(), window, prompt, *question);
            return finished.has_value();
        },
        kPatience));
    QStringList seen;
    for (const auto& [ms, filled] : positions)
        seen << QStringLiteral("%1 ms: %2%").arg(ms).arg(filled * 100 / kBar.width());
    std::printf("bar positions: %s\n", qPrintable(seen.join(", ")));
    const int between = int(std::count_if(positions.begin(), positions.end(), [](const auto& p) {
        return p.second > 0 && p.second < kBar.width();
    }));
    EXPECT_GE(between, 3) << seen.join(", ").toStdString();

    const QSize boxSize = screen.Size(*finished);
    ASSERT_TRUE(MoveTo(*finished, QPoint(boxSize.width() / 2, boxSize.height() / 2)));
    ASSERT_TRUE(Keys({"Return"}));
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= 2; }, kPatience));
    EXPECT_TRUE(LogLines(log).at(1).contains(GetLangText("MessageFormatFinish")))
        << LogLines(log).at(1).toStdString();
    FilePtr copyB(std::fopen(platform::DiskFilePath(rec, "index01.bin").c_str(), "rb"));
    EXPECT_EQ(index_verify_file(copyB.get()), 1);
    EXPECT_EQ(fixtures::ReadFileBytes(rec + "/" + fixtures::ZebFileName(kFiles - 1)).at(0), 0);

    x.Close(window);
    EXPECT_TRUE(player.WaitForExit(kPatience));
}

}  // namespace
