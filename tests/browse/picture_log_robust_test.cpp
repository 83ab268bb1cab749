// ctest: realtime
// Damaged picture stores and log files through the pages' search and export: counts of
// 0xFFFFFFFF, picture sizes of 0, past the file and near 2^32, cut records, random bytes and
// lengths that are no multiple of a record. Nothing may crash or be read past the file (the
// sanitizers watch), what is listed must lie in the file, and each case ends within a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "browse/log/log_export.h"
#include "media/disk/picture_store.h"
#include "tests/fixtures/picture_store_builder.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fixtures::TempFolder;

constexpr auto kCaseLimit = std::chrono::seconds(1);
constexpr std::size_t kRecordOffset = sizeof(PicIndexHeader);

std::vector<std::uint8_t> BaseStore() {
    fixtures::PictureStoreSpec spec;
    spec.firstTime = 0;
    spec.lastTime = 0x7FFFFFFF;
    for (int i = 0; i < 3; ++i) {
        fixtures::PictureSpec p;
        p.date = 10516;
        p.hour = 8;
        p.jpeg = fixtures::MakeJpeg(16, 16, std::uint8_t(i * 50));
        spec.pictures.push_back(p);
    }
    return fixtures::MakePictureStore(spec);
}

void PutU32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value) {
    if (at + 4 <= bytes->size()) std::memcpy(bytes->data() + at, &value, 4);
}

// One damaged copy of the store, chosen by the case number.
std::vector<std::uint8_t> Mutate(std::vector<std::uint8_t> bytes, int n, std::mt19937& random) {
    const std::size_t sizeField = kRecordOffset + offsetof(PicIndexRecord, size);
    const std::uint32_t sizes[] = {
        0, 1, 0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, kPicMaxBytes + 1, std::uint32_t(bytes.size())};
    switch (n % 6) {
        case 0:
            PutU32(&bytes, 4, 0xFFFFFFFFu);
            break;
        case 1:
            PutU32(&bytes, sizeField, sizes[random() % std::size(sizes)]);
            PutU32(&bytes, 4, std::uint32_t(random()));
            break;
        case 2:
            bytes.resize(random() % bytes.size());
            break;
        case 3:
            for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = std::uint8_t(random());
            break;
        case 4:
            bytes.resize(kRecordOffset + random() % 200);
            PutU32(&bytes, 4, 1000);
            break;
        default:
            bytes.resize(random() % 64);
            for (auto& b : bytes) b = std::uint8_t(random());
            break;
    }
    return bytes;
}

TEST(PictureLogRobust, DamagedPictureStoresAreWalkedWithinTheFile) {
    TempFolder dir;
    const std::string out = dir.File("out");
    fs::create_directory(out);
    const std::vector<std::uint8_t> base = BaseStore();
    std::mt19937 random(23);
    for (int n = 0; n < 3000; ++n) {
        const std::vector<std::uint8_t> bytes = Mutate(base, n, random);
        const std::string path = dir.File("1_orventa");
        fixtures::WriteFileOrThrow(path, bytes);
        const auto started = Clock::now();
        const std::vector<PicInfo> pictures =
            SearchPictureStores({dir.path()}, 0, 0x7FFFFFFF, L"", L"");
        // Memory follows the file: at most one picture per record's worth of bytes.
        ASSERT_LE(pictures.size() * (sizeof(PicIndexRecord) + kPicTrailerBytes), bytes.size()) << n;
        for (const PicInfo& p : pictures)
            ASSERT_LE(p.offset + p.size + kPicTrailerBytes, bytes.size()) << n;
        // The walk is timed; the export's time is the disk's (each picture is synced).
        ASSERT_LT(Clock::now() - started, kCaseLimit) << n;
        if (n % 10 == 0) {
            const int failed = ExportPictures(pictures, out, nullptr, nullptr);
            ASSERT_LE(failed, int(pictures.size()));
            ASSERT_GE(failed, std::count_if(pictures.begin(), pictures.end(),
                                            [](const PicInfo& p) { return p.size == 0; }));
            for (const auto& e : fs::directory_iterator(out)) {
                ASSERT_EQ(e.path().extension(), ".jpg") << n;  // no temporary file left
                ASSERT_GT(e.file_size(), 0u) << n;             // nor an empty picture
                fs::remove(e.path());
            }
        }
    }
}

