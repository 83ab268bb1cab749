#include "media/codecs/voice_g726.h"

#include <cstdlib>

namespace voice {

namespace {

// Quantizer tables per code word: log of the reconstructed difference, scale factor
// multiplier (already x32) and the speed-control function, for 2-bit and 4-bit codes.
const std::int16_t kDqln16[4] = {116, 365, 365, 116};
const int kWi16[4] = {-22 * 32, 439 * 32, 439 * 32, -22 * 32};
const std::int16_t kFi16[4] = {0, 0xE00, 0xE00, 0};

const std::int16_t kDqln32[16] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                                  425,   373, 323, 273, 213, 135, 4,   -2048};
const int kWi32[16] = {-12 * 32, 18 * 32,   41 * 32,   64 * 32,  112 * 32, 198 * 32,
                       355 * 32, 1122 * 32, 1122 * 32, 355 * 32, 198 * 32, 112 * 32,
                       64 * 32,  41 * 32,   18 * 32,   -12 * 32};
const std::int16_t kFi32[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                                0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};

// Number of bits of a magnitude (position of its highest set bit + 1), at most 15.
inline int Quan(int value) {
    if (value <= 0) return 0;
    int bits = 32 - __builtin_clz(static_cast<unsigned>(value));
    return bits < 15 ? bits : 15;
}

// A coefficient's magnitude (13 bits) in floating form: its bit count and its 6-bit mantissa
// (32 for 0), packed as bits << 8 | mantissa, so that the multiply below needs no search for
// the highest bit.
struct MagnitudeForms {
    std::uint16_t form[0x2000] = {};
    constexpr MagnitudeForms() {
        for (int m = 0; m < 0x2000; ++m) {
            int bits = 0;
            while ((m >> bits) != 0) ++bits;
            form[m] = static_cast<std::uint16_t>(bits << 8 | (m ? (m << 6) >> bits : 32));
        }
    }
};
constexpr MagnitudeForms kMagnitudeForms;

// Multiplies a predictor coefficient by a signal in the 4-bit exponent, 6-bit mantissa form.
// No branch on the data: the product is shifted one way through a 64-bit value.
inline int Fmult(int an, int srn) {
    const int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    const int form = kMagnitudeForms.form[anmag];
    const std::int64_t wanmant = ((form & 0xFF) * (srn & 077) + 0x30) >> 4;
    // 19 less the product's exponent (bits - 6 + the signal's exponent - 13): 10 to 38.
    const int shift = 38 - (form >> 8) - ((srn >> 6) & 0xF);
    const int retval = static_cast<int>((wanmant << 19) >> shift) & 0x7FFF;
    return ((an ^ srn) < 0) ? -retval : retval;
}

int PredictorZero(const G726State* s) {
    int sezi = 0;
    for (int i = 0; i < 6; ++i) sezi += Fmult(s->b[i] >> 2, s->dq[i]);
    return sezi;
}

int PredictorPole(const G726State* s) {
    return Fmult(s->a[1] >> 2, s->sr[1]) + Fmult(s->a[0] >> 2, s->sr[0]);
}

int StepSize(const G726State* s) {
    if (s->ap >= 256) return s->yu;
    int y = s->yl >> 6;
    int dif = s->yu - y;
    int al = s->ap >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

int Reconstruct(bool negative, int dqln, int y) {
    int dql = dqln + (y >> 2);
    if (dql < 0) return negative ? -0x8000 : 0;
    int dex = (dql >> 7) & 15;
    int dqt = 128 + (dql & 127);
    int dq = (dqt << 7) >> (14 - dex);
    return negative ? dq - 0x8000 : dq;
}

// Floating form of a magnitude with its sign: 4-bit exponent, 6-bit mantissa.
std::int16_t ToFloat(int mag, bool negative) {
    int exp = Quan(mag);
    int value = (exp << 6) + ((mag << 6) >> exp);
    return static_cast<std::int16_t>(negative ? value - 0x400 : value);
}

void UpdatePredictor(G726State* s, int dq, int mag, int pk0, int dqsez) {
    int pks1 = pk0 ^ s->pk[0];
    int a2p = s->a[1] - (s->a[1] >> 7);
    if (dqsez != 0) {
        int fa1 = pks1 ? s->a[0] : -s->a[0];
        if (fa1 < -8191)
            a2p -= 0x100;
        else if (fa1 > 8191)
            a2p += 0xFF;
        else
            a2p += fa1 >> 5;
        if (pk0 ^ s->pk[1]) {
            if (a2p <= -12160)
                a2p = -12288;
            else if (a2p >= 12416)
                a2p = 12288;
            else
                a2p -= 0x80;
        } else if (a2p <= -12416) {
            a2p = -12288;
        } else if (a2p >= 12160) {
            a2p = 12288;
        } else {
            a2p += 0x80;
        }
    }
    s->a[1] = static_cast<std::int16_t>(a2p);
    int a0 = s->a[0] - (s->a[0] >> 8);
    if (dqsez != 0) a0 += pks1 == 0 ? 192 : -192;
    int a1ul = 15360 - a2p;
    if (a0 < -a1ul)
        a0 = -a1ul;
    else if (a0 > a1ul)
        a0 = a1ul;
    s->a[0] = static_cast<std::int16_t>(a0);
    for (int i = 0; i < 6; ++i) {
        int b = s->b[i] - (s->b[i] >> 8);
        if (mag) b += ((dq ^ s->dq[i]) >= 0) ? 128 : -128;
        s->b[i] = static_cast<std::int16_t>(b);
    }
}

void Update(G726State* s, int y, int wi, int fi, int dq, int sr, int dqsez) {
    int pk0 = dqsez < 0 ? 1 : 0;
    int mag = dq & 0x7FFF;
    int ylint = s->yl >> 15;
    int ylfrac = (s->yl >> 10) & 0x1F;
    int thr1 = (32 + ylfrac) << ylint;
    int thr2 = ylint > 9 ? 31 << 10 : thr1;
    int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    bool tr = s->td != 0 && mag > dqthr;  // a transition of a data signal

    int yu = y + ((wi - y) >> 5);
    s->yu = static_cast<std::int16_t>(yu < 544 ? 544 : (yu > 5120 ? 5120 : yu));
    s->yl += s->yu + ((-s->yl) >> 6);

    if (tr) {
        s->a[0] = s->a[1] = 0;
        for (auto& b : s->b) b = 0;
    } else {
        UpdatePredictor(s, dq, mag, pk0, dqsez);
    }
    for (int i = 5; i > 0; --i) s->dq[i] = s->dq[i - 1];
    s->dq[0] = mag == 0 ? static_cast<std::int16_t>(dq >= 0 ? 0x20 : 0xFC20) : ToFloat(mag, dq < 0);
    s->sr[1] = s->sr[0];
    if (sr == 0)
        s->sr[0] = 0x20;
    else if (sr > 0)
        s->sr[0] = ToFloat(sr, false);
    else if (sr > -32768)
        s->sr[0] = ToFloat(-sr, true);
    else
        s->sr[0] = static_cast<std::int16_t>(0xFC20);
    s->pk[1] = s->pk[0];
    s->pk[0] = static_cast<std::int16_t>(pk0);

    if (tr)
        s->td = 0;
    else
        s->td = s->a[1] < -11776 ? 1 : 0;

    s->dms = static_cast<std::int16_t>(s->dms + ((fi - s->dms) >> 5));
    s->dml = static_cast<std::int16_t>(s->dml + (((fi << 2) - s->dml) >> 7));
    if (tr)
        s->ap = 256;
    else if (y < 1536 || s->td == 1 || std::abs((s->dms << 2) - s->dml) >= (s->dml >> 3))
        s->ap = static_cast<std::int16_t>(s->ap + ((0x200 - s->ap) >> 4));
    else
        s->ap = static_cast<std::int16_t>(s->ap + ((-s->ap) >> 4));
}

}  // namespace

void G726Reset(G726State* s) {
    *s = G726State{};
    s->yl = 34816;
    s->yu = 544;
    for (auto& v : s->sr) v = 32;
    for (auto& v : s->dq) v = 32;
}

std::int16_t G726Decode(G726State* s, int code, int bits) {
    const bool wide = bits == 4;
    code &= wide ? 0x0F : 0x03;
    int sezi = PredictorZero(s);
    int sez = sezi >> 1;
    int se = (sezi + PredictorPole(s)) >> 1;
    int y = StepSize(s);
    bool negative = (code >> (bits - 1)) != 0;
    int dq = Reconstruct(negative, wide ? kDqln32[code] : kDqln16[code], y);
    int sr = dq < 0 ? se - (dq & 0x3FFF) : se + dq;
    int dqsez = sr - se + sez;
    Update(s, y, wide ? kWi32[code] : kWi16[code], wide ? kFi32[code] : kFi16[code], dq, sr, dqsez);
    int out = sr * 4;
    return static_cast<std::int16_t>(out > 32767 ? 32767 : (out < -32768 ? -32768 : out));
}

void G726DecodeCodes(G726State* state, const std::uint8_t* codes, std::uint32_t samples, int bits,
                     std::int16_t* out) {
    G726State s = *state;  // a local copy the compiler keeps in registers
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const int shift = 8 - bits * (1 + static_cast<int>(i % perByte));  // most significant first
        out[i] = G726Decode(&s, (codes[i / perByte] >> shift) & mask, bits);
    }
    *state = s;
}

}  // namespace voice
