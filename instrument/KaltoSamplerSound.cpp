/*
 * Decodes a reader's recording into an unchanging buffer that sampler sounds share through a
 * shared_ptr. DecodedAudio::decode keeps at most maxLengthSeconds of up to two channels, and reads
 * guardFrames more frames past the length in use. The constructor taking a reader decodes first
 * and then hands over to the one taking decoded audio. That constructor converts the attack and
 * release times into sample counts at the recording's own rate.
 */
#include "instrument/KaltoSamplerSound.h"

namespace kalto
{
namespace
{
// Frames decoded past the end of the part in use, so interpolation may read
// one frame beyond the last played one; the reader gives silence past its end.
constexpr int32_t guardFrames = 4;
// A voice plays left and right; further channels are not decoded.
constexpr unsigned int maxChannels = 2;
} // namespace

std::shared_ptr<const DecodedAudio> DecodedAudio::decode (juce::AudioFormatReader& source, double maxLengthSeconds)
{
    if (source.sampleRate <= 0.0 || source.lengthInSamples <= 0)
        return nullptr;

    const auto cap = (juce::int64) (maxLengthSeconds * source.sampleRate);
    // Clamped so that length plus guardFrames never overflows int32_t. With maxLengthSeconds 10 at
    // 44100 Hz the cap is 441000, so a 300000-frame reader gives a length of 300000 and 300004
    // frames read.
    const auto length = (int32_t) juce::jlimit ((juce::int64) 0,
                                                (juce::int64) std::numeric_limits<int32_t>::max() - guardFrames,
                                                juce::jmin (source.lengthInSamples, cap));
    if (length <= 0)
        return nullptr;

    auto audio = std::make_shared<DecodedAudio>();
    audio->sampleRate = source.sampleRate;
    audio->length = length;
    audio->frames.setSize ((int) juce::jmin (source.numChannels, maxChannels), length + guardFrames);
    source.read (&audio->frames, 0, length + guardFrames, 0, true, true);
    return audio;
}

KaltoSamplerSound::KaltoSamplerSound (const juce::String& soundName, std::shared_ptr<const DecodedAudio> decoded,
                                      const juce::BigInteger& notes, int midiNoteForNormalPitch, double attackTimeSecs,
                                      double releaseTimeSecs)
    : name (soundName), audio (std::move (decoded)), midiNotes (notes), midiRootNote (midiNoteForNormalPitch)
{
    // With no audio, the attack and release stay at zero, and the getters report no data and a
    // length of 0.
    if (audio == nullptr)
        return;
    attackSamples = juce::roundToInt (attackTimeSecs * audio->sampleRate);
    // At 48000 Hz, a release of 0.05 s rounds to 2400 samples.
    releaseSamples = juce::roundToInt (releaseTimeSecs * audio->sampleRate);
}

KaltoSamplerSound::KaltoSamplerSound (const juce::String& soundName, juce::AudioFormatReader& source,
                                      const juce::BigInteger& notes, int midiNoteForNormalPitch, double attackTimeSecs,
                                      double releaseTimeSecs, double maxSampleLengthSeconds)
    : KaltoSamplerSound (soundName, DecodedAudio::decode (source, maxSampleLengthSeconds), notes,
                         midiNoteForNormalPitch, attackTimeSecs, releaseTimeSecs)
{
}

bool KaltoSamplerSound::appliesToNote (int midiNoteNumber)
{
    // Any note outside the set range reads false, including one past the highest bit.
    return midiNotes[midiNoteNumber];
}

bool KaltoSamplerSound::appliesToChannel (int)
{
    return true;
}

} // namespace kalto
