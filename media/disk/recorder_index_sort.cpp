// How the bubble passes order equal start times, and why this computes it:
//
// A pass over the unplaced prefix carries its running strict minimum to the right: each
// "record" (an element smaller than everything before it) is carried until the next
// record and dropped before it; the last goes to the end and is placed for good; every
// other element moves one place left.
//
// Take the group T of elements starting at s, and U = the elements with start <= s in their
// original order. Later starts never decide whether an element of U is a record, so T's
// order follows from U alone. While U still holds earlier starts (S, |S| passes), an
// element of T is a record only at U's front; then the run of T at the front rotates by
// one (its first element is carried to just before the first element of S). Every other
// T element moves one place left per pass, so the i-th element of T (at index x_i of U)
// joins the front run after x_i - i passes. Once S is placed, the passes take T's first
// element each time, so the group ends up in the reverse of its order at that point.
#include "media/disk/recorder_index_sort.h"

#include <algorithm>

namespace {

// Counts of earlier elements with a rank up to r, one element at a time.
class RankCounter {
  public:
    explicit RankCounter(std::size_t ranks) : tree_(ranks + 1, 0) {}
    void Add(std::size_t rank) {
        for (std::size_t i = rank + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
    }
    std::size_t CountUpTo(std::size_t rank) const {
        std::size_t sum = 0;
        for (std::size_t i = rank + 1; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }

  private:
    std::vector<std::size_t> tree_;
};

// The group's elements (in original order, with their indices in U) in final order, appended
// to `order`; `run` is scratch space kept between groups.
void AppendGroupOrder(const std::size_t* members, const std::size_t* indexInU, std::size_t count,
                      std::size_t earlierCount, std::vector<std::size_t>& run,
                      std::vector<std::size_t>& order) {
    run.clear();
    std::size_t next = 0;
    auto joinUpTo = [&](std::size_t passes) {
        while (next < count && indexInU[next] - next <= passes) run.push_back(members[next++]);
    };
    joinUpTo(0);
    std::size_t done = 0;
    while (done < earlierCount) {
        std::size_t until = earlierCount;
        if (next < count) until = std::min(until, indexInU[next] - next);
        if (!run.empty()) {
            std::size_t turns = (until - done) % run.size();
            std::rotate(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(turns), run.end());
        }
        done = until;
        joinUpTo(done);
    }
    while (next < count) run.push_back(members[next++]);
    order.insert(order.end(), run.rbegin(), run.rend());
}

}  // namespace

std::vector<std::size_t> index_bubble_order(const std::vector<DWORD>& starts) {
    const std::size_t n = starts.size();
    std::vector<DWORD> values(starts);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const std::size_t ranks = values.size();
    if (ranks == n) {  // no equal starts: simply newest first
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return starts[a] > starts[b]; });
        return order;
    }

    // Each rank's members and their indices in U, one rank after another in flat arrays (a
    // full result buffer has thousands of ranks: no allocation per rank).
    std::vector<std::size_t> rankOf(n), first(ranks + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        rankOf[i] = static_cast<std::size_t>(
            std::lower_bound(values.begin(), values.end(), starts[i]) - values.begin());
        ++first[rankOf[i] + 1];
    }
    for (std::size_t r = 0; r < ranks; ++r) first[r + 1] += first[r];
    std::vector<std::size_t> members(n), indexInU(n), filled(first.begin(), first.end() - 1);
    RankCounter counter(ranks);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = rankOf[i];
        members[filled[r]] = i;
        indexInU[filled[r]++] = counter.CountUpTo(r);
        counter.Add(r);
    }
    std::vector<std::size_t> order, run;
    order.reserve(n);
    std::size_t earlier = n;
    for (std::size_t r = ranks; r-- > 0;) {  // newest first
        const std::size_t count = first[r + 1] - first[r];
        earlier -= count;
        AppendGroupOrder(&members[first[r]], &indexInU[first[r]], count, earlier, run, order);
    }
    return order;
}
