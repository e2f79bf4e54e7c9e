// The confirmation's correlations: the vector correlators (SSE2, AVX2,
// AVX-512), the history that works them out ahead and keeps them, and the
// tracker's confirmations, each against the correlation one length at a time:
// the same values to the bit and the same decisions.

#include <gtest/gtest.h>

#include "engine/FlushToZero.h"
#include "engine/HistoryCorrelations.h"
#include "engine/PitchTracker.h"
#include "engine/RingBuffer.h"
#include "tests/engine/Probes.h"
#include "tests/engine/ScalarCorrelation.h"
#include "tests/engine/Signals.h"
#include "tests/engine/VectorPaths.h"

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kalto
{
namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Values with zeros (0 / 0), equal ones, tiny ones whose products fall below
// the normal range, and huge ones whose squares overflow.
struct SomeValues
{
    explicit SomeValues (uint32_t seed) : random (seed) {}

    float operator()()
    {
        switch (std::uniform_int_distribution<int> (0, 15) (random))
        {
            case 0: return 0.0f;
            case 1: return -0.0f;
            case 2: return 0.25f;
            case 3: return 1.0e-20f;
            case 4: return 3.0e30f;
            default: return std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);
        }
    }

    std::mt19937 random;
};

// Each lane of each correlator, for lags from none to several vectors, with
// denormals kept and flushed; the history holds exactly the values the
// lanes may read, so that a read past them shows under the sanitizers.
TEST (HistoryCorrelation, EveryLaneMatchesTheOneByOneLoop)
{
    SomeValues someValue (20261212u);
    std::uniform_int_distribution<int> lags (0, 300), extra (0, 40);
    for (const auto& path : vectorPathsForThisCpu())
        for (const bool flush : { false, true })
        {
            SCOPED_TRACE (std::string (path.name) + (flush ? ", denormals flushed" : ", denormals kept"));
            std::optional<ScopedFlushToZero> noDenormals;
            if (flush)
                noDenormals.emplace();
            for (int round = 0; round < 600; ++round)
            {
                const int lag = round < 40 ? round : lags (someValue.random);
                const int firstCount = 2 * lag + extra (someValue.random);
                std::vector<float> history ((std::size_t) (firstCount + path.correlator.lanes - 1));
                for (auto& v : history)
                    v = someValue();
                std::vector<float> results ((std::size_t) path.correlator.lanes);
                path.correlator.correlate (history.data(), lag, firstCount, results.data());
                for (int j = 0; j < path.correlator.lanes; ++j)
                    ASSERT_TRUE (sameBits (results[(std::size_t) j],
                                           normalisedCorrelationOneByOne (history.data(), firstCount + j, lag)))
                        << "lag " << lag << ", length " << firstCount + j;
            }
        }
}

// The correlator under test, counting its calls.
const HistoryCorrelator* countedCorrelator = nullptr;
long correlatorCalls = 0;
void countedCorrelate (const float* history, int lag, int firstCount, float* results)
{
    ++correlatorCalls;
    countedCorrelator->correlate (history, lag, firstCount, results);
}

// A caller that mostly keeps its word: it asks for three neighbouring lags
// that drift now and then, gives the values it plans to append as `next`,
// but sometimes appends others, changes its plans, gives fewer or none, or
// starts again; the history fills up between starts. Every answer is the
// correlation of what was appended.
TEST (HistoryCorrelation, KeptCorrelationsFollowTheValuesAppended)
{
    constexpr int capacity = 150;
    for (const auto& path : vectorPathsForThisCpu())
    {
        SCOPED_TRACE (path.name);
        countedCorrelator = &path.correlator;
        correlatorCalls = 0;
        SampleHistory history (capacity, { path.correlator.lanes, countedCorrelate });

        SomeValues someValue (7u);
        auto& random = someValue.random;
        std::uniform_int_distribution<int> percent (0, 99), permille (0, 999);
        std::vector<float> appended, planned;
        const auto plan = [&] {
            planned.resize (std::uniform_int_distribution<std::size_t> (0, 50) (random));
            for (auto& v : planned)
                v = someValue();
        };
        int lag = 20;
        long asked = 0, fullAppends = 0;
        for (int step = 0; step < 60000; ++step)
        {
            const int p = permille (random);
            if (p < 450)
            {
                float v = someValue();
                if (! planned.empty())
                {
                    if (percent (random) < 97)
                        v = planned.front();
                    planned.erase (planned.begin());
                }
                history.append (v);
                if ((int) appended.size() < capacity)
                    appended.push_back (v);
                else
                    ++fullAppends;
            }
            else if (p < 940)
            {
                const int asking = lag + std::uniform_int_distribution<int> (-1, 1) (random);
                const int offered = std::uniform_int_distribution<int> (-5, (int) planned.size()) (random);
                const float found = history.normalisedCorrelation (asking, offered < 0 ? nullptr : planned.data(),
                                                                   std::max (offered, 0));
                ++asked;
                ASSERT_TRUE (
                    sameBits (found, normalisedCorrelationOneByOne (appended.data(), (int) appended.size(), asking)))
                    << "step " << step << ", lag " << asking << ", length " << appended.size();
            }
            else if (p < 970)
            {
                plan();
            }
            else if (p < 998)
            {
                lag = std::uniform_int_distribution<int> (1, 60) (random);
            }
            else
            {
                history.clear();
                appended.clear();
                plan();
            }
        }
        // Most answers were kept ones, worked out ahead or asked for before.
        EXPECT_LT (correlatorCalls, asked / 3);
        EXPECT_GT (fullAppends, 0);
    }
}

