/*
 * Lists the pictures held in the store files of a set of disks and copies them out as .jpg files.
 * A search walks the records of a store file without loading JPEG bytes and keeps the path, offset
 * and size of each match; an export later reopens the store file and reads the picture by them.
 * The file's length is therefore checked in both phases. Rows are numbered only after the last
 * root has been read, and the output names are built from them.
 */
#include "media/disk/picture_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/core/str_convert.h"
#include "media/export/output_files.h"
#include "platform/disk_files.h"

namespace {

// Gives 0 when the length cannot be had or the stream is no regular file; the bounds checks of
// both readers then refuse whatever lies in it.
std::uint64_t FileLength(std::FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// A text field up to its first NUL (or its whole width), code page 936, as wide text.
template <std::size_t N>
std::wstring FieldText(const char (&field)[N]) {
    // The extra zero byte ends a field that fills its whole width: 20 name bytes without a NUL
    // still stop at narrow[20].
    char narrow[N + 1] = {};
    std::memcpy(narrow, field, N);
    CStrConvert convert;
    convert.SetNarrow(narrow);
    return convert.GetWide() ? convert.GetWide() : L"";
}

int DigitPair(const char (&pair)[2]) {
    return (pair[0] - '0') * 10 + (pair[1] - '0');
}

bool Seek(std::FILE* f, std::uint64_t offset) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace

std::string PicStoreName(int n) {
    return std::to_string(n) + "_orventa";
}

PicTime PicRecordTime(const PicIndexRecord& record) {
    PicTime t;
    const std::int32_t d = record.date;
    // For 250324 the day is 250324 / 10000 = 25, the month 324 / 100 = 3 and the year 2000 + 24.
    t.year = 2000 + d % 100;
    t.month = (d % 10000) / 100;
    t.day = d / 10000;
    t.hour = DigitPair(record.hour);
    t.minute = DigitPair(record.minute);
    t.second = DigitPair(record.second);
    return t;
}

bool ReadPicIndexFile(const std::string& path, std::int32_t start, std::int32_t end,
                      const std::wstring& trainee, const std::wstring& driver,
                      std::vector<PicInfo>* pictures) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    const std::uint64_t length = FileLength(f.get());
    PicIndexHeader header;
    if (std::fread(&header, 1, sizeof(header), f.get()) != sizeof(header)) return false;
    // Both ranges include their ends, so a file that only touches the query at one second is
    // walked. A file outside the range is a success that adds nothing.
    if (std::int32_t(header.firstTime) > end || std::int32_t(header.lastTime) < start) return true;
    std::uint64_t position = sizeof(header);
    for (std::uint32_t i = 0; i < header.count; ++i) {
        const std::uint64_t jpeg = position + sizeof(PicIndexRecord);
        // Tested before the read, so a header count larger than the file can hold ends the loop
        // here.
        if (jpeg > length) break;
        PicIndexRecord record;
        if (!Seek(f.get(), position) ||
            std::fread(&record, 1, sizeof(record), f.get()) != sizeof(record))
            break;
        // The first record lies at 39 and its JPEG at 39 + 146 = 185; with a size of 1000 the next
        // record is at 1191. The sum is 64 bits wide, so a huge size cannot wrap to a place inside
        // the file.
        const std::uint64_t next = jpeg + record.size + kPicTrailerBytes;
        if (next > length) break;  // a record whose picture runs past the file ends the walk
        PicInfo info;
        info.trainee = FieldText(record.trainee);
        info.driver = FieldText(record.driver);
        const bool passes = (trainee.empty() || trainee == info.trainee) &&
                            (driver.empty() || driver == info.driver);
        // Only the two filtered fields are converted before this test; the rest is done for
        // pictures that are kept.
        if (passes) {
            info.value = record.value;
            info.text4 = FieldText(record.text4);
            info.size = record.size;
            info.texts[0] = FieldText(record.text1);
            info.texts[1] = FieldText(record.text2);
            info.texts[2] = FieldText(record.text3);
            info.offset = jpeg;
            info.path = path;
            info.time = PicRecordTime(record);
            pictures->push_back(std::move(info));
        }
        // Outside the filter's branch, because a picture that is filtered out must be stepped over
        // too.
        position = next;
    }
    return true;
}

bool ReadPicture(const PicInfo& picture, std::vector<std::uint8_t>* bytes) {
    // An empty picture is no JPEG: written, it would be an empty .jpg counted as exported.
    if (picture.size == 0 || picture.size > kPicMaxBytes) return false;
    FilePtr f(std::fopen(picture.path.c_str(), "rb"));
    if (!f) return false;
    // Checked before the buffer grows, as the store file may have changed since the search.
    if (picture.offset + picture.size > FileLength(f.get())) return false;
    bytes->resize(picture.size);
    if (!Seek(f.get(), picture.offset)) return false;
    return std::fread(bytes->data(), 1, bytes->size(), f.get()) == bytes->size();
}

std::string PicOutputPath(const std::string& folder, const PicInfo& picture) {
    char name[96];
    const PicTime& t = picture.time;
    // Row 3 taken on 25 March 2024 at 14:05:09 becomes 3_20240325140509.jpg. The row keeps
    // pictures of the same second apart.
    std::snprintf(name, sizeof(name), "%d_%04d%02d%02d%02d%02d%02d.jpg", picture.row, t.year,
                  t.month, t.day, t.hour, t.minute, t.second);
    return platform::JoinDiskPath(folder, name);
}

std::vector<PicInfo> SearchPictureStores(const std::vector<std::string>& roots, std::int32_t start,
                                         std::int32_t end, const std::wstring& trainee,
                                         const std::wstring& driver) {
    std::vector<PicInfo> pictures;
    for (const std::string& root : roots) {
        const platform::DiskFolder folder(root);
        for (int n = 1; n <= kPicStoreFiles; ++n) {
            const std::string path = folder.Find(PicStoreName(n));
            // The result is not looked at: a store file that cannot be read adds nothing and the
            // search goes on with the next.
            if (!path.empty()) ReadPicIndexFile(path, start, end, trainee, driver, &pictures);
        }
    }
    // Numbered over all roots together, so a row occurs once in the list.
    for (std::size_t i = 0; i < pictures.size(); ++i) pictures[i].row = static_cast<int>(i);
    return pictures;
}

int ExportPictures(const std::vector<PicInfo>& pictures, const std::string& folder,
                   bool (*done)(void* context), void* context, PicExportFailure* first) {
    int failed = 0;
    std::vector<std::uint8_t> bytes;
    RemoveStaleTemporaries(folder);  // once, not for each picture
    for (const PicInfo& picture : pictures) {
        PicExportFailure failure;
        bool ok = true;
        // Cleared so that an error left by an earlier call is not taken for this picture's. When
        // ReadPicture refuses a record by its size or bounds, no system call has failed and the 0
        // marks it as a bad record.
        errno = 0;
        if (!ReadPicture(picture, &bytes)) {
            ok = false;
            failure.path = picture.path;
            failure.systemError = errno;
            failure.badRecord = errno == 0;
        } else {
            failure.path = PicOutputPath(folder, picture);
            ok = WriteOutputFile(failure.path, bytes.data(), bytes.size(), &failure.systemError,
                                 false);
        }
        // The count goes up before `first` is tested, so failures are counted even when the caller
        // wants no details.
        if (!ok && failed++ == 0 && first) *first = failure;
        if (done && !done(context)) break;
    }
    return failed;
}
