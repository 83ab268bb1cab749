// Damaged and hostile private data through every reader of it: real H.264 frames carrying SEI
// units, mutated by a fixed pseudo-random sequence. Every buffer is allocated to its exact size
// so that the sanitizers catch any access beyond it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/stream/gps_offset.h"
#include "media/stream/sei_private_data.h"
#include "tests/fixtures/h264_encoder.h"
#include "tests/fixtures/sei_builder.h"

namespace {

using fixtures::Bytes;
using fixtures::ToBytes;

// xorshift64*: the same sequence on every platform and library.
class Random {
  public:
    // A xorshift state of 0 would stay 0 forever, so the lowest bit is set. Seeds that differ in
    // that bit alone, such as 2 and 3, give the same sequence.
    explicit Random(std::uint64_t seed) : state_(seed | 1) {}
    // The shifts advance the state; the multiplication mixes the returned value and is not fed
    // back.
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Gives 0 to n - 1. n must be positive, since 0 would divide by zero, so callers guard sizes
    // that can shrink to nothing.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Takes the top byte, because the low bits of this generator are the weaker ones.
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }

  private:
    std::uint64_t state_;
};

// Bytes on the heap with nothing around them.
std::unique_ptr<std::uint8_t[]> Exact(const std::uint8_t* data, std::size_t size) {
    auto copy = std::make_unique<std::uint8_t[]>(size);
    // The source of an empty copy may be null, which memcpy must not be given even for 0 bytes.
    // The array of size 0 is still a valid, non-null pointer.
    if (size) std::memcpy(copy.get(), data, size);
    return copy;
}

// Runs one frame through the extraction, the cut a worker makes and the splitters of every item,
// checking what callers rely on.
void CheckFrame(const std::uint8_t* data, int length) {
    // A failed ASSERT leaves this function but not the caller's loop, so one run can report
    // several bad frames.
    auto frame = Exact(data, static_cast<std::size_t>(length));
    int position = -7;
    int seiLength = -7;
    std::vector<SeiItem> items(3);
    const int result = ExtractSeiItems(frame.get(), length, &position, &seiLength, &items);
    // Frames under 12 bytes fail the argument check, which leaves the items as they were, so the
    // list is not looked at here.
    if (length < 12) {
        ASSERT_EQ(result, -1);
        return;
    }
    if (result < 0) {
        ASSERT_TRUE(items.empty());
        return;
    }
    ASSERT_GE(position, 0);
    ASSERT_GE(seiLength, 0);
    // The sum is made in 64 bits, so two large outs cannot overflow into a value that passes.
    ASSERT_LE(static_cast<std::int64_t>(position) + seiLength, length);
    ASSERT_LE(result, 1019);
    // The cut as the video workers do it.
    std::memmove(frame.get() + position, frame.get() + position + seiLength,
                 static_cast<std::size_t>(length - position - seiLength));

    // The items are read after the cut has moved the frame's bytes, so they have to hold their own
    // data.
    for (const SeiItem& item : items) {
        ASSERT_LE(item.length, result);
        for (int i = item.length; i < kSeiItemDataSize; ++i) ASSERT_EQ(item.data[i], 0);
        char left[kSeiItemDataSize] = {};
        char right[kSeiItemDataSize] = {};
        const int end = SplitCaretText(item.data, left, right);
        ASSERT_LE(end, kSeiItemDataSize);
        // An empty item is refused with -1, yet the strlen loop below still runs over the fields,
        // so they start zeroed.
        OverlayFields fields = {};
        ASSERT_EQ(SplitLengthPrefixedFields(item.data, item.length, fields),
                  item.length == 0 ? -1 : 0);
        for (const auto& field : fields) ASSERT_LT(std::strlen(field), sizeof field);
        // A refused item writes nothing: its outs are read only after a parse.
        char lat[6], lon[1], ns[2], ew[32];
        // The outs are small on purpose: a latitude like 3158.4608 does not fit into 6 bytes, and
        // an out of 1 byte has room for the NUL alone.
        const int parsed =
            ParseRmcFields(reinterpret_cast<const char*>(item.data), item.length, lat, sizeof lat,
                           lon, sizeof lon, ns, sizeof ns, ew, sizeof ew);
        ASSERT_EQ(parsed, item.length == 0 ? -1 : 0);
        if (parsed != 0) continue;
        // Each out is a text that ends within its size.
        for (const auto& [out, size] : {std::pair<const char*, std::size_t>{lat, sizeof lat},
                                        {lon, sizeof lon},
                                        {ns, sizeof ns},
                                        {ew, sizeof ew}})
            ASSERT_NE(std::memchr(out, 0, size), nullptr);
    }
}

