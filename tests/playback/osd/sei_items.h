// Private-data items as a frame carries them, for the tests of the on-screen texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "media/stream/sei_private_data.h"

namespace osdtest {

inline SeiItem Item(std::uint8_t type, const std::string& bytes) {
    SeiItem item;
    item.type = type;
    item.length = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), 255));
    std::copy(bytes.begin(), bytes.begin() + item.length, item.data);
    return item;
}

// Two groups of four length-prefixed fields (each length byte is the text length + 1).
inline std::string OverlayLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (int g = 0; g < 2; ++g) {
        std::string texts;
        for (int k = 0; k < 4; ++k) {
            bytes += static_cast<char>(lines[g * 4 + k].size() + 1);
            texts += lines[g * 4 + k];
        }
        bytes += texts;
    }
    return bytes;
}

}  // namespace osdtest