// Each way a picture fails: counted, the first one named with its file and reason, and no
// file left for it.
TEST(PictureLogRobust, APictureThatCannotBeExportedIsCountedAndItsReasonKept) {
    TempFolder dir;
    const std::string store = dir.File("1_orventa");
    fixtures::WriteFileOrThrow(store, std::vector<std::uint8_t>(4096, 0x5A));
    PicInfo good;
    good.path = store;
    good.offset = 100;
    good.size = 200;
    struct Case {
        const char* what;
        std::uint64_t offset;
        DWORD size;
        std::string storePath, folder;
        bool badRecord;
        int systemError;
    } const cases[] = {
        {"an empty picture", 100, 0, store, dir.path(), true, 0},
        {"bytes past the store's end", 4000, 200, store, dir.path(), true, 0},
        {"a store that is gone", 0, 10, dir.File("2_orventa"), dir.path(), false, ENOENT},
        {"an output folder that is missing", 0, 10, store, dir.File("none"), false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicInfo bad = good;
        bad.row = 1;
        bad.offset = c.offset;
        bad.size = c.size;
        bad.path = c.storePath;
        PicExportFailure first;
        const std::string out = dir.File(std::string("out-") + c.what);
        fs::create_directories(out);
        const std::string folder = c.folder == dir.path() ? out : c.folder;
        EXPECT_EQ(ExportPictures({bad, good}, folder, nullptr, nullptr, &first),
                  folder == out ? 1 : 2);
        EXPECT_EQ(first.badRecord, c.badRecord);
        EXPECT_EQ(first.systemError, c.systemError);
        EXPECT_EQ(first.path,
                  c.badRecord || c.storePath != store ? c.storePath : PicOutputPath(folder, bad));
        if (folder == out) {
            EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 1);
        }
    }
}

TEST(PictureLogRobust, DamagedLogFilesGiveBoundedRowsAndExport) {
    TempFolder dir;
    std::mt19937 random(37);
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < 1200; ++i)
        records.push_back(fixtures::MakeLogRecord(std::uint8_t(i % 6 << 4 | i % 14),
                                                  1000u + std::uint32_t(i), "Channel1"));
    std::vector<std::uint8_t> base;
    for (const auto& r : records) base.insert(base.end(), r.begin(), r.end());
    const std::array<QString, 4> header = {"No.", "Time", "Content", "Option"};
    for (int n = 0; n < 2000; ++n) {
        std::vector<std::uint8_t> bytes = base;
        switch (n % 4) {
            case 0:
                bytes.resize(random() % bytes.size());  // mostly no multiple of 37
                break;
            case 1:
                for (int k = 0; k < 64; ++k)
                    bytes[random() % bytes.size()] = std::uint8_t(random());
                break;
            case 2:
                bytes.resize(random() % 4096);
                for (auto& b : bytes) b = std::uint8_t(random());
                break;
            default:
                bytes.resize(37 * (random() % 40));
                for (std::size_t r = 0; r < bytes.size(); r += 37)
                    std::memset(&bytes[r + 5], 'x', 32);
                break;
        }
        const std::string path = dir.File("log.bin");
        fixtures::WriteFileOrThrow(path, bytes);
        const auto started = Clock::now();
        LogQuery query{};
        query.mode = std::uint8_t(n % 3);
        query.type = std::uint8_t(random() % 0x60);
        query.from = 0;
        query.to = 0xFFFFFFFF;
        const LogSearch search = SearchLogFile(path, query, n % 5);
        ASSERT_TRUE(search.opened);
        ASSERT_LE(search.rows.size(), std::size_t(kLogResultCapacity));
        ASSERT_LE(search.rows.size(), bytes.size() / sizeof(LogRecord));
        for (const LogRow& row : search.rows) ASSERT_LE(row.cells[3].size(), 255);
        // The walk is timed; the export's time is the disk's (the file is synced).
        ASSERT_LT(Clock::now() - started, kCaseLimit) << n;
        if (n % 20 == 0) {
            // 0: written, else the system's error.
            ASSERT_EQ(
                WriteLogExport(QString::fromStdString(dir.File("log.txt")), header, search.rows),
                0);
        }
    }
}

}  // namespace