// Builds 16 frames once: four units, each put into two encoded frames, both where WithSeiUnit
// places it and at offset 0. Tests copy a frame before damaging it.
const std::vector<Bytes>& FramesWithUnits() {
    static const std::vector<Bytes> frames = [] {
        fixtures::H264Settings settings;
        settings.width = 96;
        settings.height = 64;
        const auto encoded = fixtures::EncodeTestSequence(settings, 2);
        const std::string rmc =
            "$GPRMC,024813.640,A,3158.4608,N,11848.3737,E,10.05,324.27,150706,,,A*50";
        // Two groups of fields: 4, 3, 1, 6 cover 3 + 2 + 0 + 5 = 10 letters, a to j, and 2, 2, 2,
        // 2 cover one letter each, k to n.
        const Bytes overlay = {4,   3,   1,   6, 'a', 'b', 'c', 'd', 'e', 'f', 'g',
                               'h', 'i', 'j', 2, 2,   2,   2,   'k', 'l', 'm', 'n'};
        // The third unit holds four full items, 4 + 4 * 257 = 1032 bytes. Its size code therefore
        // starts with four bytes of 255, the form the extraction counts as an empty payload, until
        // a mutation changes one of them.
        const std::vector<Bytes> units = {
            fixtures::SeiUnit(fixtures::ItemListPayload({{kSeiRmcSentence, ToBytes(rmc)},
                                                         {kSeiCaretText, ToBytes("ABC^DEF")},
                                                         {kSeiOverlayLines, overlay},
                                                         {kSeiPersons, Bytes(52, 'p')}})),
            fixtures::SeiUnit(fixtures::TextPayload(std::string(300, 'T') + "^tail")),
            fixtures::SeiUnit(fixtures::ItemListPayload({{kSeiNumbers, Bytes(255, ',')},
                                                         {kSeiGSensor, Bytes(255, ':')},
                                                         {kSeiCaretText, Bytes(255, '^')},
                                                         {kSeiRmcSentence, Bytes(255, ',')}})),
            fixtures::SkippedSeiUnit(),
        };
        std::vector<Bytes> out;
        for (const Bytes& unit : units)
            for (const auto& frame : encoded) {
                out.push_back(fixtures::WithSeiUnit(frame.data, unit));
                out.push_back(fixtures::InsertAt(frame.data, unit, 0));
            }
        return out;
    }();
    return frames;
}

// Where the unit of a frame built above starts and how long it is.
void FindUnit(const Bytes& frame, int* position, int* length) {
    std::vector<SeiItem> items;
    *position = 0;
    *length = 0;
    // The result is dropped because the zeroed outs already tell: a frame without a unit leaves
    // length at 0, which the tests check before they rely on it.
    ExtractSeiItems(frame.data(), static_cast<int>(frame.size()), position, length, &items);
}

TEST(SeiRobust, TruncationsAroundTheUnit) {
    for (const Bytes& frame : FramesWithUnits()) {
        int position = 0;
        int length = 0;
        FindUnit(frame, &position, &length);
        ASSERT_GT(length, 0);
        // Tries each cut from an empty frame to 16 bytes behind the unit, or to the frame's end if
        // that comes first. Cuts under 12 bytes take the refusal path of CheckFrame.
        const int last = std::min<int>(static_cast<int>(frame.size()), position + length + 16);
        for (int keep = 0; keep <= last; ++keep) {
            SCOPED_TRACE(keep);
            CheckFrame(frame.data(), keep);
        }
    }
}

