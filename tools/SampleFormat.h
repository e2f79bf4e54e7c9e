#pragma once

// The samples a WAV or AIFF file's format chunk describes, checked against
// what the framework's readers decode: a reader refuses some kinds without a
// word, and reads others (12-bit samples, say) as silence.

#include "tools/SampleChunks.h"

#include <juce_core/juce_core.h>

namespace kalto::tools
{
// What a refusal of samples of another kind says can be read instead.
inline constexpr const char* readableSamples =
    "WAV and AIFF files of 8-, 16-, 24- and 32-bit integer and 32-bit float samples can be read";

// Why the samples the format chunk's fields describe cannot be read, in words
// of what the file is; empty when they can. `fields` is the start of the fmt
// or COMM chunk's body.
juce::String sampleFormatProblem (ChunkFormat format, const juce::MemoryBlock& fields);
} // namespace kalto::tools
