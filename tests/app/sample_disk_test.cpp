// The sample disk tools/run.sh makes for a newcomer: a recorder disk the player finds, whose
// index lists every channel's minute and whose frames carry the private data.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <set>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/disk/recorder_index.h"
#include "media/stream/sei_private_data.h"
#include "platform/program_dir.h"
#include "shell/recorder_drives.h"

namespace {

TEST(SampleDisk, ARecorderDiskWithThreeChannelsOfOneMinute) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("disk");
    const QString tool = QString::fromStdString(platform::ProgramDirUtf8()) + "/make_sample_disk";
    ASSERT_EQ(QProcess::execute(tool, {root}), 0);
    EXPECT_TRUE(IsRecorderRoot(root));

    index_query query{};
    query.channel_mask = 0xFFFF;
    query.event_mask = 0xFF;
    query.end = 0xFFFFFFFF;
    query.lock_filter = 2;
    std::vector<index_result> results(16);
    const std::string rootUtf8 = root.toStdString();
    const int n = index_search_all(&rootUtf8, 1, &query, results.data(), 16);
    ASSERT_EQ(n, 3);

    std::set<int> channels;
    for (int i = 0; i < n; ++i) {
        const index_result& r = results[i];
        EXPECT_EQ(r.end - r.start, 60u);
        const std::string path = rootUtf8 + "/zeb0000" + std::to_string(r.file_no) + ".qbv";
        MediaFileHandle* h =
            ZR_FileOpen(Utf8ToWide(path.c_str()).c_str(), r.start_offset, kZrFileRead);
        ASSERT_NE(h, nullptr) << path;
        channels.insert(ZR_FileGetChannel(h));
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
        std::set<int> types;
        for (const SeiItem& item : items) types.insert(item.type);
        EXPECT_EQ(types, (std::set<int>{kSeiRmcSentence, kSeiOverlayLines, kSeiGSensor}));
        ZR_FileClose(h);
    }
    EXPECT_EQ(channels, (std::set<int>{0, 1, 2}));
}

}  // namespace
