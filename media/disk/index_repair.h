// The repair of a damaged index copy A from a sound copy B, made in place: the recorder
// keeps writing its index files where they are, and a nearly full card has no room for a
// second whole copy beside the first. Only the 512-byte sectors of copy A that differ from
// copy B are written, and their old bytes are kept first, so a write that fails is undone
// by putting them back: a repair ends with copy A equal to copy B or as it was.
#pragma once

#include <string>

// Why copy A could not be repaired.
struct IndexRepairFailure {
    int disk = 0;          // the disk's place in the caller's list of roots
    std::string path;      // copy A
    int error = 0;         // the system's reason the repair stopped (an errno value)
    int restoreError = 0;  // not 0: copy A could not be put back as it was either, and why
};

// Makes copy A at `target` the bytes of copy B at `source`: the sectors that differ are
// written over, what copy A lacks is added (it is created when missing) and what it holds
// beyond copy B's length is cut. Copy A is opened for writing, and everything the repair
// will change read, before anything is written; a link or another kind of file in copy A's
// place is refused. True when copy A now equals copy B. False with *failure filled when
// it does not; copy A is then as it was, unless failure->restoreError says otherwise.
bool RepairIndexCopy(const std::string& source, const std::string& target,
                     IndexRepairFailure* failure);
