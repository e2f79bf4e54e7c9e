/*
 * Sets up the circular float buffer and the linear sample history, and serves the history's
 * correlations from a small cache. normalisedCorrelation first looks for a kept result at the same
 * lag that covers the current count. Otherwise it stores the caller's upcoming values after the
 * counted ones, forgets every kept entry if they differ from those stored before, and fills the
 * least recently used entry with one result per length.
 */
#include "engine/RingBuffer.h"

#include <algorithm>

namespace kalto
{

RingBuffer::RingBuffer (int sizeToUse)
    : data ((std::size_t) std::max (1, sizeToUse), 0.0f), size (std::max (1, sizeToUse))
{
    clear();
}

void RingBuffer::clear()
{
    std::fill (data.begin(), data.end(), 0.0f);
    writeIndex = 0;
    // Starting one behind the write slot makes the first push move readIndex to slot 0, where that
    // value went.
    readIndex = size - 1;
}

SampleHistory::SampleHistory (int capacityToUse, HistoryCorrelator correlatorToUse)
    : capacity (std::max (0, capacityToUse)),
      data ((std::size_t) (std::max (0, capacityToUse) + maxHistoryLanes), 0.0f),
      correlator (correlatorToUse)
{
}

void SampleHistory::clear()
{
    count = 0;
    forgetKept();
}

void SampleHistory::forgetKept()
{
    for (auto& entry : kept)
        entry = Kept {};
    expectedEnd = count;
}

bool SampleHistory::expect (const float* next, int n)
{
    bool same = true;
    for (int i = 0; i < n; ++i)
    {
        auto& stored = data[(std::size_t) (count + i)];
        same = same && (count + i >= expectedEnd || sameBits (stored, next[i]));
        stored = next[i];
    }
    return same;
}

float SampleHistory::normalisedCorrelation (int lag, const float* next, int nextCount)
{
    // Two full lags are needed: lag 100 at count 150 returns notEnoughHistory.
    if (lag < 0 || count < 2 * lag)
        return notEnoughHistory;

    ++uses;
    for (auto& entry : kept)
        if (entry.lag == lag && count >= entry.firstLength && count < entry.firstLength + entry.lengths)
        {
            entry.lastUse = uses;
            // An entry with firstLength 300 and lengths 4 serves counts 300 to 303; count 302
            // reads results[2].
            return entry.results[(std::size_t) (count - entry.firstLength)];
        }

    // Lane j is the length after j more appends, while they bring the values
    // expected and the history has room for them.
    const int expected = next == nullptr ? 0
                                         : std::clamp (std::min (nextCount, capacity - count), 0, correlator.lanes - 1);
    if (! expect (next, expected))
        forgetKept();
    expectedEnd = std::max (expectedEnd, count + expected);

    // The least recently used entry makes way.
    auto& entry = *std::min_element (kept.begin(), kept.end(),
                                     [] (const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
    entry.lag = lag;
    entry.firstLength = count;
    entry.lengths = expected + 1;
    entry.lastUse = uses;
    correlator.correlate (data.data(), lag, count, entry.results.data());
    return entry.results[0];
}

} // namespace kalto
