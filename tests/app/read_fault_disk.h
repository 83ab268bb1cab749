// A recorder disk served through the fault disk (tests/fixtures/fault_disk.h) for the journeys
// of recordings that cannot be read whole: stretches of chosen recording files answer EIO, as
// a card with bad sectors does.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/truncated_recording.h"

namespace player_test {

// The stretch the play journeys make unreadable in recordings of kStretchRecordingSeconds
// (25 pictures a second, a key frame every 25): frames kBadFrom to kGoesOnAt - 1, key frame 175
// inside, kGoesOnAt the first key frame after it.
constexpr int kStretchRecordingSeconds = 16;
constexpr int kBadFrom = 152;
constexpr int kGoesOnAt = 200;

class ReadFaultDisk {
  public:
    ReadFaultDisk() {
        std::filesystem::create_directories(Source());
        std::filesystem::create_directories(Root());
    }
    // The disk's files, written before Mount().
    std::string Source() const { return base_.File("source"); }
    // Where the player finds the disk (KORVANE_RECORDER_ROOTS).
    std::string Root() const { return base_.File("disk"); }

    // False with the reason in Why() where the mount namespace or FUSE cannot be had.
    bool Mount() {
        if (!mounts_.Ready()) {
            why_ = "no mount namespace of the test's own (needs root)";
            return false;
        }
        disk_ = std::make_unique<fixtures::FaultDisk>(mounts_, Source(), Root());
        if (!disk_->Mounted()) why_ = disk_->Why();
        return disk_->Mounted();
    }
    const std::string& Why() const { return why_; }
    fixtures::FaultDisk& Disk() { return *disk_; }

    // The path of the recording file `name` under the source, relative to it; empty when none.
    std::string Relative(const std::string& name) const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(Source()))
            if (e.path().filename() == name)
                return std::filesystem::relative(e.path(), Source()).string();
        return {};
    }
    // The same file as the player sees it on the disk.
    std::string OnDisk(const std::string& name) const { return Root() + "/" + Relative(name); }

    // Video frames from .. to - 1 of the recording file `name` (to past its last: up to the
    // file's end), with whatever lies between them, cannot be read. False when the file or
    // the frames are not there.
    bool BadVideoFrames(const std::string& name, std::size_t from, std::size_t to,
                        int error = EIO) {
        const std::string relative = Relative(name);
        if (relative.empty()) return false;
        const std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(Source() + "/" + relative);
        const fixtures::StoredRecording stored = fixtures::ReadStoredRecording(bytes);
        std::vector<const fixtures::StoredFrame*> video;
        for (const fixtures::StoredFrame& f : stored.frames)
            if (!f.audio) video.push_back(&f);
        if (from >= video.size() || to <= from) return false;
        const std::int64_t begin = video[from]->offset + 1;
        const std::int64_t end =
            to < video.size() ? video[to]->offset : static_cast<std::int64_t>(bytes.size());
        disk_->ReadError(relative, static_cast<std::uint64_t>(begin),
                         static_cast<std::uint64_t>(end - begin), error);
        return true;
    }

  private:
    fixtures::TempFolder base_;
    fixtures::TestMounts mounts_;  // undone before the folder goes
    std::unique_ptr<fixtures::FaultDisk> disk_;
    std::string why_;
};

}  // namespace player_test
