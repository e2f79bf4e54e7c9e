// Biquad, RingBuffer, SignalRing, SampleHistory and the autocorrelation bank.

#include <gtest/gtest.h>

#include "engine/AutocorrelationBank.h"
#include "engine/Biquad.h"
#include "engine/RingBuffer.h"
#include "engine/SignalRing.h"
#include "tests/engine/Probes.h"

#include <cmath>
#include <limits>
#include <vector>

namespace kalto
{
namespace
{
// Turns the frequencies below, which are given in cycles per sample, into phase steps in radians
// for the test signals.
constexpr double twoPi = 6.283185307179586;

// Feeds the same input n times and returns only the last output, so a constant input runs the
// filter to its steady state before the value is checked.
double settle (Biquad& f, double value, int n)
{
    double out = 0.0;
    for (int i = 0; i < n; ++i)
        out = f.process (value);
    return out;
}

TEST (Biquad, LowpassHasUnityDcGain)
{
    Biquad f;
    f.setBiquad (lowpass, 1000.0 / 44100.0, 0.707, 0.0);
    // The cutoff is passed as a fraction of the sample rate, 1000 Hz at 44.1 kHz. After 20000
    // samples of a constant 1.0 the output must be 1.0 within 1e-9, so a lowpass passes DC at
    // unity gain.
    EXPECT_NEAR (settle (f, 1.0, 20000), 1.0, 1e-9);
}

TEST (Biquad, SetClearsStateAndResetKeepsCoefficients)
{
    Biquad f;
    const BiquadProbe p (f);
    f.setBiquad (lowpass, 0.05, 0.707, 0.0);
    settle (f, 0.7, 100);
    // The state must be non-zero first, or the zero checks after reset and after the next
    // setBiquad would pass without proving anything.
    ASSERT_NE (p.z1(), 0.0);

    const double a0 = p.a0(), b1 = p.b1();
    f.reset();
    EXPECT_EQ (p.z1(), 0.0);
    EXPECT_EQ (p.z2(), 0.0);
    EXPECT_EQ (p.a0(), a0);
    EXPECT_EQ (p.b1(), b1);

    settle (f, 0.7, 100);
    // The filter is run again with a new type, so this shows that setBiquad clears the delay state
    // itself rather than relying on the earlier reset.
    f.setBiquad (highpass, 0.05, 0.707, 0.0);
    EXPECT_EQ (p.z1(), 0.0);
    EXPECT_EQ (p.z2(), 0.0);
}

TEST (Biquad, UnknownTypeKeepsTheCoefficients)
{
    Biquad f;
    f.setBiquad (bandpass, 0.1, 2.0, 0.0);
    // A copy taken before the type is changed, so both sets of coefficients can be read side by
    // side through their probes.
    Biquad before = f;
    BiquadProbe now (f), then (before);
    // Type 7 is none of the named types, and recalculating with it must leave all five
    // coefficients exactly as the bandpass left them.
    now.setType (7);
    f.calcBiquad();
    EXPECT_EQ (now.a0(), then.a0());
    EXPECT_EQ (now.a1(), then.a1());
    EXPECT_EQ (now.a2(), then.a2());
    EXPECT_EQ (now.b1(), then.b1());
    EXPECT_EQ (now.b2(), then.b2());
}

// A boost followed by the cut of the same size gives the input back, for the
// gain-dependent types; 0 dB passes the signal unchanged.
TEST (Biquad, CutIsTheInverseOfBoost)
{
    for (int type : { peak, lowshelf, highshelf })
    {
        Biquad flat, boost, cut;
        // Three filters with the same type, frequency and Q, differing only in gain: 0 dB, +6 dB
        // and -6 dB.
        flat.setBiquad (type, 0.02, 1.5, 0.0);
        boost.setBiquad (type, 0.02, 1.5, 6.0);
        cut.setBiquad (type, 0.02, 1.5, -6.0);

        double maxFlatError = 0.0, maxRoundTripError = 0.0, maxBoostChange = 0.0;
        for (int i = 0; i < 4000; ++i)
        {
            // The two tones sit at 0.013 and 0.2 of the sample rate, one on each side of the
            // filters' 0.02, so both ends of the response are exercised.
            const double x = std::sin (twoPi * 0.013 * i) + 0.5 * std::sin (twoPi * 0.2 * i);
            const double boosted = boost.process (x);
            maxFlatError = std::max (maxFlatError, std::fabs (flat.process (x) - x));
            maxRoundTripError = std::max (maxRoundTripError, std::fabs (cut.process (boosted) - x));
            maxBoostChange = std::max (maxBoostChange, std::fabs (boosted - x));
        }
        EXPECT_LT (maxFlatError, 1e-12) << type;
        EXPECT_LT (maxRoundTripError, 1e-9) << type;
        // Without this check a boost that did nothing would make the round-trip test pass
        // trivially.
        EXPECT_GT (maxBoostChange, 0.1) << type;
    }
}

TEST (RingBuffer, ReadsBackByAge)
{
    // A fresh ring reads 0 at every age, and its read index starts on the last slot (size - 1 =
    // 3), just behind write slot 0.
    RingBuffer r (4);
    const RingBufferProbe p (r);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (r.ago (k), 0.0f);
    EXPECT_EQ (p.readIndex(), 3);

    for (float v : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f })
        r.push (v);
    // Five pushes into four slots overwrite the 1. The 5 lands in slot 0, so the read index
    // (newest) is 0 and the write index is 1, while ago(3) is the oldest survivor, 2.
    EXPECT_EQ (r.ago (0), 5.0f);
    EXPECT_EQ (r.ago (3), 2.0f);
    EXPECT_EQ (p.writeIndex(), 1);
    EXPECT_EQ (p.readIndex(), 0);

