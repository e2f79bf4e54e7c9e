#pragma once

// The confirmation's correlation one length at a time, as the arithmetic is
// specified: the reference the vector correlators must match to the bit.

#include "engine/HistoryCorrelations.h"
#include "engine/RingBuffer.h"

namespace kalto
{

// The correlation of the last lag of the first `count` values with the lag
// before them, as SampleHistory::normalisedCorrelation defines it.
inline float normalisedCorrelationOneByOne (const float* history, int count, int lag)
{
    if (lag < 0 || count < 2 * lag)
        return SampleHistory::notEnoughHistory;

    const int s = count - 2 * lag;
    float sxy = 0.0f, syy = 0.0f;
    for (int k = 0; k < lag; ++k)
    {
        const float older = history[s + k];
        const float newer = history[s + lag + k];
        sxy += older * newer;
        syy += newer * newer;
    }
    return (sxy - syy) / syy;
}

// The same as a correlator of one lane: a history that uses it works out
// each correlation when it is asked for, and nothing ahead.
inline const HistoryCorrelator historyCorrelatorOneByOne {
    1, [] (const float* history, int lag, int firstCount,
           float* results) { results[0] = normalisedCorrelationOneByOne (history, firstCount, lag); }
};

} // namespace kalto
