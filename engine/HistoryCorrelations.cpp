#include "engine/HistoryCorrelations.h"

// As in LagCorrelators.cpp: no call passes a vector, and the warning about
// passing one where AVX is not enabled stays off to the end of the file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/VectorLanes.h"

// Each lane must round as the one-lane loop does: no fused multiply-add (the
// build compiles this file with -ffp-contract=off, and no target below
// enables FMA) and no reassociation.

namespace kalto
{
namespace
{
using namespace vectorLanes;

// Two vectors of lanes, 2 width consecutive lengths: the four running sums
// are independent, so each addition waits on no other but its own sum's.
template <int width>
inline __attribute__ ((always_inline)) void correlate (const float* history, int lag, int firstCount, float* results)
{
    using Floats = typename Vectors<width>::Floats;

    // Lane j's older value at step k is h[firstCount + j - 2 lag + k], its
    // newer one lag on: consecutive lanes read consecutive values.
    const float* older = history + firstCount - 2 * lag;
    const float* newer = older + lag;
    Floats sxyLow {}, syyLow {}, sxyHigh {}, syyHigh {};
    for (int k = 0; k < lag; ++k)
    {
        const auto olderLow = load<Floats> (older + k);
        const auto newerLow = load<Floats> (newer + k);
        const auto olderHigh = load<Floats> (older + k + width);
        const auto newerHigh = load<Floats> (newer + k + width);
        sxyLow += olderLow * newerLow;
        syyLow += newerLow * newerLow;
        sxyHigh += olderHigh * newerHigh;
        syyHigh += newerHigh * newerHigh;
    }
    store (results, (sxyLow - syyLow) / syyLow);
    store (results + width, (sxyHigh - syyHigh) / syyHigh);
}

void correlateSse2 (const float* history, int lag, int firstCount, float* results)
{
    correlate<4> (history, lag, firstCount, results);
}

__attribute__ ((target ("avx2"))) void correlateAvx2 (const float* history, int lag, int firstCount, float* results)
{
    correlate<8> (history, lag, firstCount, results);
}

__attribute__ ((target ("avx512f"))) void correlateAvx512 (const float* history, int lag, int firstCount,
                                                           float* results)
{
    correlate<16> (history, lag, firstCount, results);
}
} // namespace

const HistoryCorrelator historyCorrelatorSse2 { 8, correlateSse2 };
const HistoryCorrelator historyCorrelatorAvx2 { 16, correlateAvx2 };
const HistoryCorrelator historyCorrelatorAvx512 { 32, correlateAvx512 };

static_assert (maxHistoryLanes == 32, "AVX-512's two vectors");

HistoryCorrelator historyCorrelatorForThisCpu()
{
    switch (widestPathForThisCpu())
    {
        case Path::avx512: return historyCorrelatorAvx512;
        case Path::avx2: return historyCorrelatorAvx2;
        case Path::sse2: break;
    }
    return historyCorrelatorSse2;
}

} // namespace kalto

#pragma GCC diagnostic pop
