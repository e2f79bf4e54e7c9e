#include "processor/InstrumentFollower.h"

#include "instrument/InternalSynth.h"

namespace kalto
{

InstrumentFollower::InstrumentFollower (const juce::AudioParameterInt& parameter, InternalSynth& synth)
    : synthSound (parameter), instrument (synth)
{
    startTimer (pollMilliseconds);
}

InstrumentFollower::~InstrumentFollower()
{
    stopTimer();
}

void InstrumentFollower::follow()
{
    // The SYNTH page, a preset load and prepareToPlay choose the instrument
    // themselves; then the two agree and nothing is loaded here.
    const auto named = synthSound.get();
    if (named != instrument.getRequestedSound())
        instrument.setSound (named);
}

void InstrumentFollower::timerCallback()
{
    follow();
}

} // namespace kalto
