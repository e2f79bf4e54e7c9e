#pragma once

// The lag search one lag after another, as the arithmetic is specified: the
// reference the vector searches must match to the bit.

#include "engine/LagCorrelators.h"

namespace kalto
{

inline LagSearchResult searchLagsOneLagAtATime (LagCorrelators::Arrays c, const float* signal, int shortest,
                                                int longest, float floor)
{
    bool allReady = true;
    float best = floor;
    int bestLag = shortest;
    for (int lag = shortest; lag < longest; ++lag)
    {
        const float newest = signal[0];
        const float delayed = signal[lag];
        float& sxy = c.sxy[lag];
        float& syy = c.syy[lag];
        sxy += newest * delayed;
        syy += delayed * delayed;

        const bool ready = c.count[lag] > (uint32_t) lag;
        float result = 0.0f;
        if (ready)
        {
            const float leaving = signal[lag + 1];
            const float leavingDelayed = signal[2 * lag + 1];
            sxy -= leaving * leavingDelayed;
            syy -= leavingDelayed * leavingDelayed;
            result = (sxy - syy) / syy;
        }
        ++c.count[lag];

        allReady = allReady && ready;
        if (allReady && result > best)
        {
            best = result;
            bestLag = lag;
        }
    }
    return { allReady, best, bestLag };
}

// The searches of one call one after another, each one lag at a time.
inline void searchLagsOneByOne (LagCorrelators::Arrays c, const float* signal, int searches, int shortest, int longest,
                                float floor, LagSearchResult* found)
{
    for (int n = 0; n < searches; ++n)
        found[n] = searchLagsOneLagAtATime (c, signal - n, shortest, longest, floor);
}

} // namespace kalto
