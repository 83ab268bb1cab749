// Where the running executable lies: the program's own files sit beside it.
#pragma once

#include <string>

namespace platform {

// The executable's folder as the file system's own bytes (UTF-8), without a trailing '/'.
std::string ProgramDirUtf8();

// A file name in the system's temporary folder; stands in for fixed paths under C:\.
std::string TempFilePathUtf8(const std::string& fileName);

}  // namespace platform