// What the tracker's confirmations read and decided, each checked as it was
// made against the one-by-one correlations of the history it read.
struct ConfirmationCheck
{
    explicit ConfirmationCheck (PitchTracker& tracker) : probe (tracker) {}

    PitchTrackerProbe probe;
    long confirmations = 0, readAllThree = 0, confirmed = 0;
    std::string firstMismatch;

    static void check (void* context, const PitchTrackerProbe::Confirmation& c)
    {
        static_cast<ConfirmationCheck*> (context)->check (c);
    }

    void check (const PitchTrackerProbe::Confirmation& c)
    {
        ++confirmations;
        readAllThree += c.read == 3 ? 1 : 0;
        confirmed += c.confirmed ? 1 : 0;
        if (! firstMismatch.empty())
            return;

        const SampleHistoryProbe history (probe.history());
        const auto correlation = [&] (int index) {
            return normalisedCorrelationOneByOne (history.values(), history.count(),
                                                  probe.periodTable()[(std::size_t) index]);
        };
        // As the confirmation is specified: the candidate repeats at its period
        // within -0.1 and 0.5, and better than at either neighbour's. Its own
        // correlation decides first, then the one below it, then the one above.
        const float at = correlation (c.index);
        const bool inRange = (double) at > -0.1 && at < 0.5f;
        const float below = inRange ? correlation (c.index - 1) : 0.0f;
        const bool aboveBelow = inRange && at > below;
        const float above = aboveBelow ? correlation (c.index + 1) : 0.0f;
        const int read = inRange ? (aboveBelow ? 3 : 2) : 1;
        const bool expected = aboveBelow && at > above;

        if (c.read != read || c.confirmed != expected || ! sameBits (c.at, at)
            || (read > 1 && ! sameBits (c.below, below)) || (read > 2 && ! sameBits (c.above, above)))
            firstMismatch = "confirmation " + std::to_string (confirmations) + " of entry " + std::to_string (c.index)
                            + " at length " + std::to_string (history.count()) + ": read " + std::to_string (c.read)
                            + ", confirmed " + std::to_string (c.confirmed);
    }
};

// Notes across the table, loud and then too quiet to start (whose candidates
// pass the confirmation again and again), in blocks from one sample, which
// reads nothing ahead, to more than the tracker filters ahead at once.
TEST (HistoryCorrelation, TrackerConfirmationsMatchTheOneByOneLoop)
{
#ifdef KALTO_SANITIZED_BUILD
    const std::vector<int> rates { 8000, 48000 };
#else
    const std::vector<int> rates { 8000, 44100, 96000, 192000 };
#endif
    for (const int rate : rates)
    {
        auto signal = pluckedPhrase (rate, { 40, 47, 55, 62, 69, 76, 84, 91 }, 0.12);
        const auto loud = signal.size();
        for (std::size_t i = 0; i < loud; ++i)
            signal.push_back (0.004f * signal[i]);

        for (const int block : { 1, 100, 512, 3000 })
            for (const auto& path : vectorPathsForThisCpu())
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, blocks of " + std::to_string (block) + ", " + path.name);
                PitchTracker tracker (rate);
                ConfirmationCheck check (tracker);
                check.probe.setHistoryCorrelator (path.correlator);
                check.probe.watchConfirmations (ConfirmationCheck::check, &check);

                std::vector<TrackerEvent> events ((std::size_t) block * 4);
                for (std::size_t start = 0; start < signal.size(); start += (std::size_t) block)
                {
                    const auto n = (int) std::min<std::size_t> ((std::size_t) block, signal.size() - start);
                    int count = 0;
                    tracker.processBlock (&signal[start], n, events.data(), (uint16_t) events.size(), &count);
                }
                EXPECT_EQ (check.firstMismatch, "");
                EXPECT_GT (check.confirmations, 500);
                EXPECT_GT (check.readAllThree, 100);
                EXPECT_GT (check.confirmed, 8);
            }
    }
}
} // namespace
} // namespace kalto
