#pragma once

// What a file holds, told by its first bytes rather than by its name: a
// recording named .wav may be FLAC, and a WAV file may be named anything.

#include <juce_core/juce_core.h>

#include <optional>

namespace kalto::tools
{
// The formats the tools read.
enum class AudioFormatKind
{
    wav,  // RIFF or RF64 WAVE
    aiff, // AIFF or AIFF-C
    flac,
    oggVorbis
};

struct FileKind
{
    std::optional<AudioFormatKind> format; // none for a file of any other kind
    juce::String description;              // what any other file is, after "it is": "MP3 audio", "not an audio file"
};

// What a refusal of a file of another kind says the tools read instead.
inline constexpr const char* readableFormats = "WAV, AIFF, FLAC and Ogg Vorbis files can be read";

// The kind of an open stream's file, from its first bytes.
FileKind identifyFile (juce::InputStream& in);
} // namespace kalto::tools