TEST(SeiRobust, HostileSizeAndCountBytes) {
    Random random(0x5E1);
    // Mixes payload types (0xF0 is read, 0xE5 skipped, 5 foreign) with small counts and the values
    // around 255, where a size goes on into another byte.
    const std::uint8_t special[] = {0, 1, 2, 3, 4, 5, 0x78, 0xE5, 0xF0, 254, 255};
    for (const Bytes& original : FramesWithUnits()) {
        int position = 0;
        int length = 0;
        FindUnit(original, &position, &length);
        for (int round = 0; round < 300; ++round) {
            Bytes frame = original;
            // Payload type, the size bytes and the payload's head (tag, count, item headers).
            const int mutations = 1 + random.Below(6);
            for (int m = 0; m < mutations; ++m) {
                // Offset 5 from the unit's start is the payload type and 6 the first size byte, so
                // the mutations fall on offsets 5 to 18.
                const std::size_t at = static_cast<std::size_t>(position + 5 + random.Below(14));
                // A short unit near the end of a frame can have fewer than 19 bytes behind its
                // start.
                if (at >= frame.size()) continue;
                frame[at] = random.Below(2) ? special[random.Below(sizeof special)] : random.Byte();
            }
            // About a third of the rounds also cut the frame. The cut keeps at least 12 bytes, so
            // it gets past the argument check, and the min below holds it to the real size.
            const int keep = random.Below(3) ? static_cast<int>(frame.size())
                                             : 12 + random.Below(position + length + 8);
            CheckFrame(frame.data(), std::min<int>(keep, static_cast<int>(frame.size())));
        }
    }
}

TEST(SeiRobust, RandomBytesInTheFirstHundred) {
    Random random(0xF4A3E);
    for (const Bytes& original : FramesWithUnits()) {
        for (int round = 0; round < 300; ++round) {
            Bytes frame = original;
            // The damage falls on the first 120 bytes, beyond the 100 that are searched, so it
            // also reaches sizes and items of a unit that starts late.
            const int mutations = 1 + random.Below(20);
            for (int m = 0; m < mutations; ++m)
                frame[static_cast<std::size_t>(random.Below(std::min<int>(120, frame.size())))] =
                    random.Byte();
            // Markers planted at random places, some right at the end of the search window.
            if (random.Below(2)) {
                // Offsets up to 99 are drawn, while a marker is found up to 95, so both sides of
                // the limit are tried. The 8 bytes held back leave room for the marker and the
                // type byte behind it.
                const int at = random.Below(std::min<int>(100, frame.size() - 8));
                std::memcpy(&frame[static_cast<std::size_t>(at)], g_seiMarker, kSeiMarkerLength);
                frame[static_cast<std::size_t>(at) + 5] = random.Below(2) ? 0xF0 : 0xE5;
            }
            CheckFrame(frame.data(), static_cast<int>(frame.size()));
        }
    }
    // Short frames made only of markers and size bytes.
    for (int round = 0; round < 2000; ++round) {
        // Sizes run from 0 to 39, so empty frames and those below the minimum of 12 are included.
        Bytes frame(static_cast<std::size_t>(random.Below(40)));
        for (std::uint8_t& byte : frame) {
            const int pick = random.Below(4);
            // Three quarters of the bytes are 0, 255 or 0xF0 by choice, which makes start codes
            // and long runs of size bytes far more likely than random data would.
            byte = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? 0xF0 : random.Byte();
        }
        // Below needs a positive argument: with 6 bytes it is 1, so the marker goes to offset 0
        // and one byte remains behind it.
        if (frame.size() >= 6 && random.Below(2)) {
            const std::size_t at = static_cast<std::size_t>(random.Below(frame.size() - 5));
            std::memcpy(&frame[at], g_seiMarker, kSeiMarkerLength);
        }
        CheckFrame(frame.data(), static_cast<int>(frame.size()));
    }
}

TEST(SeiRobust, LengthPrefixedFieldsWithAnyLengths) {
    Random random(0x0E4);
    for (int round = 0; round < 5000; ++round) {
        auto data = std::make_unique<std::uint8_t[]>(kSeiItemDataSize);
        // The first 8 bytes are random, so the first group's lengths vary widely. Further on, an
        // 'a' that lands on a length byte counts as 97, that is 96 characters.
        for (int i = 0; i < kSeiItemDataSize; ++i)
            data[i] = i < 8 || random.Below(8) == 0 ? random.Byte() : 'a';
        // A third of the rounds claim up to 4999 bytes for a buffer of 256, so the splitter has to
        // stop at the buffer size and not at the length it is told.
        const int length =
            random.Below(3) ? random.Below(kSeiItemDataSize + 1) : random.Below(5000);
        OverlayFields fields;
        ASSERT_EQ(SplitLengthPrefixedFields(data.get(), length, fields), length == 0 ? -1 : 0);
        if (length == 0) continue;
        for (const auto& field : fields) ASSERT_LT(std::strlen(field), sizeof field);
    }
    // A short item buffer is read only up to the length it is given.
    for (int length = 1; length < 40; ++length) {
        auto data = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));
        std::memset(data.get(), 200, static_cast<std::size_t>(length));
        OverlayFields fields;
        ASSERT_EQ(SplitLengthPrefixedFields(data.get(), length, fields), 0);
    }
}