    r.clear();
    // Clearing restores both the zeros and the starting indices, 0 and size - 1.
    EXPECT_EQ (r.ago (0), 0.0f);
    EXPECT_EQ (p.writeIndex(), 0);
    EXPECT_EQ (p.readIndex(), 3);
}

// Three values written ahead read as after the pushes that bring them, with
// the newest value at every place of the ring, where the places ahead wrap
// round its start and where they do not. Each push then leaves the ring as it
// would be without them, but for the oldest places the values still ahead
// have taken.
TEST (SignalRing, ValuesWrittenAheadReadAsAfterTheirPushes)
{
    constexpr int size = 7;
    const float next[] = { 10.0f, 20.0f, 30.0f };
    // Filling 0 to 6 values of a size-7 ring puts the newest value at every slot once.
    for (int pushed = 0; pushed < size; ++pushed)
    {
        SCOPED_TRACE (pushed);
        SignalRing ring (size), plain (size);
        for (int i = 0; i < pushed; ++i)
        {
            ring.push ((float) i + 1.0f);
            plain.push ((float) i + 1.0f);
        }
        ring.writeAhead (next, 3);
        // The returned pointer stands on the current newest value: negative offsets hold the
        // values written ahead, nearest first at -1, and offsets from 0 hold the history
        // oldest-last.
        const float* after = ring.newestFirstAfter (3);
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ (after[-j], next[j - 1]);
        for (int k = 0; k < size - 3; ++k)
            EXPECT_EQ (after[k], plain.ago (k));

        for (int j = 1; j <= 3; ++j)
        {
            ring.push (next[j - 1]);
            plain.push (next[j - 1]);
            for (int k = 0; k < size - (3 - j); ++k)
                ASSERT_EQ (ring.newestFirst()[k], plain.ago (k)) << "after push " << j << ", " << k << " ago";
        }
    }
}

TEST (SampleHistory, CorrelationNeedsTwoLags)
{
    SampleHistory h (100);
    for (int i = 0; i < 19; ++i)
        h.append (std::sin ((float) i));
    // With only 19 values the test asks for lag 10, which needs 20, and the result is exactly
    // 2.0f.
    EXPECT_EQ (h.normalisedCorrelation (10), 2.0f);

    // With 2L values it uses all of them: a period-10 signal repeats exactly.
    SampleHistory periodic (100);
    for (int i = 0; i < 20; ++i)
        periodic.append ((float) (i % 10) - 4.5f);
    // An exact repeat at the lag gives exactly 0, so smaller values mean a closer repeat.
    EXPECT_EQ (periodic.normalisedCorrelation (10), 0.0f);
    EXPECT_NEAR (periodic.normalisedCorrelation (5), -62.5 / 41.25, 1e-5); // half a period: unrelated

    // Old half louder than the new half: positive.
    SampleHistory decaying (100);
    for (int i = 0; i < 20; ++i)
        decaying.append (((float) (i % 10) - 4.5f) * (i < 10 ? 2.0f : 1.0f));
    EXPECT_FLOAT_EQ (decaying.normalisedCorrelation (10), 1.0f);

    SampleHistory silence (100);
    for (int i = 0; i < 40; ++i)
        silence.append (0.0f);
    // An all-zero history gives NaN rather than a number.
    EXPECT_TRUE (std::isnan (silence.normalisedCorrelation (10)));
}

TEST (SampleHistory, FullHistoryDropsNewValues)
{
    SampleHistory h (3);
    const SampleHistoryProbe p (h);
    for (float v : { 1.0f, 2.0f, 3.0f, 4.0f })
        h.append (v);
    // Capacity 3: the fourth append is dropped rather than pushing out the oldest value.
    EXPECT_EQ (p.count(), 3);
    EXPECT_EQ (p.stored (2), 3.0f);
    h.clear();
    EXPECT_EQ (p.count(), 0);
    // Clearing resets only the count; the stored values stay in place.
    EXPECT_EQ (p.stored (2), 3.0f);
}

TEST (AutocorrelationBank, TableAtCommonRates)
{
    struct Case
    {
        int rate, longest, shortest;
    };
    for (const auto& c : { Case { 44100, 713, 21 }, Case { 48000, 776, 23 } })
    {
        AutocorrelationBank bank (c.rate, 36, 98);
        AutocorrelationBankProbe p (bank);
        // The bank has 98 - 36 = 62 entries at either rate, with lags stored longest first.
        EXPECT_EQ (p.count(), 62);
        EXPECT_EQ (p.lags().front(), c.longest) << c.rate;
        EXPECT_EQ (p.lags().back(), c.shortest) << c.rate;
        // The ring holds one more sample than the longest lag, so that lag can still be read back
        // at the age it needs.
        EXPECT_EQ (RingBufferProbe (p.ring()).size(), c.longest + 1) << c.rate;

        int index = -1;
        float value = 0.0f;
        bank.findStrongestPeak (index, value);
        // With all sums still zero there is no positive peak, and the search reports entry 0 with
        // minus infinity.
        EXPECT_EQ (index, 0);
        EXPECT_EQ (value, -std::numeric_limits<float>::infinity());
    }
}

TEST (AutocorrelationBank, AccumulatesLaggedProductsSinceReset)
{
    AutocorrelationBank bank (44100, 36, 98);
    AutocorrelationBankProbe p (bank);
    const int lag = p.lags().back(); // 21
    std::vector<float> y;
    for (int m = 0; m < 100; ++m)
        y.push_back (std::sin (0.37f * (float) m) + 0.1f);
    for (float v : y)
        bank.pushSample (v);

    float expected = 0.0f;
    // This is the reference sum of y[m] * y[m - lag] over every pair in which both samples have
    // been pushed.
    for (int m = lag; m < 100; ++m)
        expected += y[(size_t) m] * y[(size_t) (m - lag)];
    EXPECT_FLOAT_EQ (p.accumulators().back(), expected);

    bank.reset();
    for (float a : p.accumulators())
        EXPECT_EQ (a, 0.0f);
    // Reset clears the ring as well as the sums, so no old samples feed the products after it.
    EXPECT_EQ (p.ring().ago (lag), 0.0f);
}

TEST (AutocorrelationBank, PeakPick)
{
    struct Case
    {
        std::vector<float> sums;
        int index;
        float value;
    };
    const float none = -std::numeric_limits<float>::infinity();
    const std::vector<Case> cases {
        { { 0, 5, 3, 5, 0 }, 1, 5.0f },                           // equal later peak loses
        { { 0, 4, 4, 0 }, 0, none },                              // plateau: no peak
        { { 9, 1, 0 }, 0, none },                                 // ends are never peaks
        { { 0, -1, -2, -1, 0 }, 0, none },                        // negative maxima do not count
        { { 0, 2, 0, 7, 1 }, 3, 7.0f },    { { 1, 2 }, 0, none }, // too few entries
    };
    for (const auto& c : cases)
    {
        // The bank is built with 0 and the size of the case, so its entry count matches the sums
        // that the next line writes over.
        AutocorrelationBank bank (44100, 0, (int) c.sums.size());
        AutocorrelationBankProbe (bank).accumulators() = c.sums;
        int index = -1;
        float value = 0.0f;
        bank.findStrongestPeak (index, value);
        EXPECT_EQ (index, c.index);
        EXPECT_EQ (value, c.value);
    }
}

TEST (AutocorrelationBank, HarmonicWalk)
{
    struct Case
    {
        const char* what;
        // Every other entry stays 0, so each listed value is a strict local maximum unless a
        // neighbour in the list is larger, as 29 is beside 28 in the third case.
        std::vector<std::pair<int, float>> peaks; // strict local maxima: entry, value
        int from;
        float value;
        int hits;
        float sum;
    };
    const std::vector<Case> cases {
        { "from 40 the walk visits 40, 28, 21, 16 and 12",
          { { 40, 10 }, { 28, 5 }, { 21, 8 }, { 16, 7 }, { 12, 1 } },
          40,
          10.0f,
          3,
          31.0f },
        { "from 12 only 12 itself: 12 - 12 ends the walk", { { 12, 4 } }, 12, 4.0f, 1, 4.0f },
        { "an entry that is no local maximum stops the walk, later ones unseen",
          { { 40, 10 }, { 28, 9 }, { 29, 9.5f }, { 21, 9 }, { 16, 9 } },
          40,
          10.0f,
          1,
          10.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AutocorrelationBank bank (44100, 36, 98);
        auto& sums = AutocorrelationBankProbe (bank).accumulators();
        for (const auto& [k, v] : c.peaks)
            sums[(std::size_t) k] = v;
        int hits = 0;
        float sum = 0.0f;
        // The starting peak's value is passed in. In the first case the sum covers all five
        // visited values (10 + 5 + 8 + 7 + 1 = 31), yet only 3 of them count as hits.
        bank.scoreHarmonics (c.from, hits, sum, c.value);
        EXPECT_EQ (hits, c.hits);
        EXPECT_EQ (sum, c.sum);
    }
}
} // namespace
} // namespace kalto
