// Waits for what a page runs beside the window (its loads and checks) to come back, keeping
// the test's events going so that the result's message is handled.
#pragma once

#include <QTest>

namespace pagetest {

constexpr int kLoadPatienceMs = 30000;

template <typename Page>
bool LoadEnds(const Page& page, int ms = kLoadPatienceMs) {
    return QTest::qWaitFor([&] { return !page.Loading(); }, ms);
}

}  // namespace pagetest