TEST(SeiRobust, RmcTextsOfAnyShape) {
    Random random(0x2AC);
    // The repeated commas make separators frequent, so that texts split into many short or empty
    // fields. The literal's own NUL is kept out of the draw by the - 1 below.
    const char alphabet[] = ",,,,,0123456789.NSEW$GPRMC*";
    for (int round = 0; round < 3000; ++round) {
        const int length = random.Below(4) ? random.Below(120) : random.Below(3000);
        // The extra byte is zero. It gives the exact copy below one byte to take when length is 0
        // and is left out of the copy otherwise.
        auto text = std::make_unique<char[]>(static_cast<std::size_t>(length) + 1);
        for (int i = 0; i < length; ++i)
            text[i] = random.Below(50) ? alphabet[random.Below(sizeof alphabet - 1)]
                                       : static_cast<char>(random.Byte());
        // Sometimes no closing NUL: only `length` bytes may be read.
        auto sentence = Exact(reinterpret_cast<const std::uint8_t*>(text.get()),
                              static_cast<std::size_t>(length > 0 ? length : 1));
        std::size_t sizes[4];
        std::unique_ptr<char[]> outs[4];
        for (int k = 0; k < 4; ++k) {
            // Outs of 1 to 40 bytes in separate allocations, so a write past one of them is caught
            // instead of landing in its neighbour.
            sizes[k] = static_cast<std::size_t>(1 + random.Below(40));
            outs[k] = std::make_unique<char[]>(sizes[k]);
        }
        GpsTexts texts;
        const int result = ParseRmcFields(reinterpret_cast<const char*>(sentence.get()), length,
                                          outs[0].get(), sizes[0], outs[1].get(), sizes[1],
                                          outs[2].get(), sizes[2], outs[3].get(), sizes[3], &texts);
        ASSERT_EQ(result, length == 0 ? -1 : 0);
        if (result != 0) continue;
        for (int k = 0; k < 4; ++k) ASSERT_LT(std::strlen(outs[k].get()), sizes[k]);
        // These texts have a fixed size of their own, so they must be cut and ended independently
        // of the sizes passed for the four outs.
        for (const char* t :
             {texts.latitude, texts.northSouth, texts.longitude, texts.eastWest, texts.speed})
            ASSERT_LT(std::strlen(t), static_cast<std::size_t>(kGpsTextSize));
    }
}

TEST(SeiRobust, CorrectionOfAnyPosition) {
    // Fills the grid with corrected positions close to the cell's own: row 5, column 3 stands for
    // 72.3 and 10.5 and gets 72.305 and 10.497.
    for (int j = 0; j < kGpsGridRows; ++j)
        for (int i = 0; i < kGpsGridColumns; ++i) {
            g_gpsOffsetTableLon[j][i] = 72.0 + 0.1 * i + 0.005;
            g_gpsOffsetTableLat[j][i] = 10.0 + 0.1 * j - 0.003;
        }
    // The tables and this flag are global; it is set after the fill and cleared at the end, so
    // that later tests do not see the made-up grid.
    g_gpsOffsetTableLoaded = true;
    Random random(0xC0);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both axes draw from this list, so a longitude limit is also tried as a latitude. 1e308 and
    // infinity do not fit an int, so a cell index must not be computed before the range check.
    const double edges[] = {72.0,  137.9,  137.95, 10.0, 54.9, 54.95,       -0.0,
                            1e308, -1e308, inf,    -inf, nan,  71.99999999, 137.89999999};
    for (int round = 0; round < 20000; ++round) {
        // Two thirds of the values are drawn in steps of 0.0001, longitudes from 70 to under 140
        // and latitudes from 8 to under 58, which begins below the grid's 72 and 10.
        const double x = random.Below(3) ? 70.0 + random.Below(700000) / 10000.0
                                         : edges[random.Below(sizeof edges / sizeof *edges)];
        const double y = random.Below(3) ? 8.0 + random.Below(500000) / 10000.0
                                         : edges[random.Below(sizeof edges / sizeof *edges)];
        double outX = 0;
        double outY = 0;
        const int result = CorrectGpsOffset(x, y, "N", "E", &outX, &outY);
        ASSERT_TRUE(result == 0 || result == kGpsOutsideGrid);
        // Comparisons with NaN are false both ways, so a check that asks whether a value is too
        // small or too large would let it through.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            ASSERT_EQ(result, kGpsOutsideGrid);
        }
    }
    g_gpsOffsetTableLoaded = false;
}

