#include "engine/LagCorrelators.h"

// The vector helpers are always inlined: no call ever passes a vector, so
// the warning that an AVX vector is passed otherwise where AVX is not
// enabled concerns nothing here. It is off from the helpers' definitions to
// the end of the file, where the compiler reaches them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/VectorLanes.h"

#include <algorithm>
#include <limits>

// Each lane must round as the one-lag arithmetic does: no fused
// multiply-add (the build compiles this file with -ffp-contract=off, and
// no target below enables FMA) and no reassociation.

namespace kalto
{

LagCorrelators::LagCorrelators (int lagsToUse)
    : lags (std::max (0, lagsToUse)),
      count ((std::size_t) (lags + lanes), 0),
      sxy ((std::size_t) (lags + lanes), 0.0f),
      syy ((std::size_t) (lags + lanes), 0.0f)
{
}

void LagCorrelators::empty()
{
    std::fill (count.begin(), count.end(), 0u);
    std::fill (sxy.begin(), sxy.end(), 0.0f);
    std::fill (syy.begin(), syy.end(), 0.0f);
}

namespace
{
using namespace vectorLanes;

// A lag that found no result: later than any real lag.
constexpr int32_t noLag = std::numeric_limits<int32_t>::max();

// What the lanes carry from one vector of lags to the next: for each search,
// each lane's best result and its lag (the first of equal ones); and the
// lanes that met a lag not ready, which only a lone search meets.
template <int width, int searches>
struct Lanes
{
    typename Vectors<width>::Floats best[searches];
    typename Vectors<width>::Ints bestLag[searches];
    typename Vectors<width>::Ints notReady;
};

// Updates the lags from `lag` to lag + width - 1, once for each search; a
// vector that reaches past the range leaves the lags beyond it as they were.
template <int width, int searches, bool wholeVector>
inline __attribute__ ((always_inline)) void update (LagCorrelators::Arrays c, const float* signal, int lag, int longest,
                                                    Lanes<width, searches>& lanesSoFar)
{
    using V = Vectors<width>;
    using Floats = typename V::Floats;
    using Ints = typename V::Ints;
    using Counts = typename V::Counts;

    const Ints lagOfLane = lag + V::steps (1);
    // A comparison true in every lane sets every lane.
    const Ints everyLane = lagOfLane == lagOfLane;
    const Ints inRange = wholeVector ? everyLane : lagOfLane < longest;

    const auto oldSxy = load<Floats> (c.sxy + lag);
    const auto oldSyy = load<Floats> (c.syy + lag);
    const auto oldCount = load<Counts> (c.count + lag);
    Floats sxy = oldSxy, syy = oldSyy;
    Counts count = oldCount;

    for (int n = 0; n < searches; ++n)
    {
        // The signal as it stands n pushes on.
        const float* const at = signal - n;
        const Floats newest = Floats {} + at[0];
        const auto delayed = load<Floats> (at + lag);
        const auto leaving = load<Floats> (at + lag + 1);
        // Lag L drops s(2L + 1), so the lanes' lags, one apart, read every
        // other value from s(2 lag + 1) on: the even places of the two
        // vectors there.
        const auto leavingDelayed =
            __builtin_shuffle (load<Floats> (at + 2 * lag + 1), load<Floats> (at + 2 * lag + 1 + width), V::steps (2));

        sxy = sxy + newest * delayed;
        syy = syy + delayed * delayed;
        const Ints ready = (Ints) (count > (Counts) lagOfLane);
        sxy = ready ? sxy - leaving * leavingDelayed : sxy;
        syy = ready ? syy - leavingDelayed * leavingDelayed : syy;
        count += 1u;

        // Right while every lag is ready; a lone search that met one not
        // ready is settled by bestBeforeFirstNotReady from what is stored.
        // A lane out of the range offers minus infinity, which beats nothing.
        const Floats result = (sxy - syy) / syy;
        const Floats offered = inRange ? result : Floats {} - std::numeric_limits<float>::infinity();
        const Ints better = offered > lanesSoFar.best[n];
        lanesSoFar.best[n] = better ? offered : lanesSoFar.best[n];
        lanesSoFar.bestLag[n] = better ? lagOfLane : lanesSoFar.bestLag[n];
        if constexpr (searches == 1)
            lanesSoFar.notReady |= inRange & ~ready;
    }

    store (c.sxy + lag, inRange ? sxy : oldSxy);
    store (c.syy + lag, inRange ? syy : oldSyy);
    store (c.count + lag, inRange ? count : oldCount);
}

// The search when a lag was not ready: only the lags before the first that
// was not compete. A lag was updated ready when its count before the update,
// one less than now, passed it; its result is worked out again from its
// stored sums, as the update worked it out.
inline LagSearchResult bestBeforeFirstNotReady (LagCorrelators::Arrays c, int shortest, int longest, float floor)
{
    LagSearchResult found { false, floor, shortest };
    for (int l = shortest; l < longest && c.count[l] - 1u > (uint32_t) l; ++l)
    {
        const float result = (c.sxy[l] - c.syy[l]) / c.syy[l];
        if (result > found.best)
        {
            found.best = result;
            found.bestLag = l;
        }
    }
    return found;
}

// Whether every lag in the range is ready for the next `searches` updates:
// ready for the next, and its count not wrapping round to zero before the
// last. That is, the updates it had since it became ready, counted modulo
// 2^32, leave room for searches - 1 more.
template <int width>
inline __attribute__ ((always_inline)) bool everyLagReady (LagCorrelators::Arrays c, int shortest, int longest,
                                                           int searches)
{
    using V = Vectors<width>;
    using Ints = typename V::Ints;
    using Counts = typename V::Counts;

    const uint32_t lastUnwrapped = std::numeric_limits<uint32_t>::max() - (uint32_t) (searches - 1);
    const auto readyFor = [&] (uint32_t count, uint32_t lag) { return count - (lag + 1) <= lastUnwrapped - (lag + 1); };

    Ints notReady {};
    int lag = shortest;
    for (; lag + width <= longest; lag += width)
    {
        const Counts firstReady = (Counts) (lag + V::steps (1)) + 1u;
        notReady |= (Ints) (load<Counts> (c.count + lag) - firstReady > (Counts {} + lastUnwrapped) - firstReady);
    }
    for (; lag < longest; ++lag)
        if (! readyFor (c.count[lag], (uint32_t) lag))
            return false;
    return ! V::any (notReady);
}

// Searches made together, written once; each target below compiles it with
// its own vector instructions.
template <int width, int searches>
inline __attribute__ ((always_inline)) void search (LagCorrelators::Arrays c, const float* signal, int shortest,
                                                    int longest, float floor, LagSearchResult* found)
{
    static_assert (width <= LagCorrelators::lanes, "the arrays' margin holds one vector");
    using V = Vectors<width>;

    Lanes<width, searches> lanesSoFar {};
    for (int n = 0; n < searches; ++n)
    {
        lanesSoFar.best[n] = typename V::Floats {} + floor;
        lanesSoFar.bestLag[n] = typename V::Ints {} + noLag;
    }
    int lag = shortest;
    for (; lag + width <= longest; lag += width)
        update<width, searches, true> (c, signal, lag, longest, lanesSoFar);
    if (lag < longest)
        update<width, searches, false> (c, signal, lag, longest, lanesSoFar);

    if (V::any (lanesSoFar.notReady))
    {
        found[0] = bestBeforeFirstNotReady (c, shortest, longest, floor);
        return;
    }

    // The best of each search's lanes; of equal results, the shortest lag. A
    // lane that found a lag holds a result above the floor.
    for (int n = 0; n < searches; ++n)
    {
        found[n] = { true, floor, shortest };
        for (int j = 0; j < width; ++j)
            if (lanesSoFar.bestLag[n][j] != noLag
                && (lanesSoFar.best[n][j] > found[n].best
                    || (lanesSoFar.best[n][j] == found[n].best && lanesSoFar.bestLag[n][j] < found[n].bestLag)))
            {
                found[n].best = lanesSoFar.best[n][j];
                found[n].bestLag = lanesSoFar.bestLag[n][j];
            }
    }
}

// All the searches together when every lag is ready for them, else one by
// one, as a lone search settles a lag not ready.
template <int width>
inline __attribute__ ((always_inline)) void searchAll (LagCorrelators::Arrays c, const float* signal, int searches,
                                                       int shortest, int longest, float floor, LagSearchResult* found)
{
    if (searches == LagCorrelators::searchesAtOnce && everyLagReady<width> (c, shortest, longest, searches))
    {
        search<width, LagCorrelators::searchesAtOnce> (c, signal, shortest, longest, floor, found);
        return;
    }
    for (int n = 0; n < searches; ++n)
        search<width, 1> (c, signal - n, shortest, longest, floor, found + n);
}
} // namespace

void searchLagsSse2 (LagCorrelators::Arrays correlators, const float* signal, int searches, int shortest, int longest,
                     float floor, LagSearchResult* found)
{
    searchAll<4> (correlators, signal, searches, shortest, longest, floor, found);
}

__attribute__ ((target ("avx2"))) void searchLagsAvx2 (LagCorrelators::Arrays correlators, const float* signal,
                                                       int searches, int shortest, int longest, float floor,
                                                       LagSearchResult* found)
{
    searchAll<8> (correlators, signal, searches, shortest, longest, floor, found);
}

__attribute__ ((target ("avx512f"))) void searchLagsAvx512 (LagCorrelators::Arrays correlators, const float* signal,
                                                            int searches, int shortest, int longest, float floor,
                                                            LagSearchResult* found)
{
    searchAll<16> (correlators, signal, searches, shortest, longest, floor, found);
}

LagSearch lagSearchForThisCpu()
{
    using vectorLanes::Path;
    switch (vectorLanes::widestPathForThisCpu())
    {
        case Path::avx512: return searchLagsAvx512;
        case Path::avx2: return searchLagsAvx2;
        case Path::sse2: break;
    }
    return searchLagsSse2;
}

} // namespace kalto

#pragma GCC diagnostic pop
