// A recorder disk of real recordings for the back-up tests, and its entries as the search
// page makes them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/search/search_results.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace backuptest {

// The entries of every recording on the disks, newest first, as the page lists them.
inline std::vector<RecordingEntry> SearchEntries(const std::vector<std::string>& roots) {
    index_query q{};
    q.channel_mask = 0x00FF;
    q.event_mask = 0x0F;
    q.end = 0xFFFFFFFF;
    q.lock_filter = 2;
    DiskSearch search = SearchRecorderDisks(roots, &q);
    return BuildSearchRows(search.taken.records, roots, L"", q.format == 1, {}).entries;
}

inline fixtures::DiskRecording Recording(std::uint32_t fileNo, std::uint8_t channel,
                                         std::uint32_t start, const std::string& bus,
                                         int frames = 50, bool audio = true) {
    fixtures::DiskRecording r;
    r.fileNo = fileNo;
    r.channel = channel;
    r.busNumber = bus;
    r.spec.startTime = start;
    r.spec.videoFrames = frames;
    r.spec.width = 176;
    r.spec.height = 144;
    // Real G.726 voice, one 40 ms frame per 40 ms of video.
    if (audio) fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726, frames);
    return r;
}

// Names of the files in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace backuptest
