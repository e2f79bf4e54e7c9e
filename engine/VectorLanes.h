#pragma once

// The vectors of the tracker's x86-64 fast paths (LagCorrelators.cpp,
// HistoryCorrelations.cpp): GCC's vector extensions 4, 8 and 16 floats wide,
// which a function built for SSE2, AVX2 or AVX-512 turns into that target's
// instructions. Each lane must round as the one-value code does, so the files
// that use them are built with -ffp-contract=off: no fused multiply-add.

#include <cstdint>
#include <cstring>

// Every helper here is always inlined, so no call ever passes a vector; the
// files that use them turn off the warning that an AVX vector is passed
// otherwise where AVX is not enabled.

namespace kalto::vectorLanes
{

template <int width>
struct VectorTypes;

template <>
struct VectorTypes<4>
{
    using Floats = float __attribute__ ((vector_size (16)));
    using Ints = int32_t __attribute__ ((vector_size (16)));
    using Counts = uint32_t __attribute__ ((vector_size (16)));
};

template <>
struct VectorTypes<8>
{
    using Floats = float __attribute__ ((vector_size (32)));
    using Ints = int32_t __attribute__ ((vector_size (32)));
    using Counts = uint32_t __attribute__ ((vector_size (32)));
};

template <>
struct VectorTypes<16>
{
    using Floats = float __attribute__ ((vector_size (64)));
    using Ints = int32_t __attribute__ ((vector_size (64)));
    using Counts = uint32_t __attribute__ ((vector_size (64)));
};

template <int width>
struct Vectors : VectorTypes<width>
{
    using Ints = typename VectorTypes<width>::Ints;

    // 0, by, 2 by ...
    static inline __attribute__ ((always_inline)) Ints steps (int by)
    {
        Ints v {};
        for (int j = 0; j < width; ++j)
            v[j] = j * by;
        return v;
    }

    static inline __attribute__ ((always_inline)) bool any (const Ints& mask)
    {
        int32_t all = 0;
        for (int j = 0; j < width; ++j)
            all |= mask[j];
        return all != 0;
    }
};

// Unaligned loads and stores.
template <typename Vector, typename Element>
inline __attribute__ ((always_inline)) Vector load (const Element* p)
{
    Vector v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename Vector, typename Element>
inline __attribute__ ((always_inline)) void store (Element* p, const Vector& v)
{
    std::memcpy (p, &v, sizeof v);
}

// The widest of the fast paths this CPU runs: SSE2 every x86-64 CPU has.
enum class Path
{
    sse2,
    avx2,
    avx512
};

inline Path widestPathForThisCpu()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        return Path::avx512;
    return __builtin_cpu_supports ("avx2") ? Path::avx2 : Path::sse2;
}

} // namespace kalto::vectorLanes
