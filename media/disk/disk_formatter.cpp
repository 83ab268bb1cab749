#include "media/disk/disk_formatter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/disk/recorder_index.h"
#include "platform/disk_files.h"

namespace {

constexpr std::uint64_t kDescriptorsPerWrite = 4096;

bool WriteAll(std::FILE* f, const void* data, size_t size) {
    return std::fwrite(data, 1, size, f) == size;
}

std::uint64_t FileLength(std::FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(st.st_size);
}

// Header, descriptors and empty entry blocks of a fresh index, from byte 0.
bool WriteFreshIndex(std::FILE* f, int nr_files, const std::function<void(std::int64_t)>& step) {
    partition_index_header header{};
    fillindexfilehead(nr_files, &header);
    if (std::fseek(f, 0, SEEK_SET) != 0 || !WriteAll(f, &header, sizeof(header))) return false;
    const std::uint64_t n = static_cast<std::uint64_t>(nr_files);
    std::vector<file_use_info> run(std::min(n, kDescriptorsPerWrite));
    for (std::uint64_t first = 0; first < n; first += run.size()) {
        std::uint64_t count = std::min<std::uint64_t>(run.size(), n - first);
        for (std::uint64_t s = 0; s < count; ++s) {
            file_use_info d{};
            d.file_no = static_cast<DWORD>(first + s);
            d.channel = 0xFF;
            d.unused = 0xFF;
            run[s] = d;
        }
        if (!WriteAll(f, run.data(), count * sizeof(file_use_info))) return false;
    }
    const std::vector<char> zeros(kIndexEntryBlockSize * 8, 0);
    std::uint64_t left = n * kIndexEntryBlockSize;
    while (left > 0) {
        size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(left, zeros.size()));
        if (!WriteAll(f, zeros.data(), chunk)) return false;
        left -= chunk;
        if (step) step(static_cast<std::int64_t>(chunk / kIndexEntryBlockSize));
    }
    return std::fflush(f) == 0;
}

}  // namespace

int fillindexfilehead(int nr_files, partition_index_header* header) {
    if (!header || nr_files <= 0) {
        std::printf("Invalid argument...\n");
        return -1;
    }
    *header = partition_index_header{};
    header->word0 = 1;
    header->word2 = 1;
    header->nr_files = static_cast<DWORD>(nr_files);
    for (auto& record : header->current) {
        record.file_no = 0xFFFF;
        record.last_entry = 0;
    }
    header->checksum = index_header_checksum(*header);
    return 0;
}

int CDiskFormatter::FormatIndexFiles(const std::string& root) {
    std::string nameA = "INDEX00.BIN", nameB = "INDEX01.BIN";
    index_read_names(root, &nameA, &nameB);
    int result = ResetIndexFile(root, nameA);
    if (result == 0) result = ResetIndexFile(root, nameB);
    return result;
}

int CDiskFormatter::ResetIndexFile(const std::string& root, const std::string& name) {
    std::printf("### sizeof: partition_index_header=%d, file_use_info=%d\n",
                static_cast<int>(sizeof(partition_index_header)),
                static_cast<int>(sizeof(file_use_info)));
    if (root.empty()) return -1;
    root_ = root;
    const std::string path = platform::DiskFilePath(root, name);
    FilePtr f = platform::OpenDiskFileForUpdate(path);
    if (!f) return -1;
    partition_index_header header{};
    size_t got = std::fread(&header, 1, sizeof(header), f.get());
    if (got != sizeof(header)) {
        std::printf("Error: len=%d, partition_index_header=%d\n", static_cast<int>(got),
                    static_cast<int>(sizeof(header)));
        return -1;
    }
    const int n = static_cast<int>(header.nr_files);
    nr_files_ = n;
    std::printf("nr_files=%d\n", n);
    partition_index_header fresh{};
    if (fillindexfilehead(n, &fresh) != 0) {
        std::printf("error in fillindexfilehead\n");
        return -1;
    }
    // Rewrite only a file that is the index its header describes; never grow one.
    if (FileLength(f.get()) != index_file_length(static_cast<std::uint64_t>(n))) {
        std::printf("file len error\n");
        return -1;
    }
    if (!WriteFreshIndex(f.get(), n, step_)) {
        std::printf("write error in %s\n", path.c_str());
        return -1;
    }
    return std::fclose(f.release()) == 0 ? 0 : -1;
}

int CDiskFormatter::ClearRecordFiles(int count) {
    if (root_.empty()) return 0;
    const platform::DiskFolder folder(root_);
    static const char kZeros[kClearedBytes] = {};
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "zeb%05d.qbv", i);
        const std::string path = folder.Find(name);
        if (!path.empty()) {
            FilePtr f = platform::OpenDiskFileForUpdate(path);
            bool cleared = false;
            if (f) {
                // A file shorter than the header object is zeroed only as far as it goes.
                size_t size = static_cast<size_t>(
                    std::min<std::uint64_t>(FileLength(f.get()), kClearedBytes));
                cleared = WriteAll(f.get(), kZeros, size) && std::fflush(f.get()) == 0 &&
                          std::fclose(f.release()) == 0;
            }
            if (!cleared) ++failed;
        }
        Advance(i);
    }
    if (mode_ != kModeAddOne && progress_) progress_->store(count);
    return failed;
}

void CDiskFormatter::Advance(int index) {
    if (step_) step_(1);
    if (!progress_) return;
    if (mode_ == kModeAddOne)
        progress_->fetch_add(1);
    else
        progress_->store(index);
}
