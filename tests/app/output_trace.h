// The outputs a traced program put in place in a folder, read from strace's record of its
// calls (strace -f -e trace=fsync,fdatasync,rename,renameat,renameat2,openat): for each, the
// line of each step, so that a test can tell their order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace output_trace {

constexpr std::size_t kNone = std::size_t(-1);

// The trace's lines "<pid> <call>(<args>) = <result>", a call split by another thread's
// ("<unfinished ...>" ... "<... call resumed>") joined again.
inline std::vector<std::string> TraceLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::map<std::string, std::string> pending;  // by process
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        const std::size_t unfinished = line.find(" <unfinished ...>");
        if (unfinished != std::string::npos) {
            pending[pid] = line.substr(0, unfinished);
            continue;
        }
        const std::size_t resumed = line.find(" resumed>");
        if (line.find("<... ") != std::string::npos && resumed != std::string::npos) {
            line = pending[pid] + line.substr(resumed + 9);
            pending.erase(pid);
        }
        lines.push_back(line);
    }
    return lines;
}

// The result of a traced call: what follows its last "= ".
inline std::string ResultOf(const std::string& line) {
    const std::size_t at = line.rfind("= ");
    return at == std::string::npos ? std::string() : line.substr(at + 2);
}

inline bool Syncs(const std::string& line, const std::string& fd) {
    return (line.find(" fsync(" + fd + ")") != std::string::npos ||
            line.find(" fdatasync(" + fd + ")") != std::string::npos) &&
           ResultOf(line) == "0";
}

struct TracedOutput {
    std::string temporary, target;
    std::size_t made = kNone, synced = kNone, renamed = kNone, folderSynced = kNone;
    // Every step there, each after the one before.
    bool InOrder() const {
        return made < synced && synced != kNone && synced < renamed && renamed != kNone &&
               renamed < folderSynced && folderSynced != kNone;
    }
};

// The hidden temporaries made exclusively in the folder and renamed over a target, in the
// order of their renames.
inline std::vector<TracedOutput> TracedOutputs(const std::vector<std::string>& lines,
                                               const std::string& folder) {
    const std::string opened = "openat(AT_FDCWD, \"" + folder;
    std::vector<TracedOutput> made;           // in the order made
    std::map<std::string, std::size_t> byFd;  // the output whose temporary a descriptor holds
    std::vector<TracedOutput> placed;
    std::string folderFd;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t at = line.find(opened);
        if (at != std::string::npos && line.find(opened + "/.") == at &&
            line.find("O_EXCL") != std::string::npos && ResultOf(line) != "-1") {
            const std::size_t from = at + opened.size() - folder.size();
            TracedOutput out;
            out.temporary = line.substr(from, line.find('"', from) - from);
            out.made = i;
            if (folderFd == ResultOf(line)) folderFd.clear();
            byFd[ResultOf(line)] = made.size();
            made.push_back(out);
            continue;
        }
        if (at != std::string::npos && line.find(opened + "\", ") == at &&
            line.find("O_DIRECTORY") != std::string::npos) {
            folderFd = ResultOf(line);
            byFd.erase(folderFd);
            continue;
        }
        for (auto& [fd, index] : byFd) {
            TracedOutput& out = made[index];
            if (out.renamed == kNone && out.synced == kNone && Syncs(line, fd)) out.synced = i;
        }
        const std::size_t rename = line.find(" rename(\"");
        if (rename != std::string::npos && ResultOf(line) == "0") {
            for (TracedOutput& out : made) {
                const std::string head = " rename(\"" + out.temporary + "\", \"";
                if (out.renamed != kNone || line.find(head) != rename) continue;
                out.renamed = i;
                const std::size_t from = rename + head.size();
                out.target = line.substr(from, line.find('"', from) - from);
            }
        }
        if (!folderFd.empty() && Syncs(line, folderFd)) {
            for (TracedOutput& out : made)
                if (out.renamed != kNone && out.folderSynced == kNone) out.folderSynced = i;
        }
    }
    for (const TracedOutput& out : made)
        if (out.renamed != kNone) placed.push_back(out);
    std::sort(placed.begin(), placed.end(),
              [](const TracedOutput& a, const TracedOutput& b) { return a.renamed < b.renamed; });
    return placed;
}

// The last line that holds the text; kNone when none does.
inline std::size_t LastLineWith(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t i = lines.size(); i-- > 0;)
        if (lines[i].find(text) != std::string::npos) return i;
    return kNone;
}

}  // namespace output_trace
