#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

namespace kalto
{

class InternalSynth;

// Keeps the instrument what "synthSound" names, whoever set the parameter:
// a host may set it from any thread, but loading an instrument decodes its
// recordings, which belongs on the message thread, never the audio thread.
// So the message thread looks every pollMilliseconds and loads the
// instrument named when it is not the one last chosen.
class InstrumentFollower : private juce::Timer
{
public:
    // A choice reaches the instrument well within 100 ms of the parameter's change.
    static constexpr int pollMilliseconds = 25;

    InstrumentFollower (const juce::AudioParameterInt& synthSound, InternalSynth& instrument);
    ~InstrumentFollower() override;

    // What a tick does: loads the instrument "synthSound" names, if it is
    // not the last one chosen.
    void follow();

private:
    void timerCallback() override;

    const juce::AudioParameterInt& synthSound;
    InternalSynth& instrument;
};

} // namespace kalto
