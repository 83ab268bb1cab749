/*
 * Unpacks a code into its four characters, lowest byte first: 0x34363248 gives "H264".
 */
#include "media/container/fourcc.h"

std::string FourccToString(std::uint32_t fourcc) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    return text;
}
