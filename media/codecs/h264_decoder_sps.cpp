/*
 * Locates a NAL unit behind its start code and reads an H.264 SPS just far enough to get the
 * picture size. ParseSps removes the emulation prevention bytes with ToRbsp, then walks the fields
 * with BitReader in stream order. Most codes have variable length, so fields of no interest must
 * still be read to find the next one. Running out of data sets a flag instead of stopping the
 * parser, so values count only once failed() has been checked.
 */
#include "media/codecs/h264_decoder_sps.h"

#include <array>
#include <vector>

namespace h264 {

namespace {

// Index of the highest set bit of a non-zero value.
int Log2Floor(std::uint32_t value) {
    // __builtin_clz is undefined for 0, so callers rule that value out first.
    return 31 - __builtin_clz(value);
}

// Code length and value of every Exp-Golomb code of at most 9 bits, by its first 9 bits.
struct ShortUe {
    std::uint8_t bits = 0;  // 0: the code is longer than 9 bits
    std::uint8_t value = 0;
};

const std::array<ShortUe, 512>& ShortUeTable() {
    static const std::array<ShortUe, 512> table = [] {
        std::array<ShortUe, 512> t{};
        // Prefix 0 is skipped and keeps length 0, as do prefixes with more than four leading
        // zeros.
        for (unsigned prefix = 1; prefix < 512; ++prefix) {
            // A code is n zeros, a 1 and n more bits. Prefix 001010000 (80) has two zeros, so the
            // code is 5 bits long; 80 >> 4 is 5, and the stored value is 4.
            int zeros = 8 - Log2Floor(prefix);
            int bits = 2 * zeros + 1;
            if (bits > 9) continue;
            unsigned code = prefix >> (9 - bits);
            t[prefix] =
                ShortUe{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(code - 1)};
        }
        return t;
    }();
    return table;
}

// Bit reader over an RBSP; every read past the end fails and latches `failed`.
class BitReader {
  public:
    BitReader(const std::uint8_t* data, std::size_t length) : data_(data), bits_(length * 8) {}

    bool failed() const { return failed_; }

    std::uint32_t ReadBit() {
        if (pos_ >= bits_) {
            failed_ = true;
            return 0;
        }
        // Bits are taken from the most significant end: position 10 is bit 5 of byte 1.
        std::uint32_t bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
        ++pos_;
        return bit;
    }

    std::uint32_t ReadBits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = (value << 1) | ReadBit();
        return value;
    }

    std::uint32_t ReadUe() {
        std::uint32_t peek = Peek32();
        if (peek >= (1u << 27)) return ReadUeShort(peek);  // at most 4 leading zeros
        if (peek == 0) {  // more than 31 leading zeros: not a code this reader accepts
            failed_ = true;
            return 0;
        }
        // With five leading zeros, the six bits 100000 read as 32 and give 31. At most 31 zeros
        // reach this point, so the value always fits 32 bits.
        int zeros = 31 - Log2Floor(peek);
        Skip(zeros);
        std::uint32_t value = ReadBits(zeros + 1);
        return value - 1;
    }

    // Odd codes are positive and even ones negative or zero: codes 0, 1, 2, 3, 4 give 0, 1, -1, 2,
    // -2.
    std::int32_t ReadSe() {
        std::uint32_t code = ReadUe();
        std::int64_t magnitude = (static_cast<std::int64_t>(code) + 1) / 2;
        return static_cast<std::int32_t>((code & 1) ? magnitude : -magnitude);
    }

  private:
    // The caller's limit of four leading zeros guarantees a filled table entry, so the reader
    // always moves on.
    std::uint32_t ReadUeShort(std::uint32_t peek) {
        const ShortUe& entry = ShortUeTable()[peek >> 23];
        Skip(entry.bits);
        return entry.value;
    }

    // The next 32 bits, zero-filled past the end, without moving.
    std::uint32_t Peek32() const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 32; ++i) {
            std::size_t at = pos_ + i;
            std::uint32_t bit = at < bits_ ? (data_[at >> 3] >> (7 - (at & 7))) & 1u : 0u;
            value = (value << 1) | bit;
        }
        return value;
    }

    // Catches codes completed only by the zero fill of Peek32: 0001 at the very end looks like a
    // 7-bit code, but 4 bits remain. Moving to the end makes later reads fail as well.
    void Skip(int count) {
        if (pos_ + static_cast<std::size_t>(count) > bits_) {
            failed_ = true;
            pos_ = bits_;
            return;
        }
        pos_ += static_cast<std::size_t>(count);
    }

    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// The SPS bytes without emulation prevention bytes (00 00 03), up to the next start code.
