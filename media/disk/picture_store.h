// The still-picture store files some recorders keep in their disk's root ("1_orventa" ..
// "6_orventa"): a 39-byte header, then per picture a 146-byte record, its JPEG bytes and 6
// bytes not read. The walk trusts nothing of the file: it stops at the first record whose
// header, picture and trailing bytes do not all lie in the file, whatever count the header
// gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

#pragma pack(push, 1)

struct PicIndexHeader {
    DWORD unused0;
    DWORD count;  // pictures in the file
    BYTE unused1[23];
    DWORD firstTime;  // seconds since 1970
    DWORD lastTime;
};

struct PicIndexRecord {
    BYTE unused0[8];
    char trainee[20];
    char driver[20];
    char hour[2];
    char minute[2];
    char second[2];
    BYTE unused1[10];
    char text1[17];
    char text2[17];
    char text3[16];
    std::int32_t date;  // DDMMYY as a decimal number
    DWORD value;
    char text4[20];
    DWORD size;  // JPEG bytes that follow the record
};

#pragma pack(pop)

static_assert(sizeof(PicIndexHeader) == 39, "picture store header is 39 bytes");
static_assert(sizeof(PicIndexRecord) == 146, "picture record is 146 bytes");

constexpr int kPicStoreFiles = 6;
constexpr std::uint64_t kPicTrailerBytes = 6;
// A picture larger than this is not read.
constexpr std::uint32_t kPicMaxBytes = 32u * 1024 * 1024;

struct PicTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// One listed picture.
struct PicInfo {
    int row = 0;  // its place in the list as the search filled it, 0-based
    std::wstring trainee, driver;
    DWORD value = 0;
    std::wstring text4;
    DWORD size = 0;
    std::wstring texts[3];
    std::uint64_t offset = 0;  // of the JPEG bytes in the store file
    std::string path;          // of the store file, as the file system's bytes
    PicTime time;
};

// "N_orventa" for N = 1..6.
std::string PicStoreName(int n);

// The picture time of a record: year 2000 + DDMMYY mod 100, month, day, and the three digit
// pairs.
PicTime PicRecordTime(const PicIndexRecord& record);

// Appends the pictures of one store file when its first..last range meets start..end (signed
// seconds); pictures pass the trainee and driver filters when those are empty or equal.
// False when the file cannot be opened or has no header.
bool ReadPicIndexFile(const std::string& path, std::int32_t start, std::int32_t end,
                      const std::wstring& trainee, const std::wstring& driver,
                      std::vector<PicInfo>* pictures);

// The store files of the roots that hold at least one (names in any case), in root order and
// N = 1..6, read with ReadPicIndexFile; the pictures numbered in list order.
std::vector<PicInfo> SearchPictureStores(const std::vector<std::string>& roots, std::int32_t start,
                                         std::int32_t end, const std::wstring& trainee,
                                         const std::wstring& driver);

// The JPEG bytes of a picture, read into a buffer of their own size; false when the store file
// does not open, the bytes do not lie in it, or the picture is empty or larger than
// kPicMaxBytes.
bool ReadPicture(const PicInfo& picture, std::vector<std::uint8_t>* bytes);

// "<folder>/<row>_<yyyymmddhhmmss>.jpg".
std::string PicOutputPath(const std::string& folder, const PicInfo& picture);

// Why the first picture of an export failed: the file, and the system's error (or
// kTargetNotFileError), or none when the store's record of it is wrong (empty, too large, or
// outside the store file).
struct PicExportFailure {
    std::string path;
    int systemError = 0;
    bool badRecord = false;
};

// Exports the pictures into the folder, each under PicOutputPath; `done` runs after each
// picture, written or not, and the export stops when it returns false (each picture written is
// whole). The number that failed; the first failure in *first if given.
int ExportPictures(const std::vector<PicInfo>& pictures, const std::string& folder,
                   bool (*done)(void* context), void* context, PicExportFailure* first = nullptr);
