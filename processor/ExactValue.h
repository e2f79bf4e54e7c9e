#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalto
{

// The normalised value to give a parameter so that it reads back `wanted`
// exactly. A float parameter keeps a plain value: for some normalised values
// the way there and back ends one float step away, and a value a preset
// stored would then move at every load. A neighbour of `wanted` that maps to
// a plain value reading back as `wanted` is given instead (the plain value
// the preset's save read); `wanted` itself when it comes back already, or
// when no neighbour does.
float normalisedReadingBack (const juce::RangedAudioParameter& parameter, float wanted);

} // namespace kalto
