#pragma once

#include "engine/HistoryCorrelations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kalto
{

// Fixed-size circular buffer of floats; readIndex always names the newest value.
class RingBuffer
{
public:
    explicit RingBuffer (int size);

    void push (float v)
    {
        data[(std::size_t) writeIndex] = v;
        writeIndex = writeIndex + 1 == size ? 0 : writeIndex + 1;
        readIndex = readIndex + 1 == size ? 0 : readIndex + 1;
    }

    void clear();

    // The value k pushes before the newest; 0 <= k < size.
    float ago (int k) const
    {
        const int index = readIndex - k;
        return data[(std::size_t) (index < 0 ? index + size : index)];
    }

private:
    friend class RingBufferProbe; // the tests' view of the indices

    std::vector<float> data;
    int writeIndex = 0;
    int readIndex = 0;
    int size = 0;
};

// Linear buffer filled from the start after every onset.
class SampleHistory
{
public:
    explicit SampleHistory (int capacity, HistoryCorrelator correlator = historyCorrelatorForThisCpu());

    void clear();

    void append (float v)
    {
        if (count >= capacity)
            return;
        if (count < expectedEnd && ! sameBits (data[(std::size_t) count], v))
            forgetKept();
        data[(std::size_t) count++] = v;
    }

    // The correlation of the last lag values with the lag before them: 0 for an
    // exact repetition, about -1 for none. Without two lags of history it is
    // notEnoughHistory, which fails every acceptance test that reads it.
    //
    // `next` holds the values the next appends will bring, as far as the caller
    // knows them (nextCount of them, none if null). The correlations at this
    // lag for the lengths they make are worked out with this one and kept, so
    // that the calls at the same lag after those appends cost nothing. An
    // append or a later `next` that brings another value forgets what was kept.
    float normalisedCorrelation (int lag, const float* next = nullptr, int nextCount = 0);

    static constexpr float notEnoughHistory = 2.0f;

private:
    friend class SampleHistoryProbe; // the tests' view of the stored values

    static bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
    void forgetKept();
    // Stores the values to come after the counted ones; false if they differ
    // from those stored before.
    bool expect (const float* next, int n);

    int count = 0;
    int capacity = 0;
    // The counted values, then the expected ones up to expectedEnd, then room
    // for the lanes that read past them, whose results go unused.
    std::vector<float> data;
    int expectedEnd = 0;

    HistoryCorrelator correlator;
    // The correlations at one lag for the lengths firstLength to
    // firstLength + lengths - 1.
    struct Kept
    {
        int lag = -1;
        int firstLength = 0;
        int lengths = 0;
        uint64_t lastUse = 0;
        std::array<float, maxHistoryLanes> results {};
    };
    // The confirmation reads three lags, a candidate's and its neighbours';
    // a neighbouring candidate shares two of them.
    static constexpr int keptLags = 4;
    std::array<Kept, keptLags> kept {};
    uint64_t uses = 0;
};

} // namespace kalto
