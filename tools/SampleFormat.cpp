#include "tools/SampleFormat.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kalto::tools
{
namespace
{
// WAV's format tags, and its extensible format's size and where its GUID,
// whose first four bytes are a tag too, lies in the chunk.
constexpr int wavInteger = 1, wavFloat = 3, wavExtensible = 0xfffe;
constexpr int wavExtensibleBytes = 40;
constexpr int wavSubFormatOffset = 24;
// Where the bits of a sample lie: after the tag, the channels, the rate, the
// byte rate and the frame size.
constexpr int wavBitsOffset = 14;
// Ogg Vorbis in WAV: the WAV reader hands such a file to the Ogg Vorbis reader.
constexpr int wavOggVorbisTags[] { 0x674f, 0x6750, 0x6751, 0x676f, 0x6770, 0x6771 };

// AIFF's COMM chunk: channels, frames and bits, an 80-bit rate, and in
// AIFF-C the samples' type after them.
constexpr int aiffBitsOffset = 6;
constexpr int aiffTypeOffset = 18;

// What the readers make of the samples.
enum class Encoding
{
    integer,
    floating,
    handedOn, // to another format's reader, which says for itself
    other
};

struct Samples
{
    Encoding encoding = Encoding::other;
    int channels = 0, bits = 0;
    juce::String kind; // what samples of another encoding are: "A-law"
};

// Encodings a user's file may well hold, by their WAV tags.
struct NamedTag
{
    int tag;
    const char* name;
};
constexpr NamedTag wavEncodings[] {
    { 2, "ADPCM" }, { 6, "A-law" }, { 7, "mu-law" }, { 0x11, "IMA ADPCM" }, { 0x31, "GSM 6.10" }, { 0x55, "MP3" },
};

juce::String wavKind (int tag)
{
    for (const auto& named : wavEncodings)
        if (named.tag == tag)
            return named.name;
    return "format 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4);
}

Samples wavSamples (const juce::MemoryBlock& fields)
{
    juce::MemoryInputStream in (fields, false);
    Samples samples;
    int tag = (juce::uint16) in.readShort();
    samples.channels = (juce::uint16) in.readShort();
    in.setPosition (wavBitsOffset);
    samples.bits = (juce::uint16) in.readShort();
    if (tag == wavExtensible)
    {
        in.setPosition (wavSubFormatOffset);
        tag = in.readInt();
    }
    if (std::find (std::begin (wavOggVorbisTags), std::end (wavOggVorbisTags), tag) != std::end (wavOggVorbisTags))
        samples.encoding = Encoding::handedOn;
    else if (tag == wavInteger || tag == wavFloat)
        samples.encoding = tag == wavFloat ? Encoding::floating : Encoding::integer;
    else
        samples.kind = wavKind (tag);
    return samples;
}

Samples aiffSamples (const juce::MemoryBlock& fields)
{
    juce::MemoryInputStream in (fields, false);
    Samples samples;
    samples.channels = (juce::uint16) in.readShortBigEndian();
    in.setPosition (aiffBitsOffset);
    samples.bits = (juce::uint16) in.readShortBigEndian();
    samples.encoding = Encoding::integer;
    // The reader takes a COMM chunk of 18 bytes for plain AIFF, and any longer one for AIFF-C.
    if (fields.getSize() <= (size_t) aiffTypeOffset)
        return samples;

    char type[5] = {};
    in.setPosition (aiffTypeOffset);
    in.read (type, 4);
    const auto is = [&] (const char* name) { return std::memcmp (type, name, 4) == 0; };
    if (is ("fl32") || is ("FL32"))
        samples.encoding = Encoding::floating;
    else if (is ("fl64") || is ("FL64"))
    {
        samples.encoding = Encoding::floating;
        samples.bits = 64;
    }
    else if (! is ("NONE") && ! is ("twos") && ! is ("sowt"))
    {
        samples.encoding = Encoding::other;
        samples.kind = "AIFF-C type " + juce::String (type).quoted();
    }
    return samples;
}

// Whether the reader decodes samples of their encoding and size.
bool decoded (const Samples& samples)
{
    switch (samples.encoding)
    {
        case Encoding::handedOn: return true;
        case Encoding::floating: return samples.bits == 32;
        case Encoding::integer:
            return samples.bits == 8 || samples.bits == 16 || samples.bits == 24 || samples.bits == 32;
        case Encoding::other: break;
    }
    return false;
}

// `container` names the file's kind with its article: "a WAV".
juce::String problemOf (const Samples& samples, const juce::String& container, const juce::String& chunk)
{
    if (! decoded (samples))
    {
        const auto bits = juce::String (samples.bits) + "-bit ";
        const auto kind = samples.encoding == Encoding::floating  ? bits + "float"
                          : samples.encoding == Encoding::integer ? bits + "integer"
                                                                  : samples.kind;
        return "it is " + container + " of " + kind + " samples; " + readableSamples;
    }
    if (samples.channels == 0)
        return "its " + chunk + " chunk gives no channels";
    return {};
}
} // namespace

juce::String sampleFormatProblem (ChunkFormat format, const juce::MemoryBlock& fields)
{
    if (format == ChunkFormat::aiff)
        return problemOf (aiffSamples (fields), "an AIFF", "COMM");

    juce::MemoryInputStream in (fields, false);
    if (in.readShort() == (short) wavExtensible && fields.getSize() < (size_t) wavExtensibleBytes)
        return "its fmt chunk of " + juce::String (fields.getSize()) + " bytes is too short for an extensible format's "
               + juce::String (wavExtensibleBytes);
    return problemOf (wavSamples (fields), "a WAV", "fmt");
}
} // namespace kalto::tools
