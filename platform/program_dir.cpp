/*
 * Finds the running executable's folder through the /proc/self/exe link and builds paths in the
 * temporary folder, preferring TMPDIR when it is set and not empty.
 */
#include "platform/program_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

std::string ProgramDirUtf8() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    // readlink writes no terminating NUL, so the length must come from n.
    std::string path(buffer.data(), static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string TempFilePathUtf8(const std::string& fileName) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/" + fileName;
}

}  // namespace platform
