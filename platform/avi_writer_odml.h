// Adds the OpenDML index (per-stream "indx" super index, "ix##" chunk indexes, "odml" header
// list) to a finished single-RIFF AVI whose placeholders libavformat's muxer left as JUNK.
#pragma once

#include <string>

namespace platform {

// True when the file now carries an OpenDML index (or already did).
bool AddOpenDmlIndex(const std::string& pathUtf8);

}  // namespace platform
