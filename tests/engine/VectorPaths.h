#pragma once

// The tracker's vector code for each x86-64 target this CPU runs: the lag
// search and the confirmation's correlator of the same vector width.

#include "engine/HistoryCorrelations.h"
#include "engine/LagCorrelators.h"

#include <vector>

namespace kalto
{

struct VectorPath
{
    const char* name;
    LagSearch search;
    HistoryCorrelator correlator;
};

inline std::vector<VectorPath> vectorPathsForThisCpu()
{
    std::vector<VectorPath> paths { { "SSE2", searchLagsSse2, historyCorrelatorSse2 } };
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        paths.push_back ({ "AVX2", searchLagsAvx2, historyCorrelatorAvx2 });
    if (__builtin_cpu_supports ("avx512f"))
        paths.push_back ({ "AVX-512", searchLagsAvx512, historyCorrelatorAvx512 });
    return paths;
}

} // namespace kalto
