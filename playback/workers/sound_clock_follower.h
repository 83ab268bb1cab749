// Keeps what an output plays in step with the picture when the output's clock runs a little
// slower or faster than the monotonic one: from how far the heard sound is behind the
// picture at each block, it says how much shorter (or longer) the next block is to be
// played. Proportional to the offset, plus a slowly learnt part for the output's own rate.
#pragma once

#include <algorithm>

class SoundClockFollower {
  public:
    // The sound heard now is `behindMs` behind the picture (negative: ahead); the next block
    // lasts `blockMs`. Gives the ms to take out of it (negative: to add), at most a tenth.
    double Correction(double behindMs, double blockMs) {
        const double limit = blockMs * kMaxShare;
        rate_ = std::clamp(rate_ + kLearn * behindMs, -limit, limit);
        return std::clamp(kFollow * behindMs + rate_, -limit, limit);
    }

    // Learnt rate, ms per block (for the figures of tests).
    double Rate() const { return rate_; }

  private:
    static constexpr double kFollow = 0.3;
    static constexpr double kLearn = 0.02;
    static constexpr double kMaxShare = 0.1;
    double rate_ = 0;
};
