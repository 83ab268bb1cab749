// The sample disk tools/run.sh makes for a newcomer: a recorder disk the player finds, whose
// index lists four channels of three consecutive minutes inside the search page's default
// range (the first of this year to now), with every event type and manual on all of them, and
// whose frames carry the private data. The tool answers --help and refuses unknown options.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/disk/recorder_index.h"
#include "media/stream/sei_private_data.h"
#include "platform/program_dir.h"
#include "shell/recorder_drives.h"

namespace {

QString Tool() {
    return QString::fromStdString(platform::ProgramDirUtf8()) + "/make_sample_disk";
}

// Now on the recorder's clock: local wall time counted as if it were UTC.
std::uint32_t LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::uint32_t>(now + local.tm_gmtoff);
}

// The search page's default start: the first of this year, 00:00, on the same clock.
std::uint32_t YearStart(std::uint32_t localNow) {
    const std::time_t at = localNow;
    std::tm t{};
    gmtime_r(&at, &t);
    return localNow - t.tm_yday * 86400u - t.tm_hour * 3600u - t.tm_min * 60u - t.tm_sec;
}

TEST(SampleDisk, FourChannelsOfThreeMinutesThatTheDefaultSearchFinds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("disk");
    const std::uint32_t before = LocalNow();
    ASSERT_EQ(QProcess::execute(Tool(), {root}), 0);
    EXPECT_TRUE(IsRecorderRoot(root));

    // The page's first search: the default range, every channel, manual recordings only.
    index_query query{};
    query.channel_mask = 0xFFFF;
    query.event_mask = 0x08;
    query.start = YearStart(before);
    query.end = before;
    query.lock_filter = 2;
    std::vector<index_result> results(64);
    const std::string rootUtf8 = root.toStdString();
    const int n = index_search_all(&rootUtf8, 1, &query, results.data(), 64);
    ASSERT_EQ(n, 12);

    std::map<int, std::set<std::uint32_t>> startsOfChannel;
    int types = 0;
    for (int i = 0; i < n; ++i) {
        const index_result& r = results[i];
        SCOPED_TRACE(i);
        const std::uint32_t start = r.start;  // out of the packed record
        const std::uint32_t end = r.end;
        EXPECT_EQ(end - start, 60u);
        // Inside the range the page lists: from the year's start to the moment of the search.
        EXPECT_GE(start, YearStart(before));
        EXPECT_LE(end, before);
        EXPECT_GE(end + 15 * 60, before) << "made a few minutes before the tool started";
        types |= r.flags & 0x0F;
        startsOfChannel[r.channel].insert(start);

        const std::string path = rootUtf8 + "/zeb0000" + std::to_string(r.file_no) + ".qbv";
        MediaFileHandle* h =
            ZR_FileOpen(Utf8ToWide(path.c_str()).c_str(), r.start_offset, kZrFileRead);
        ASSERT_NE(h, nullptr) << path;
        EXPECT_EQ(ZR_FileGetChannel(h) + 1, r.channel);
        EXPECT_EQ(ZR_FileGetStartTime(h), start);
        EXPECT_TRUE(ZR_FileHasAudio(h));
        std::vector<BYTE> frame(0x140000);
        DWORD stamp = 0, duration = 0;
        BYTE type = 0;
        const int bytes = ZR_FileReadVideoFrame(h, frame.data(), static_cast<DWORD>(frame.size()),
                                                &stamp, &duration, &type);
        ASSERT_GT(bytes, 0);
        int position = 0, length = 0;
        std::vector<SeiItem> items;
        ASSERT_GT(ExtractSeiItems(frame.data(), bytes, &position, &length, &items), 0);
        std::set<int> itemTypes;
        for (const SeiItem& item : items) {
            itemTypes.insert(item.type);
            if (item.type != kSeiOverlayLines) continue;
            // The overlay lines as the player splits them for the picture.
            OverlayFields fields = {};
            ASSERT_EQ(SplitLengthPrefixedFields(item.data, item.length, fields), 0);
            const std::vector<std::string> lines(std::begin(fields), std::end(fields));
            EXPECT_EQ(lines, (std::vector<std::string>{"BUS 0815", "Line 12",
                                                       "CH" + std::to_string(r.channel), "Korvane",
                                                       "", "", "", ""}));
        }
        EXPECT_EQ(itemTypes, (std::set<int>{kSeiRmcSentence, kSeiOverlayLines, kSeiGSensor}));
        ZR_FileClose(h);
    }
    EXPECT_EQ(types, 0x0F) << "schedule, motion, alarm and manual";
    // Four channels side by side, each three consecutive minutes at the same starts.
    ASSERT_EQ(startsOfChannel.size(), 4u);
    const std::set<std::uint32_t> starts = startsOfChannel.begin()->second;
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(*starts.rbegin() - *starts.begin(), 120u);
    for (const auto& [channel, channelStarts] : startsOfChannel)
        EXPECT_EQ(channelStarts, starts) << channel;
    EXPECT_GT(QFileInfo(root + "/log.bin").size(), 0);
    EXPECT_GT(QFileInfo(root + "/event01.bin").size(), 0);
}

TEST(SampleDisk, HelpAndUnknownOptions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString argument;
        int exitCode;
    };
    const Case cases[] = {{"--help", 0}, {"--verbose", 2}, {"-x", 2}, {"", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        QProcess tool;
        tool.setWorkingDirectory(dir.path());
        tool.start(Tool(), {c.argument});
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), c.exitCode);
        const QByteArray said =
            c.exitCode == 0 ? tool.readAllStandardOutput() : tool.readAllStandardError();
        EXPECT_TRUE(said.contains("usage:")) << said.toStdString();
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "no folder named after the option";
    }
}

// The benchmarks built beside the tests answer --help with their usage and refuse an unknown
// option, naming it, before they measure anything. A plain measuring tool among them gives a
// usage line of its own instead of Google Benchmark's flags.
TEST(SampleDisk, BenchmarksAnswerHelpAndRefuseUnknownOptions) {
    const QDir bin(QString::fromStdString(platform::ProgramDirUtf8()));
    const QStringList benches = bin.entryList({"bench_*"}, QDir::Files | QDir::Executable);
    for (const QString& bench : benches) {
        SCOPED_TRACE(bench.toStdString());
        QProcess help;
        help.start(bin.filePath(bench), {"--help"});
        ASSERT_TRUE(help.waitForFinished(60000));
        EXPECT_EQ(help.exitCode(), 0);
        const QByteArray said = help.readAllStandardOutput();
        EXPECT_TRUE(said.contains("benchmark_filter") || said.startsWith("usage:"))
            << said.toStdString();
        QProcess unknown;
        unknown.start(bin.filePath(bench), {"--no-such-option"});
        ASSERT_TRUE(unknown.waitForFinished(60000));
        EXPECT_NE(unknown.exitCode(), 0);
        EXPECT_TRUE(unknown.readAllStandardError().contains("--no-such-option"));
    }
}

}  // namespace
