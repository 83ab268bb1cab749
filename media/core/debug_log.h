// Appends time-stamped lines to log.txt beside the program.
#pragma once

#include <cstdio>
#include <string>

class CDebugLog {
  public:
    CDebugLog() { Open(); }
    ~CDebugLog() { Close(); }
    CDebugLog(const CDebugLog&) = delete;
    CDebugLog& operator=(const CDebugLog&) = delete;

    // Opens log.txt for appending when not open yet; a failure leaves the log closed.
    void Open();
    // One line: the text, a blank and the local time "YYYY-MM-DD hh:mm:ss", flushed at once.
    void Write(const char* text);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // The running program's folder, as the file system's own bytes.
    static std::string GetModuleDir();

  private:
    std::FILE* file_ = nullptr;
};
