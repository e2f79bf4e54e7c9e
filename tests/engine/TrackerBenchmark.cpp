// Cost of the tracker per sample at 44.1 kHz in its three working states, of
// tracking a held low note at the rates hosts run at, and of the dearest block
// of a phrase at 192 kHz.

#include <benchmark/benchmark.h>

#include "engine/PitchTracker.h"
#include "tests/engine/Probes.h"
#include "tests/engine/Signals.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace kalto
{
namespace
{
constexpr int rate = 44100;
constexpr int block = 512;

void process (benchmark::State& state, PitchTracker& tracker, const std::vector<float>& signal, bool restartDetection)
{
    std::vector<TrackerEvent> events (block);
    std::size_t position = 0;
    for (auto _ : state)
    {
        if (position + block > signal.size())
            position = 0;
        if (restartDetection)
            PitchTrackerProbe (tracker).beginDetection();
        int count = 0;
        tracker.processBlock (&signal[position], block, events.data(), block, &count);
        benchmark::DoNotOptimize (count);
        position += block;
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
}

void idle (benchmark::State& state)
{
    PitchTracker tracker (rate);
    const std::vector<float> silence ((std::size_t) rate, 0.0f);
    process (state, tracker, silence, false);
}

// Every block is the start of a 40 ms detection window on a sounding note.
void detecting (benchmark::State& state)
{
    PitchTracker tracker (rate);
    const auto tone = sine (225.0, 0.5f, rate);
    process (state, tracker, tone, true);
}

// A held low note with bends on: the widest lag search (entry 3, 209 lags at
// 44.1 kHz, growing with the rate: 1,822 at 384 kHz), with the lag search
// for this CPU or the one given.
void trackHeldLowNote (benchmark::State& state, int sampleRate, LagSearch search = nullptr)
{
    PitchTracker tracker (sampleRate);
    PitchTrackerProbe probe (tracker);
    if (search != nullptr)
        probe.setLagSearch (search);
    tracker.bends = true;
    const auto tone = sine (probe.periodTable()[3], 0.5f, 20 * sampleRate);
    int count = 0;
    std::vector<TrackerEvent> events (block);
    for (int start = 0; start < sampleRate / 10; start += block)
        tracker.processBlock (&tone[(std::size_t) start], block, events.data(), block, &count);
    if (probe.state() != TrackerState::tracking)
        state.SkipWithError ("the tone did not reach the tracking state");
    process (state, tracker, tone, false);
    // Seconds of audio tracked per second of processor time: the multiple of real time.
    state.counters["x_realtime"] =
        benchmark::Counter ((double) state.iterations() * block / sampleRate, benchmark::Counter::kIsRate);
}

void tracking (benchmark::State& state)
{
    trackHeldLowNote (state, rate);
}

void trackingAtRate (benchmark::State& state)
{
    trackHeldLowNote (state, (int) state.range (0));
}

// The search every x86-64 CPU runs when it has no AVX2.
void trackingAtRateWithSse2 (benchmark::State& state)
{
    trackHeldLowNote (state, (int) state.range (0), searchLagsSse2);
}

// A plucked phrase over the table's range at 192 kHz in blocks of 512, with
// bends off (0) or on (1). The dearest blocks are those where a note starts,
// which the confirmation's correlations weigh on, and, with bends, those
// that track a low note. Each block's time is the processor time of the
// thread that runs it, the least over the runs, which leaves out what other
// work on the machine added; worst_block_pct is the largest, in % of the
// block's duration, the host's budget for it.
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

void worstBlockAt192k (benchmark::State& state)
{
    constexpr int highRate = 192000;
    const auto phrase = pluckedPhrase (highRate, { 36, 43, 50, 57, 64, 71, 78, 85, 92 }, 0.25);
    const std::size_t blocks = (phrase.size() + block - 1) / block;
    std::vector<double> leastSeconds (blocks, std::numeric_limits<double>::infinity());
    std::vector<float> samples (block);
    std::vector<TrackerEvent> events (block);
    for (auto _ : state)
    {
        state.PauseTiming();
        PitchTracker tracker (highRate);
        tracker.bends = state.range (0) != 0;
        state.ResumeTiming();
        for (std::size_t b = 0; b < blocks; ++b)
        {
            const auto start = phrase.begin() + (std::ptrdiff_t) (b * block);
            const auto end = b * block + block < phrase.size() ? start + block : phrase.end();
            std::fill (std::copy (start, end, samples.begin()), samples.end(), 0.0f);
            int count = 0;
            const double before = threadSeconds();
            tracker.processBlock (samples.data(), block, events.data(), block, &count);
            leastSeconds[b] = std::min (leastSeconds[b], threadSeconds() - before);
        }
    }
    const double budget = (double) block / highRate;
    state.counters["worst_block_pct"] = 100.0 * *std::max_element (leastSeconds.begin(), leastSeconds.end()) / budget;
}

BENCHMARK (idle);
BENCHMARK (detecting);
BENCHMARK (tracking);
BENCHMARK (trackingAtRate)->Arg (44100)->Arg (96000)->Arg (192000)->Arg (384000);
BENCHMARK (trackingAtRateWithSse2)->Arg (44100)->Arg (96000)->Arg (192000)->Arg (384000);
BENCHMARK (worstBlockAt192k)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
} // namespace kalto

BENCHMARK_MAIN();
