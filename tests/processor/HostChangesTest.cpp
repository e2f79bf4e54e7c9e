// What a host sets while the plug-in runs is what plays: each tracker setting
// from the next block, the instrument once the processor's own timer has
// loaded it, each exactly as when the host set the value before switching
// the plug-in on.

#include "tests/engine/Signals.h"
#include "tests/processor/ProcessorFixture.h"

#include <functional>

namespace kalto
{
namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

using HostSettings = ProcessorTest;

// Everything the processor put out: the MIDI with its block and position, and the audio.
struct Output
{
    std::vector<std::tuple<int, int, std::vector<uint8_t>>> midi;
    std::vector<float> audio;

    bool operator== (const Output& o) const { return midi == o.midi && audio == o.audio; }
};

// Plays the samples in blocks from the processor's current state, appending to `out`.
void play (KaltoAudioProcessor& p, const std::vector<float>& samples, Output& out)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < samples.size(); start += blockSize)
    {
        const auto n = (int) std::min<std::size_t> (blockSize, samples.size() - start);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, samples.data() + start, n);
        midi.clear();
        p.processBlock (block, midi);
        for (const auto m : midi)
        {
            out.midi.emplace_back ((int) (start / blockSize), m.samplePosition,
                                   std::vector<uint8_t> (m.data, m.data + m.numBytes));
        }
        for (int c = 0; c < 2; ++c)
            out.audio.insert (out.audio.end(), block.getReadPointer (c), block.getReadPointer (c) + n);
    }
}

const std::vector<float>& phrase()
{
    static const auto notes = pluckedPhrase ((int) rate, { 40, 45, 52, 57, 59, 64, 57, 52 }, 0.4);
    return notes;
}

std::vector<float> silence (double seconds)
{
    return std::vector<float> ((std::size_t) (seconds * rate), 0.0f);
}

TEST_F (HostSettings, ATrackerSettingSetWhileRunningCountsFromTheNextBlock)
{
    const struct
    {
        const char* name;
        int index;
        float plain;
        std::function<float (const PitchTracker&)> field;
    } settings[] = {
        { "confidence", confidenceIndex, 0.4f, [] (const PitchTracker& t) { return t.confidence.load(); } },
        { "gain", gainIndex, 0.6f, [] (const PitchTracker& t) { return t.gain.load(); } },
        { "bends", bendsIndex, 1.0f, [] (const PitchTracker& t) { return t.bends.load() ? 1.0f : 0.0f; } },
        { "legato", legatoIndex, 1.0f, [] (const PitchTracker& t) { return t.legato.load() ? 1.0f : 0.0f; } },
        { "convFilter", convFilterIndex, 0.0f,
          [] (const PitchTracker& t) { return t.convFilter.load() ? 1.0f : 0.0f; } },
    };
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.name);
        const auto setting = [&] (KaltoAudioProcessor& p) {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[s.index]);
            parameter->setValue (parameter->convertTo0to1 (s.plain)); // as a host sets it
        };

        Output before;
        {
            auto& p = make();
            setting (p);
            p.prepareToPlay (rate, blockSize);
            play (p, silence (0.1), before);
            play (p, phrase(), before);
        }

        Output whileRunning;
        auto& p = make();
        p.prepareToPlay (rate, blockSize);
        play (p, silence (0.1), whileRunning);
        setting (p);
        play (p, phrase(), whileRunning);

        EXPECT_EQ (s.field (*p.readTracker()), s.plain);
        EXPECT_TRUE (whileRunning == before);
        EXPECT_FALSE (before.midi.empty());
    }
}

TEST_F (HostSettings, AnInstrumentSetWhileRunningPlaysAsIfSetBeforeOnceLoaded)
{
    for (const int instrument : { (int) noSound, (int) cello, (int) saxophone, (int) drums, (int) rawGuitar, 6 })
    {
        SCOPED_TRACE (instrument);
        const auto choose = [instrument] (KaltoAudioProcessor& p) {
            juce::AudioProcessorParameter* parameter = p.intParameter (synthSoundIndex);
            parameter->setValue ((float) instrument / 6.0f); // as a host sets it
        };

        Output before;
        {
            auto& p = make();
            choose (p);
            p.prepareToPlay (rate, blockSize);
            play (p, silence (0.4), before);
            play (p, phrase(), before);
        }

        // Silence on either side of the change: the reverb's settings glide
        // to the new instrument's over a few milliseconds.
        Output whileRunning;
        auto& p = make();
        p.prepareToPlay (rate, blockSize);
        play (p, silence (0.2), whileRunning);
        choose (p);
        ASSERT_TRUE (instrumentFollows (p));
        play (p, silence (0.2), whileRunning);
        play (p, phrase(), whileRunning);

        EXPECT_EQ (p.getInstrument().getRequestedSound(), instrument);
        EXPECT_EQ (p.getInstrument().isMuted(), instrument == rawGuitar);
        EXPECT_TRUE (whileRunning == before);
    }
}

} // namespace
} // namespace kalto
