#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kalto
{

// A recording decoded for playing: never changed once made, so every sound
// and every plug-in instance that plays it can share one.
struct DecodedAudio
{
    juce::AudioBuffer<float> frames; // the part in use and a few frames more
    double sampleRate = 0.0;
    int32_t length = 0; // frames in use

    // Up to maxLengthSeconds of the reader's first two channels; none when
    // that is nothing.
    static std::shared_ptr<const DecodedAudio> decode (juce::AudioFormatReader& source, double maxLengthSeconds);
};

// One decoded recording with the notes it serves and its root note. Playback
// only reads.
class KaltoSamplerSound final : public juce::SynthesiserSound
{
public:
    // A recording decoded already, shared; none plays nothing.
    KaltoSamplerSound (const juce::String& name, std::shared_ptr<const DecodedAudio> audio,
                       const juce::BigInteger& notes, int midiNoteForNormalPitch, double attackTimeSecs,
                       double releaseTimeSecs);
    // Decodes the reader's recording for this sound alone; the reader is
    // used only while constructing, and the caller keeps it.
    KaltoSamplerSound (const juce::String& name, juce::AudioFormatReader& source, const juce::BigInteger& notes,
                       int midiNoteForNormalPitch, double attackTimeSecs, double releaseTimeSecs,
                       double maxSampleLengthSeconds);

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    // What a voice needs to play the recording.
    const juce::AudioBuffer<float>* getAudioData() const { return audio != nullptr ? &audio->frames : nullptr; }
    double getSourceSampleRate() const { return audio != nullptr ? audio->sampleRate : 0.0; }
    int32_t getLength() const { return audio != nullptr ? audio->length : 0; } // the data holds a few more
    int32_t getAttackSamples() const { return attackSamples; }
    int32_t getReleaseSamples() const { return releaseSamples; }
    int32_t getMidiRootNote() const { return midiRootNote; }

private:
    juce::String name;
    std::shared_ptr<const DecodedAudio> audio; // null when the recording holds nothing
    juce::BigInteger midiNotes;
    int32_t attackSamples = 0;
    int32_t releaseSamples = 0;
    int32_t midiRootNote = 0;

    JUCE_LEAK_DETECTOR (KaltoSamplerSound)
};

} // namespace kalto
