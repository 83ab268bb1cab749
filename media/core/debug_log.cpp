/*
 * Keeps a text log open from construction to destruction and flushes after every line, so lines
 * already written survive a crash of the program. If the file cannot be opened, writes are dropped
 * silently, and Open may be called again.
 */
#include "media/core/debug_log.h"

#include <ctime>

#include "platform/program_dir.h"

std::string CDebugLog::GetModuleDir() {
    return platform::ProgramDirUtf8();
}

void CDebugLog::Open() {
    if (file_) return;
    std::string path = GetModuleDir() + "/log.txt";
    file_ = std::fopen(path.c_str(), "a");
}

void CDebugLog::Write(const char* text) {
    if (!file_ || !text) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form, as localtime shares one static buffer between threads.
    localtime_r(&now, &local);
    char line[80];
    std::snprintf(line, sizeof(line), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::fprintf(file_, "%s %s\n", text, line);
    std::fflush(file_);
}

void CDebugLog::Close() {
    if (!file_) return;
    std::fclose(file_);
    // Makes a second Close, such as the destructor's, do nothing, and lets Open start again.
    file_ = nullptr;
}
