#include "instrument/InternalSynth.h"

#include "instrument/KaltoSamplerSound.h"
#include "instrument/KaltoSamplerVoice.h"
#include "instrument/KaltoSynthesiser.h"
#include "instrument/SharedRecordings.h"
#include "KaltoRecordings.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace kalto
{
namespace
{
constexpr int voicesPerInstrument = 10;
// Every sound starts at full level and rings on for 0.05 s of its recording
// after its note-off.
constexpr double attackSeconds = 0.0, releaseSeconds = 0.05;
// How often a message thread that found a load under way looks again.
constexpr std::chrono::milliseconds loadPollInterval { 1 };

bool isFinite (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (auto *x = buffer.getReadPointer (c, startSample), *end = x + numSamples; x != end; ++x)
            if (! std::isfinite (*x))
                return false;
    return true;
}

} // namespace

InternalSynth::InternalSynth()
{
    synth = std::make_unique<KaltoSynthesiser>();
    reverb = std::make_unique<juce::Reverb>();
}

InternalSynth::~InternalSynth()
{
    reverb.reset();
    synth.reset();
}

void InternalSynth::setSound (int index)
{
    // Two threads may choose at once: a preset load or the SYNTH page on the
    // message thread, and prepareToPlay on the audio thread at a host's first
    // process call. The message thread may wait for a load under way; any
    // other thread never waits, and the thread loading serves its request
    // before it lets go. The instrument requested last is what stays loaded;
    // a request for the instrument being loaded is met by that load.
    requestedSound.store (index);
    soundRequests.fetch_add (1);
    const auto mayWait = juce::MessageManager::existsAndIsCurrentThread();

    for (;;)
    {
        while (loadingSound.exchange (true))
        {
            if (! mayWait)
                return;
            std::this_thread::sleep_for (loadPollInterval);
        }

        const auto loading = requestedSound.load();
        loadSound (loading);
        loadingSound.store (false);
        // A thread that found us loading left its request to us.
        if (requestedSound.load() == loading)
            return;
    }
}

void InternalSynth::loadSound (int index)
{
    // The synthesiser holds its lock, which render also takes, while it drops
    // its sounds. Held here until the new sounds are in, the recordings they
    // share are not freed only to be decoded again, and they are freed after
    // the synthesiser has let go.
    juce::ReferenceCountedArray<juce::SynthesiserSound> previous;
    for (int i = 0; i < synth->getNumSounds(); ++i)
        previous.add (synth->getSound (i));

    synth->clearVoices();
    synth->clearSounds();

    if (const auto* chosen = findInstrument (index))
    {
        for (int i = 0; i < voicesPerInstrument; ++i)
            synth->addVoice (new KaltoSamplerVoice (chosen->bends));
        setReverb (chosen->reverb);
        for (const auto& r : chosen->recordings)
            addSound (r);
        muted = false;
    }
    else if (index == rawGuitar)
    {
        muted = true;
    }
    previous.clear();
}

void InternalSynth::setSampleRate (double sampleRate)
{
    synth->setCurrentPlaybackSampleRate (sampleRate);
    // From silence: nothing of what played before, or of a block that
    // overflowed, rings on. Clearing also touches the reverb's memory, which
    // the first block would otherwise meet page by page.
    reverb->reset();
}

void InternalSynth::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample,
                            int numSamples)
{
    if (muted.load())
        return;

    const auto generation = reverbGeneration.load (std::memory_order_acquire);
    if (generation != appliedReverbGeneration)
    {
        appliedReverbGeneration = generation;
        reverb->setParameters (getReverbParameters());
    }

    synth->renderNextBlock (buffer, midi, startSample, numSamples);

    if (numSamples <= 0 || buffer.getNumChannels() == 0)
        return;
    if (buffer.getNumChannels() >= 2)
        reverb->processStereo (buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample),
                               numSamples);
    else
        reverb->processMono (buffer.getWritePointer (0, startSample), numSamples);

    // Once one sum overflows, the reverb's feedback would carry it for good.
    if (! isFinite (buffer, startSample, numSamples))
    {
        buffer.clear (startSample, numSamples);
        reverb->reset();
    }
}

juce::Reverb::Parameters InternalSynth::getReverbParameters() const
{
    juce::Reverb::Parameters p; // room size and freeze keep the framework's defaults
    p.damping = pendingDamping.load();
    p.wetLevel = pendingWet.load();
    p.dryLevel = pendingDry.load();
    p.width = pendingWidth.load();
    return p;
}

void InternalSynth::setReverb (const ReverbSetting& setting)
{
    pendingDamping = setting.damping;
    pendingWet = setting.wetLevel;
    pendingDry = setting.dryLevel;
    pendingWidth = setting.width;
    reverbGeneration.fetch_add (1, std::memory_order_release);
}

#define KALTO_RECORDING(file, first, last, root)                                       \
    {                                                                                  \
        KaltoRecordings::file, (size_t) KaltoRecordings::file##Size, first, last, root \
    }

// Reverb: damping, wet level, dry level, width. The drums, in order of rising
// root, play no note between the hits or below the kick, and follow no bend.
const InternalSynth::Instrument InternalSynth::instruments[] = {
    { cello,
      { 0.8f, 0.1f, 0.5f, 0.5f },
      true,
      { { KALTO_RECORDING (cello48_ogg, 0, 53, 48), KALTO_RECORDING (cello60_ogg, 54, 65, 60),
          KALTO_RECORDING (cello72_ogg, 66, 77, 72), KALTO_RECORDING (cello84_ogg, 78, 127, 84) } } },
    { piano,
      { 0.0f, 0.3f, 0.6f, 1.0f },
      true,
      { { KALTO_RECORDING (piano48_ogg, 0, 53, 48), KALTO_RECORDING (piano60_ogg, 54, 65, 60),
          KALTO_RECORDING (piano72_ogg, 66, 77, 72), KALTO_RECORDING (piano84_ogg, 78, 127, 84) } } },
    { saxophone,
      { 0.2f, 0.25f, 0.6f, 0.8f },
      true,
      { { KALTO_RECORDING (sax48_ogg, 0, 53, 48), KALTO_RECORDING (sax60_ogg, 54, 65, 60),
          KALTO_RECORDING (sax72_ogg, 66, 77, 72), KALTO_RECORDING (sax84_ogg, 78, 127, 84) } } },
    { drums,
      { 0.6f, 0.1f, 0.6f, 0.8f },
      false,
      { { KALTO_RECORDING (drumkick60_ogg, 60, 60, 60), KALTO_RECORDING (drumsnare62_ogg, 62, 62, 62),
          KALTO_RECORDING (drumhihat64_ogg, 64, 64, 64), KALTO_RECORDING (drumcrash66_ogg, 66, 127, 66) } } },
};

#undef KALTO_RECORDING

const InternalSynth::Instrument* InternalSynth::findInstrument (int index)
{
    for (const auto& instrument : instruments)
        if (instrument.index == index)
            return &instrument;
    return nullptr;
}

void InternalSynth::addSound (const Recording& r)
{
    juce::BigInteger notes;
    notes.setRange (r.firstNote, r.lastNote - r.firstNote + 1, true);
    // A recording that decodes to nothing is left out rather than played.
    if (auto audio = sharedRecording (r.data, r.size))
        synth->addSound (
            new KaltoSamplerSound ("Voice", std::move (audio), notes, r.rootNote, attackSeconds, releaseSeconds));
}

} // namespace kalto
