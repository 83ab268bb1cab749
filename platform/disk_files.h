// Files in a disk's folder found by name whatever its case: a recorder disk copied onto a
// case-sensitive file system may hold "INDEX00.BIN" where the code asks for "index00.bin".
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
// A buffered file stream closed when it goes out of scope.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

namespace platform {

// `folder` + "/" + `name` (no second separator when the folder already ends with one).
std::string JoinDiskPath(const std::string& folder, const std::string& name);

// The path of the file in `folder` whose name equals `name` ignoring ASCII case; an exact
// match wins. Empty when there is none.
std::string FindDiskFile(const std::string& folder, const std::string& name);

// The path to open for `name`: the existing file whatever its case, else the name as given.
std::string DiskFilePath(const std::string& folder, const std::string& name);

// Opens a file of a disk folder for reading ("rb") without ever waiting: a link is followed,
// but only a regular file is opened (a fifo, device or folder in its place gives null, where
// a plain fopen of a fifo would block until a writer comes). Null when it cannot be opened.
FilePtr OpenDiskFileForReading(const std::string& path);

// Opens a file of a disk folder for changing it in place ("rb+"), only when the name is a
// regular file itself: a symbolic link is refused, never followed, and so are devices and
// fifos. Null when refused or when it cannot be opened, with errno saying why.
FilePtr OpenDiskFileForUpdate(const std::string& path);

// Creates a file of a disk folder, or empties the regular file of that name, for writing
// ("wb"); a symbolic link or any other kind of file in its place is refused. Null then.
FilePtr CreateDiskFile(const std::string& path);

// One listing of a folder, for looking up many names without listing it again each time.
class DiskFolder {
  public:
    explicit DiskFolder(const std::string& folder);

    // As FindDiskFile, from the listing taken at construction (no look-up of the file system
    // for a plain name).
    std::string Find(const std::string& name) const;

  private:
    std::string folder_;
    std::unordered_set<std::string> exactNames_;                // the regular files' names
    std::unordered_map<std::string, std::string> byLowerName_;  // lower-case name -> name
};

}  // namespace platform
