#pragma once

#include <cstdint>
#include <vector>

namespace kalto
{

// The sliding-window normalised correlations of the filtered signal with
// itself, one per lag from 0 up, each carried incrementally over the last
// lag + 1 products. Their state is held by field (updates since emptied,
// sum of products, sum of squares), so that a search updates many
// consecutive lags at once, each with the same operations in the same order
// as one lag alone, and so with the same results.
class LagCorrelators
{
public:
    // The state of lag L is entry L of each array; the arrays run a whole
    // vector past the last lag, so a search may load and store there.
    struct Arrays
    {
        uint32_t* count;
        float* sxy;
        float* syy;
    };

    // The most lags a search handles at once (AVX-512's 16), and so the
    // arrays' margin.
    static constexpr int lanes = 16;
    // The most searches one call makes, one per sample.
    static constexpr int searchesAtOnce = 4;

    explicit LagCorrelators (int lags);

    // Forgets every window; the lags stay.
    void empty();

    int size() const { return lags; }
    Arrays arrays() { return { count.data(), sxy.data(), syy.data() }; }
    uint32_t updates (int lag) const { return count[(std::size_t) lag]; }

private:
    int lags;
    std::vector<uint32_t> count;
    std::vector<float> sxy, syy;
};

// What a search over a range of lags found: whether every lag in it was
// ready, and, among the lags before the first that was not, the best result
// and its lag (the first of equal results).
struct LagSearchResult
{
    bool allReady;
    float best;
    int bestLag;
};

// A search updates every lag from shortest up to longest - 1 with the newest
// sample (signal[k] is the value k pushes before it) and finds the best
// result. Before any result passes `floor`, best is floor and bestLag
// shortest.
//
// Per lag L, in single precision: sxy += s(0) s(L) and syy += s(L)^2; if it
// had more than L updates, sxy -= s(L + 1) s(2L + 1), syy -= s(2L + 1)^2 and
// the result is (sxy - syy) / syy, and it is ready; one more update counted.
//
// A call makes `searches` of them (1 to searchesAtOnce), one after another
// as that many calls would: for the newest sample, then for each that the
// next pushes will bring. Search n reads the signal as it will stand n
// pushes on, from signal - n (so signal[-n] is the sample it adds), and
// found[n] is what it found. The signal must hold 2 (longest + lanes) values
// from signal on. When every lag is ready the searches run through the lags
// together, reading and writing each lag's state once for all of them.
using LagSearch = void (*) (LagCorrelators::Arrays correlators, const float* signal, int searches, int shortest,
                            int longest, float floor, LagSearchResult* found);

// The searches are x86-64 code: SSE2, which every x86-64 CPU has, and AVX2
// and AVX-512 for the CPUs that have them. All give the same results to the
// bit; the search for this CPU is the widest it runs.
LagSearch lagSearchForThisCpu();
void searchLagsSse2 (LagCorrelators::Arrays correlators, const float* signal, int searches, int shortest, int longest,
                     float floor, LagSearchResult* found);
void searchLagsAvx2 (LagCorrelators::Arrays correlators, const float* signal, int searches, int shortest, int longest,
                     float floor, LagSearchResult* found);
void searchLagsAvx512 (LagCorrelators::Arrays correlators, const float* signal, int searches, int shortest, int longest,
                       float floor, LagSearchResult* found);

} // namespace kalto