std::vector<std::uint8_t> ToRbsp(const std::uint8_t* data, std::size_t length) {
    constexpr std::size_t kEnoughForTheSize = 4096;  // room for the longest scaling lists
    std::vector<std::uint8_t> rbsp;
    rbsp.reserve(length < kEnoughForTheSize ? length : kEnoughForTheSize);
    int zeros = 0;
    for (std::size_t i = 0; i < length && rbsp.size() < kEnoughForTheSize; ++i) {
        std::uint8_t b = data[i];
        // Bytes 00 00 03 01 become 00 00 01. Resetting the zero count makes the 01 count as data,
        // not as the end of a start code.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        if (zeros >= 2 && b <= 1) break;  // next start code
        zeros = b == 0 ? zeros + 1 : 0;
        rbsp.push_back(b);
    }
    return rbsp;
}

// The list values are not kept, but they must be followed, because a value of 0 means that no
// further deltas are stored. A first delta of -8 gives (8 - 8 + 256) % 256 = 0, and the rest of
// the list then takes no bits.
bool SkipScalingList(BitReader& reader, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && !reader.failed(); ++j) {
        if (next != 0) {
            std::int32_t delta = reader.ReadSe();
            if (delta < -128 || delta > 127) return false;
            // Adding 256 keeps the operand of % positive: last is at least 1 and delta at least
            // -128.
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return !reader.failed();
}

bool SkipHighProfileFields(BitReader& reader) {
    std::uint32_t chromaFormat = reader.ReadUe();
    if (chromaFormat > 3) return false;
    if (chromaFormat == 3) reader.ReadBit();  // separate_colour_plane_flag
    if (reader.ReadUe() > 4) return false;    // bit_depth_luma_minus8: at most 12 bits
    if (reader.ReadUe() > 4) return false;    // bit_depth_chroma_minus8
    reader.ReadBit();                         // qpprime_y_zero_transform_bypass_flag
    if (reader.ReadBit()) {                   // seq_scaling_matrix_present_flag
        // Format 3 (4:4:4) carries four more 8x8 lists. The first six lists have 16 entries, the
        // others 64.
        int lists = chromaFormat != 3 ? 8 : 12;
        for (int i = 0; i < lists; ++i)
            if (reader.ReadBit() && !SkipScalingList(reader, i < 6 ? 16 : 64)) return false;
    }
    return !reader.failed();
}

// Type 2 has no further fields, so it passes with nothing more read.
bool SkipPictureOrderFields(BitReader& reader) {
    std::uint32_t type = reader.ReadUe();
    if (type > 2) return false;
    if (type == 0) {
        reader.ReadUe();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (type == 1) {
        reader.ReadBit();  // delta_pic_order_always_zero_flag
        reader.ReadSe();   // offset_for_non_ref_pic
        reader.ReadSe();   // offset_for_top_to_bottom_field
        std::uint32_t cycle = reader.ReadUe();
        // Bounds the loop below, whose count comes from the stream.
        if (cycle > 255) return false;
        for (std::uint32_t i = 0; i < cycle && !reader.failed(); ++i) reader.ReadSe();
    }
    return !reader.failed();
}

}  // namespace

std::ptrdiff_t FindStartCode(const std::uint8_t* data, std::size_t length) {
    constexpr std::size_t kScanBeforeGivingUp = 64;
    int zeros = 0;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t b = data[i];
        // For 00 00 00 01 67 the result is 4, the offset of 67. A start code that ends the data
        // has no header byte after it and gives -1.
        if (b == 1 && zeros >= 2) return i + 1 < length ? static_cast<std::ptrdiff_t>(i + 1) : -1;
        // Zeros and ones do not end the search, so long zero padding is scanned through.
        if (b >= 2 && i > kScanBeforeGivingUp) return -1;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return -1;
}

bool ParseSps(const std::uint8_t* payload, std::size_t length, SpsSize* size) {
    std::vector<std::uint8_t> rbsp = ToRbsp(payload, length);
    BitReader reader(rbsp.data(), rbsp.size());
    std::uint32_t profile = reader.ReadBits(8);
    reader.ReadBits(8);                       // constraint flags
    reader.ReadBits(8);                       // level_idc
    if (reader.ReadUe() >= 32) return false;  // seq_parameter_set_id
    // Profiles such as 66 and 77 lack these fields; reading them there would shift everything that
    // follows.
    if (profile >= 100 && !SkipHighProfileFields(reader)) return false;
    reader.ReadUe();  // log2_max_frame_num_minus4
    if (!SkipPictureOrderFields(reader)) return false;
    if (reader.ReadUe() > 30) return false;  // num_ref_frames
    reader.ReadBit();                        // gaps_in_frame_num_value_allowed_flag
    std::uint32_t widthMinus1 = reader.ReadUe();
    std::uint32_t heightMinus1 = reader.ReadUe();
    // One check covers all reads so far, and size is written only after it and the range test
    // pass.
    if (reader.failed()) return false;
    constexpr std::uint32_t kTooManyMbs = 0x7FFFFFF;
    if (widthMinus1 + 1 >= kTooManyMbs || heightMinus1 + 1 >= kTooManyMbs) return false;
    size->widthInMbs = widthMinus1 + 1;
    size->heightInMapUnits = heightMinus1 + 1;
    return true;
}

}  // namespace h264
