#include "tools/FileKind.h"

#include <cctype>
#include <cstring>

namespace kalto::tools
{
namespace
{
// Enough of a file for every magic number here, an Ogg stream's first packet
// among them, after a segment table of up to 255 entries.
constexpr int headBytes = 512;

// An ID3v2 tag: "ID3", its version and flags, and its size in four bytes of
// seven bits each; a flag adds a footer of the header's size.
constexpr int id3HeaderBytes = 10;
constexpr int id3SizeOffset = 6;
constexpr int id3FlagsOffset = 5;
constexpr int id3FooterFlag = 0x10;

// An Ogg page's header ends with its segment count, and the table of segment
// sizes follows it; the first packet, which names the codec, comes after.
constexpr size_t oggSegmentCountOffset = 26;

// The first bytes of a file from `start`, as many as it holds.
struct Head
{
    juce::MemoryBlock bytes;

    bool has (size_t at, const char* magic) const
    {
        const auto n = std::strlen (magic);
        return at + n <= bytes.getSize() && std::memcmp (bytes.begin() + at, magic, n) == 0;
    }
    int byte (size_t at) const { return at < bytes.getSize() ? (int) (unsigned char) bytes[at] : -1; }

    // Four bytes as text, for a refusal to quote.
    juce::String name (size_t at) const
    {
        juce::String text;
        for (size_t i = at; i < at + 4; ++i)
            text += std::isprint (byte (i)) ? (char) byte (i) : '?';
        return text.quoted();
    }
};

Head readHead (juce::InputStream& in, juce::int64 start)
{
    Head head;
    head.bytes.setSize (headBytes);
    const int got = in.setPosition (start) ? in.read (head.bytes.getData(), headBytes) : 0;
    head.bytes.setSize ((size_t) juce::jmax (0, got));
    return head;
}

FileKind readable (AudioFormatKind format)
{
    return { format, {} };
}

FileKind other (const juce::String& description)
{
    return { std::nullopt, description };
}

// Kinds of other files a user may well give a tool, by their magic numbers.
struct Magic
{
    size_t at;
    const char* bytes;
    const char* description;
};
constexpr Magic otherKinds[] {
    { 0, "MThd", "a MIDI file" },
    { 4, "ftyp", "an MP4 or M4A file" },
};

FileKind oggKind (const Head& head)
{
    const auto segments = head.byte (oggSegmentCountOffset);
    const auto packet = oggSegmentCountOffset + 1 + (size_t) juce::jmax (0, segments);
    if (head.has (packet, "\x01vorbis"))
        return readable (AudioFormatKind::oggVorbis);
    if (head.has (packet, "OpusHead"))
        return other ("Ogg Opus audio");
    return other ("Ogg, but not Ogg Vorbis");
}

// An MPEG audio frame's sync: eleven bits set, then the version and the layer.
std::optional<FileKind> mpegKind (const Head& head)
{
    if (head.byte (0) != 0xff || (head.byte (1) & 0xe0) != 0xe0)
        return std::nullopt;
    switch ((head.byte (1) >> 1) & 3)
    {
        case 0: return other ("AAC audio");
        case 1: return other ("MP3 audio");
        default: return other ("MPEG audio");
    }
}

// What follows an ID3 tag: FLAC now and then, MP3 as a rule.
FileKind afterId3 (juce::InputStream& in, const Head& tag)
{
    juce::int64 size = 0;
    for (size_t i = id3SizeOffset; i < id3SizeOffset + 4; ++i)
        size = (size << 7) | (tag.byte (i) & 0x7f);
    const auto footer = (tag.byte (id3FlagsOffset) & id3FooterFlag) != 0 ? id3HeaderBytes : 0;
    const auto head = readHead (in, id3HeaderBytes + size + footer);
    return head.has (0, "fLaC") ? readable (AudioFormatKind::flac) : other ("MP3 audio");
}

FileKind containerKind (const Head& head)
{
    if (head.has (0, "RIFF") || head.has (0, "RF64"))
        return head.has (8, "WAVE") ? readable (AudioFormatKind::wav)
                                    : other ("a RIFF file of form " + head.name (8) + ", not WAVE");
    if (head.has (8, "AIFF") || head.has (8, "AIFC"))
        return readable (AudioFormatKind::aiff);
    return other ("an IFF file of form " + head.name (8) + ", not AIFF");
}
} // namespace

FileKind identifyFile (juce::InputStream& in)
{
    const auto head = readHead (in, 0);
    if (head.bytes.isEmpty())
        return other ("empty");
    if (head.has (0, "RIFF") || head.has (0, "RF64") || head.has (0, "FORM"))
        return containerKind (head);
    if (head.has (0, "fLaC"))
        return readable (AudioFormatKind::flac);
    if (head.has (0, "OggS"))
        return oggKind (head);
    if (head.has (0, "ID3"))
        return afterId3 (in, head);
    if (const auto mpeg = mpegKind (head))
        return *mpeg;
    for (const auto& magic : otherKinds)
        if (head.has (magic.at, magic.bytes))
            return other (magic.description);
    return other ("not an audio file");
}
} // namespace kalto::tools