TEST(SeiRobust, UnscrambleEveryShortLengthAndALargeOne) {
    Random random(0x9A55);
    std::vector<int> lengths;
    // 0 to 40 covers both sides of the 12-byte header; the last length is 1048576.
    for (int n = 0; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(1 << 20);
    for (int length : lengths) {
        for (bool startCode : {false, true}) {
            Bytes frame(static_cast<std::size_t>(length));
            for (std::uint8_t& byte : frame) byte = random.Byte();
            // Writes 0 0 0 1, or as much of it as fits, which marks the frame as plain.
            if (startCode)
                for (int i = 0; i < 4 && i < length; ++i)
                    frame[static_cast<std::size_t>(i)] = i == 3;
            auto in = Exact(frame.data(), frame.size());
            // Frames shorter than the header and frames with a start code are copied whole; others
            // lose 12 bytes, so a length of 12 wants 0.
            const bool plain = length < 12 || startCode;
            const int want = plain ? length : length - 12;
            char password[kVideoPasswordSize];
            std::memset(password, 'z', sizeof password);
            // Exactly the room needed, then one byte too little.
            auto out = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(want));
            ASSERT_EQ(UnscrambleProtectedFrame(in.get(), out.get(), static_cast<std::size_t>(want),
                                               password, length),
                      want);
            if (!plain) {
                // The z fill has no NUL, so a 0 behind the header's characters was written by the
                // call.
                ASSERT_EQ(password[kProtectedHeaderSize], 0);
            }
            // With nothing wanted, want - 1 would wrap round to the largest size and offer
            // unlimited room.
            if (want > 0) {
                ASSERT_EQ(
                    UnscrambleProtectedFrame(in.get(), out.get(),
                                             static_cast<std::size_t>(want) - 1, password, length),
                    -1);
            }
        }
    }
}

// Two panes parse their own positions at once: each sees its own texts, and what is published
// is always one whole set.
TEST(SeiRobust, TwoPanesParsingAtOnce) {
    // The two sentences differ in each field checked below, so a text taken from the other pane
    // shows up.
    const char* sentences[2] = {"$GPRMC,1,A,3158.4608,N,11848.3737,E,10.05,,",
                                "$GPRMC,2,A,1203.0000,S,07715.0000,W,3.50,,"};
    // Both threads count into this, hence the atomic; it is judged after the joins.
    std::atomic<int> wrong{0};
    auto pane = [&](int which) {
        const char* own = sentences[which];
        for (int i = 0; i < 5000; ++i) {
            char lat[32], lon[32], ns[32], ew[32];
            GpsTexts texts;
            if (ParseRmcFields(own, static_cast<int>(std::strlen(own)), lat, sizeof lat, lon,
                               sizeof lon, ns, sizeof ns, ew, sizeof ew, &texts) != 0 ||
                std::strcmp(texts.northSouth, which ? "S" : "N") != 0 ||
                std::strcmp(texts.eastWest, which ? "W" : "E") != 0 ||
                std::strcmp(texts.latitude, which ? "1203.0000" : "3158.4608") != 0)
                ++wrong;
            // This may be the other pane's set, so its own N or S decides which latitude and speed
            // must go with it. S next to 3158.4608 would mean two sets were mixed. The pane has
            // parsed before, so something has been published by now.
            const GpsTexts published = GetGpsTexts();
            const bool south = std::strcmp(published.northSouth, "S") == 0;
            if (std::strcmp(published.latitude, south ? "1203.0000" : "3158.4608") != 0 ||
                std::strcmp(published.speed, south ? "3.50" : "10.05") != 0)
                ++wrong;
        }
    };
    std::thread first(pane, 0);
    std::thread second(pane, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
