#pragma once

namespace kalto
{

// SampleHistory's normalised correlation at one lag, worked out for several
// lengths of the history at once: lane j gives it for the first
// firstCount + j values. Each lane sums in the order of the one-lane loop,
// in single precision, and so gives its result to the bit:
//
//     s = count - 2 lag; sxy = syy = 0
//     for k in 0 .. lag - 1: sxy += h[s + k] h[s + lag + k]; syy += h[s + lag + k]^2
//     result = (sxy - syy) / syy
//
// firstCount must be at least 2 lag, and the values readable up to
// firstCount + lanes - 2.
struct HistoryCorrelator
{
    int lanes;
    void (*correlate) (const float* history, int lag, int firstCount, float* results);
};

// The correlators are x86-64 code: SSE2, which every x86-64 CPU has, and AVX2
// and AVX-512 for the CPUs that have them; the one for this CPU is the
// widest it runs.
HistoryCorrelator historyCorrelatorForThisCpu();
extern const HistoryCorrelator historyCorrelatorSse2;
extern const HistoryCorrelator historyCorrelatorAvx2;
extern const HistoryCorrelator historyCorrelatorAvx512;

// The most lanes any correlator works out.
constexpr int maxHistoryLanes = 32;

} // namespace kalto
