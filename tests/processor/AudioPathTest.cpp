// The audio path: which input the tracker hears, what reaches the outputs,
// the MIDI to the host, the peak level, and the prepared sizes.

#include "tests/processor/ProcessorFixture.h"
#include "tests/processor/ProcessorProbe.h"
#include "tests/instrument/Listening.h"

#include <limits>

namespace kalto
{
namespace
{
using AudioPath = ProcessorTest;

// A4 on one channel, silence on the other.
auto onChannel (int which)
{
    // The returned function is what run samples for each channel index and time in seconds, so the
    // A4 tone lands only on channel `which` and every other channel reads 0.
    return [which] (int c, double t) { return c == which ? ProcessorTest::tone (440.0, t) : 0.0f; };
}

// With two inputs the channel1 parameter picks the tracked input (on: channel 0, off: channel 1).
// With one input, channel 0 is tracked whatever channel1 says. A heard A4 (440 Hz) shows up as a
// single note-on 69.
TEST_F (AudioPath, TheTrackerHearsTheChosenInput)
{
    const struct
    {
        const char* name;
        int inputs;
        bool channel1;
        int toneOn;
        bool heard;
    } cases[] = {
        { "two inputs, channel1 on: the first", 2, true, 0, true },
        { "two inputs, channel1 on: not the second", 2, true, 1, false },
        { "two inputs, channel1 off: the second", 2, false, 1, true },
        { "two inputs, channel1 off: not the first", 2, false, 0, false },
        { "one input: the first, channel1 off", 1, false, 0, true },
        { "one input: the first, channel1 on", 1, true, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = make();
        // Each case sets its own bus layout, inputs then two outputs, before prepareToPlay.
        setLayout (p, c.inputs, 2);
        set (p.boolParameter (kalto::channel1Index), c.channel1 ? 1.0f : 0.0f);
        p.prepareToPlay (44100.0, 512);
        const auto blocks = run (p, 44100.0, 512, 0.5, onChannel (c.toneOn));
        // Heard means exactly one note-on for the half second of tone; not heard means none at
        // all, so a stray note from the silent input would fail too.
        EXPECT_EQ (noteOns (blocks), c.heard ? std::vector<int> { 69 } : std::vector<int> {});
    }
}

TEST_F (AudioPath, MidiGoesToTheHostAtTheBlocksFirstSample)
{
    auto& p = make();
    set (p.intParameter (kalto::keyIndex), 1); // auto-tune off
    // Transpose 12 on the tracked 69 gives 81, an octave up.
    set (p.intParameter (kalto::transposeIndex), 12);
    // Harmony value 5 on the first chord slot; with auto-tune off the expectation below shows it
    // adds no note.
    set (p.intParameter (kalto::chord0Index + 0), 5);
    p.prepareToPlay (44100.0, 256);
    const auto blocks = run (p, 44100.0, 256, 0.5, onChannel (0));
    // Auto-tune off: no harmony, transposed up an octave.
    EXPECT_EQ (noteOns (blocks), std::vector<int> { 81 });
    // Every MIDI event, note-on or otherwise, must sit at sample position 0 of its block.
    for (const auto& b : blocks)
        for (auto position : b.positions)
            EXPECT_EQ (position, 0);

    // With C major the harmony value 5 adds the fifth.
    auto& q = make();
    // A fresh processor, so no transpose; key 2 and mode 2 are the C major the comment above
    // names.
    set (q.intParameter (kalto::keyIndex), 2);
    set (q.intParameter (kalto::modeIndex), 2);
    set (q.intParameter (kalto::chord0Index + 0), 5);
    q.prepareToPlay (44100.0, 256);
    // 69 plus the fifth, 7 semitones up: 69 + 7 = 76.
    EXPECT_EQ (noteOns (run (q, 44100.0, 256, 0.5, onChannel (0))), (std::vector<int> { 69, 76 }));
}

TEST_F (AudioPath, OutputsCarryTheInstrumentTheInputOrSilence)
{
    // Only channel 0 carries the tone; with the one-input layout below that is the input the
    // processor sees.
    const auto input = [] (int c, double t) { return c == 0 ? tone (440.0, t) : 0.0f; };
    const struct
    {
        const char* name;
        int instrument;
        bool wet;
        bool leftIsInput, rightIsInput, silent;
    } cases[] = {
        { "Raw Guitar, dry: the input on its own channel", rawGuitar, false, true, false, false },
        { "Raw Guitar, wet: the input on both", rawGuitar, true, true, true, false },
        { "No Sound, wet: silence", noSound, true, false, false, true },
        { "No Sound, dry: silence", noSound, false, false, false, true },
        { "Piano, wet: only the piano", piano, true, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = make();
        setLayout (p, 1, 2);
        set (p.intParameter (kalto::synthSoundIndex), (float) c.instrument);
        set (p.boolParameter (kalto::wetIndex), c.wet ? 1.0f : 0.0f);
        p.prepareToPlay (44100.0, 512);
        const auto blocks = run (p, 44100.0, 512, 0.5, input);
        // An ASSERT failure returns from the whole test body, so the remaining cases do not run.
        ASSERT_FALSE (noteOns (blocks).empty()) << "MIDI reaches the host whatever the outputs carry";

        // Both flags start true and are ANDed sample by sample, so one mismatch anywhere clears
        // them for good.
        bool leftIsInput = true, rightIsInput = true;
        // Running sample count across blocks, so the expected tone is computed at absolute time
        // (at + i) / 44100.
        long at = 0;
        for (const auto& b : blocks)
        {
            for (int i = 0; i < b.audio.getNumSamples(); ++i)
            {
                // Exact float equality holds only when the output is the same tone function's
                // value untouched; any gain or filtering makes it false.
                const auto x = tone (440.0, (double) (at + i) / 44100.0);
                leftIsInput = leftIsInput && b.audio.getSample (0, i) == x;
                rightIsInput = rightIsInput && b.audio.getSample (1, i) == x;
            }
            at += b.audio.getNumSamples();
        }
        EXPECT_EQ (leftIsInput, c.leftIsInput);
        EXPECT_EQ (rightIsInput, c.rightIsInput);
        if (c.silent)
        {
            EXPECT_EQ (magnitude (blocks, 0), 0.0f);
            EXPECT_EQ (magnitude (blocks, 1), 0.0f);
        }
        else
        {
            EXPECT_GT (magnitude (blocks, 0), 0.01f);
            // The right channel has sound only when it carries the input (Raw Guitar wet) or the
            // piano plays; Raw Guitar dry leaves it silent.
            EXPECT_EQ (magnitude (blocks, 1) > 0.0f, c.rightIsInput || c.instrument == piano);
        }
    }
}

TEST_F (AudioPath, UntilTheInstrumentFollowsAutomationOnlyTheClearingChanges)
{
    const auto input = onChannel (0);
    {
        SCOPED_TRACE ("Piano loaded, automated to Raw Guitar: input plus piano, through the piano's reverb");
        auto& p = make();
        // Prepared with the default Piano, and only then automated, so the parameter change comes
        // after loading.
        p.prepareToPlay (44100.0, 512); // Piano, the default
        set (p.intParameter (kalto::synthSoundIndex), (float) rawGuitar);
        const auto blocks = run (p, 44100.0, 512, 0.5, input);
        // Not muted: the Piano is still the loaded instrument, not Raw Guitar.
        EXPECT_FALSE (p.getInstrument().isMuted());
        // The reverb's dry level scales the input, so the output is neither silent nor the input.
        EXPECT_GT (magnitude (blocks, 0), 0.1f);
        // Block 2, sample 100 is absolute sample 2 * 512 + 100 = 1124; the output there differs
        // from the raw tone.
        EXPECT_NE (blocks[2].audio.getSample (0, 100), tone (440.0, (2 * 512 + 100) / 44100.0));
        EXPECT_GT (magnitude (blocks, 1), 0.0f);
    }
    {
        SCOPED_TRACE ("Raw Guitar loaded, automated to Piano: silence, the instrument stays muted");
        auto& p = make();
        set (p.intParameter (kalto::synthSoundIndex), (float) rawGuitar);
        p.prepareToPlay (44100.0, 512);
        set (p.intParameter (kalto::synthSoundIndex), (float) piano);
        const auto blocks = run (p, 44100.0, 512, 0.5, input);
        // Still muted, as loaded for Raw Guitar, though the parameter now names the Piano.
        EXPECT_TRUE (p.getInstrument().isMuted());
        // The tracker still sends MIDI while the audio stays silent.
        EXPECT_FALSE (noteOns (blocks).empty());
        EXPECT_EQ (magnitude (blocks, 0), 0.0f);
        EXPECT_EQ (magnitude (blocks, 1), 0.0f);
    }
}

TEST_F (AudioPath, PreparesForTheHostsRateAndBlockSize)
{
    auto& p = make();
    // Before any prepareToPlay the tracker already reports 44100 and no event buffer exists (null,
    // capacity 0).
    EXPECT_EQ (p.readTracker()->sampleRate, 44100);
    EXPECT_EQ (KaltoAudioProcessorProbe::eventBuffer (p), nullptr);
    EXPECT_EQ (KaltoAudioProcessorProbe::eventBufferCapacity (p), 0);

    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.readTracker()->sampleRate, 48000);
    // The event buffer capacity follows the prepared block size, 512 here.
    EXPECT_EQ (KaltoAudioProcessorProbe::eventBufferCapacity (p), 512);

    // The piano plays A4 in tune at 48 kHz.
    const auto blocks = run (p, 48000.0, 512, 1.0, onChannel (0));
    EXPECT_EQ (noteOns (blocks), std::vector<int> { 69 });
    std::vector<float> left;
    for (const auto& b : blocks)
        left.insert (left.end(), b.audio.getReadPointer (0), b.audio.getReadPointer (0) + b.audio.getNumSamples());
    const auto hz = fundamentalHz (left, 19200, 14400, 48000.0, 440.0);
    // The measured pitch must lie within 10 cents of 440 Hz at the new rate.
    EXPECT_NEAR (cents (hz, 440.0), 0.0, 10.0) << hz << " Hz";

    // 22050.5 must give 22050, not 22051. Each pair re-prepares the same processor with 64-sample
    // blocks.
    for (const auto& [rate, integer] : { std::pair { 22050.5, 22050 }, std::pair { 96000.0, 96000 } })
    {
        p.prepareToPlay (rate, 64);
        EXPECT_EQ (p.readTracker()->sampleRate, integer);
    }
}

TEST_F (AudioPath, RatesThatAreNotNumbersFallBackTo44100)
{
    // NaN, infinity, zero and a negative rate each fall back to 44100.
    for (double rate : { std::nan (""), HUGE_VAL, 0.0, -48000.0 })
    {
        SCOPED_TRACE (rate);
        auto& p = make();
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.readTracker()->sampleRate, 44100);
        // The Piano must play the note, not read its recording from nowhere.
        const auto blocks = run (p, 44100.0, 512, 0.5, onChannel (0));
        EXPECT_EQ (noteOns (blocks), std::vector<int> { 69 });
        const auto m = magnitude (blocks, 0);
        // isfinite rules out a NaN or infinite magnitude before it is compared with 0.01.
        EXPECT_TRUE (std::isfinite (m) && m > 0.01f) << m;
    }
}

TEST_F (AudioPath, BlocksOfAnySizeWork)
{
    const struct
    {
        const char* name;
        // The host's prepared size, the size of the blocks then played, and the event buffer
        // capacity expected.
        int prepared, block;
        int capacity;
    } cases[] = {
        { "blocks of 0", 512, 0, 512 },
        { "blocks longer than prepared", 64, 4096, 64 },
        { "a prepared size past 16 bits", 100000, 70000, 65535 },
        { "prepared with 0", 0, 512, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = make();
        p.prepareToPlay (44100.0, c.prepared);
        EXPECT_EQ (KaltoAudioProcessorProbe::eventBufferCapacity (p), c.capacity);
        // Preset to 0.25 so the empty blocks can be shown to leave the peak untouched.
        KaltoAudioProcessorProbe::peakLevel (p) = 0.25f;
        if (c.block == 0)
        {
            for (int i = 0; i < 10; ++i)
            {
                // Two channels of zero samples: each call must produce no MIDI and leave the peak
                // alone.
                juce::AudioBuffer<float> empty (2, 0);
                juce::MidiBuffer midi;
                p.processBlock (empty, midi);
                EXPECT_TRUE (midi.isEmpty());
            }
            EXPECT_EQ (KaltoAudioProcessorProbe::peakLevel (p).load(), 0.25f);
            continue;
        }
        // Records that do not fit wait in the tracker for the next block.
        const auto blocks = run (p, 44100.0, c.block, 2.0, onChannel (0));
        // With capacity 0 no note-on is expected, so only the peak is checked.
        if (c.capacity > 0)
        {
            EXPECT_EQ (noteOns (blocks), std::vector<int> { 69 });
        }
        // The peak replaces the preset 0.25 and reaches 0.5 within 1e-3, whatever the block size.
        EXPECT_NEAR (KaltoAudioProcessorProbe::peakLevel (p).load(), 0.5f, 1e-3);
    }
}

TEST_F (AudioPath, KeepsThePeakUntilTheEditorTakesIt)
{
    auto& p = make();
    p.prepareToPlay (44100.0, 64);
    for (float peak : { 0.3f, 0.9f, 0.5f })
    {
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        // A single negative sample per block, so the peak must be measured by magnitude: 0.3, 0.9,
        // 0.5 keep 0.9.
        block.setSample (0, 10, -peak);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
    }
    EXPECT_EQ (KaltoAudioProcessorProbe::peakLevel (p).load(), 0.9f);
    // takePeakLevel returns the held maximum and resets it to 0.
    EXPECT_EQ (p.takePeakLevel(), 0.9f);
    EXPECT_EQ (KaltoAudioProcessorProbe::peakLevel (p).load(), 0.0f);
}

TEST_F (AudioPath, NotesEndWhenTheTrackerIsReplacedOrBypassBegins)
{
    const auto input = onChannel (0);
    for (const bool bypass : { false, true })
    {
        SCOPED_TRACE (bypass ? "bypass begins" : "prepareToPlay again");
        auto& p = make(); // Piano
        p.prepareToPlay (44100.0, 512);
        ASSERT_EQ (noteOns (run (p, 44100.0, 512, 0.3, input)), std::vector<int> { 69 });

        // Preparing again replaces the tracker while the note 69 is still sounding.
        if (! bypass)
            p.prepareToPlay (44100.0, 512);
        const auto next = run (p, 44100.0, 512, 0.2, input, bypass);
        ASSERT_FALSE (next[0].midi.empty());
        // The first event of the first following block is the note-off for 69.
        EXPECT_TRUE (next[0].midi[0].isNoteOff());
        EXPECT_EQ (next[0].midi[0].getNoteNumber(), 69);
        if (! bypass)
            continue;

        // Once, and bypass otherwise sends nothing and passes the input.
        EXPECT_EQ (next[0].midi.size(), 1u);
        for (std::size_t k = 1; k < next.size(); ++k)
            EXPECT_TRUE (next[k].midi.empty()) << "block " << k;
        // Block 3, sample 7 is absolute sample 3 * 512 + 7 = 1543; bypass passes the input
        // unchanged there.
        EXPECT_EQ (next[3].audio.getSample (0, 7), tone (440.0, (3 * 512 + 7) / 44100.0));

        // Back from bypass on the same tone, the tracker holds its old note
        // and starts none; the piano took its note-off and falls silent.
        const auto after = run (p, 44100.0, 512, 2.0, input);
        EXPECT_TRUE (noteOns (after).empty());
        // The last 40 blocks, 20480 samples, must have fallen below 0.001.
        std::vector<Block> tail (after.end() - 40, after.end());
        EXPECT_LT (magnitude (tail, 0), 0.001f);
    }
}

TEST_F (AudioPath, SamplesThatAreNotNumbersReachNoOutputAsSuch)
{
    const struct
    {
        const char* name;
        bool wet;
    } cases[] = {
        { "Piano loaded, automated to Raw Guitar: through the reverb", false },
        { "the same with wet on", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = make();
        p.prepareToPlay (44100.0, 512); // Piano, the default
        set (p.intParameter (kalto::synthSoundIndex), (float) rawGuitar);
        set (p.boolParameter (kalto::wetIndex), c.wet ? 1.0f : 0.0f);
        // NaN, +infinity and -infinity repeat by sample index for one whole block.
        const float bad[] = { std::nanf (""), HUGE_VALF, -HUGE_VALF };
        // 512 / 44100 seconds is exactly one 512-sample block of bad samples.
        run (p, 44100.0, 512, 512 / 44100.0, [&] (int, double t) { return bad[(int) (t * 44100.0) % 3]; });

        // A clean tone afterwards must still be tracked and reach both outputs.
        const auto blocks = run (p, 44100.0, 512, 0.5, onChannel (0));
        EXPECT_EQ (noteOns (blocks), std::vector<int> { 69 });
        for (int ch : { 0, 1 })
        {
            // A magnitude passes NaN over, so every sample is looked at.
            int nonFinite = 0;
            // Every sample of the channel is checked, as the comment above explains.
            for (const auto& b : blocks)
                for (int i = 0; i < b.audio.getNumSamples(); ++i)
                    nonFinite += std::isfinite (b.audio.getSample (ch, i)) ? 0 : 1;
            EXPECT_EQ (nonFinite, 0) << "channel " << ch;
            EXPECT_GT (magnitude (blocks, ch), 0.1f) << "channel " << ch;
        }
    }
}
// Finite samples near the float limit, as an unstable effect before this
// one sends on its way to infinity, through the Piano's reverb (automated to
// Raw Guitar): no output is ever anything but finite, and the plug-in plays
// on, after the Piano is chosen again and after a switch off and on.
TEST_F (AudioPath, SamplesNearTheFloatLimitPoisonNothing)
{
    for (const float huge : { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0e30f })
    {
        SCOPED_TRACE (huge);
        auto& p = make();
        p.prepareToPlay (44100.0, 512); // Piano, the default
        set (p.intParameter (kalto::synthSoundIndex), (float) rawGuitar);
        int nonFinite = 0;
        // Adds every non-finite sample on every channel to nonFinite and returns the blocks, so it
        // can wrap a run call and still hand back its output.
        const auto count = [&nonFinite] (const std::vector<Block>& blocks) {
            for (const auto& b : blocks)
                for (int c = 0; c < b.audio.getNumChannels(); ++c)
                    for (int i = 0; i < b.audio.getNumSamples(); ++i)
                        nonFinite += std::isfinite (b.audio.getSample (c, i)) ? 0 : 1;
            return blocks;
        };
        count (run (p, 44100.0, 512, 0.1, onChannel (0)));
        // One block in which samples 200 to 203 hold huge on the left and its negation on the
        // right, zero elsewhere.
        count (run (p, 44100.0, 512, 512 / 44100.0, [huge] (int c, double t) {
            // lround turns t * 44100 back into an exact sample index despite floating-point error
            // in t.
            const auto i = (int) std::lround (t * 44100.0);
            return i >= 200 && i < 204 ? (c == 0 ? huge : -huge) : 0.0f;
        }));

        const auto after = count (run (p, 44100.0, 512, 1.0, onChannel (0)));
        EXPECT_GT (magnitude (after, 0), 0.1f) << "the input no longer comes through";
        set (p.intParameter (kalto::synthSoundIndex), (float) piano);
        count (run (p, 44100.0, 512, 1.0, onChannel (0)));
        // releaseResources then prepareToPlay: the switch off and on.
        p.releaseResources();
        p.prepareToPlay (44100.0, 512);
        const auto switchedOn = count (run (p, 44100.0, 512, 1.0, onChannel (0)));
        EXPECT_GT (magnitude (switchedOn, 0), 0.01f);
        EXPECT_EQ (noteOns (switchedOn), std::vector<int> { 69 });
        // The count covers every run above, on every channel.
        EXPECT_EQ (nonFinite, 0);
    }
}
} // namespace
} // namespace kalto
