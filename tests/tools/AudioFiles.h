#pragma once

// The tests' WAV and AIFF files, written chunk by chunk and field by field:
// well-made ones, and the damage no well-behaved writer produces but a reader
// meets all the same.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalto::test
{
// One chunk: its four-letter name, what it holds, and the size its header
// claims when that is not the truth.
struct RawChunk
{
    const char* id;
    juce::MemoryBlock body;
    std::optional<uint32_t> claimed = {};
};

// A file of chunks under a header named `kind` ("RIFF", "RF64" or "FORM"),
// with its form; under FORM the sizes are big-endian, as AIFF writes them.
struct ChunkLayout
{
    const char* kind = "RIFF";
    const char* form = "WAVE";
    std::vector<RawChunk> chunks;
    std::optional<uint32_t> outerSize = {}; // the header's size, when not the truth

    juce::MemoryBlock bytes() const
    {
        const bool bigEndian = juce::String (kind) == "FORM";
        const auto size = [bigEndian] (juce::MemoryOutputStream& out, uint32_t value) {
            bigEndian ? out.writeIntBigEndian ((int) value) : out.writeInt ((int) value);
        };
        juce::MemoryOutputStream body;
        body.write (form, 4);
        for (const auto& c : chunks)
        {
            body.write (c.id, 4);
            size (body, c.claimed.value_or ((uint32_t) c.body.getSize()));
            body << c.body;
            // Both formats pad a chunk of odd size to an even one.
            if ((c.body.getSize() & 1) != 0)
                body.writeByte (0);
        }
        juce::MemoryOutputStream out;
        out.write (kind, 4);
        size (out, outerSize.value_or ((uint32_t) body.getDataSize()));
        out << body;
        return out.getMemoryBlock();
    }
};

// Replaces the file with the bytes, none of them too.
inline juce::File writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    out.write (bytes.getData(), bytes.getSize());
    return file;
}

inline juce::MemoryBlock text (const juce::String& t)
{
    return juce::MemoryBlock (t.toRawUTF8(), t.getNumBytesAsUTF8());
}

// `count` 16-bit samples of a 330 Hz sine at 44,100 Hz.
inline juce::MemoryBlock sineBytes (int count, bool bigEndian = false)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
    {
        const auto v = (short) (16000.0 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * i / 44100.0));
        bigEndian ? out.writeShortBigEndian (v) : out.writeShort (v);
    }
    return out.getMemoryBlock();
}

// A fmt chunk's fields: PCM (tag 1) unless another tag is given.
inline juce::MemoryBlock wavFormat (int channels, int bits = 16, int tag = 1, uint32_t rate = 44100)
{
    const auto frameBytes = channels * (bits / 8);
    juce::MemoryOutputStream out;
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * (uint32_t) frameBytes));
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bits);
    return out.getMemoryBlock();
}

// WAV's extensible fmt chunk, whose sub-format (1 PCM, 3 float) is its tag.
inline juce::MemoryBlock extensibleWavFormat (int channels, int bits, uint32_t subFormat)
{
    juce::MemoryOutputStream out;
    out << wavFormat (channels, bits, 0xfffe);
    out.writeShort (22); // what follows
    out.writeShort ((short) bits);
    out.writeInt (0); // no channel mask
    out.writeInt ((int) subFormat);
    // The rest of the GUID all sub-formats share.
    const uint8_t guid[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    out.write (guid, sizeof (guid));
    return out.getMemoryBlock();
}

// An AIFF COMM chunk's fields at 44,100 Hz, with AIFF-C's sample type and an
// empty name when a type is given.
inline juce::MemoryBlock aiffFormat (int channels, uint32_t frames, int bits, const char* type = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) bits);
    // 44,100 as an 80-bit float: exponent 16383 + 15, mantissa 0xac44 at its top.
    out.writeShortBigEndian (0x400e);
    out.writeIntBigEndian ((int) 0xac440000u);
    out.writeInt (0);
    if (type != nullptr)
    {
        out.write (type, 4);
        out.writeShort (0);
    }
    return out.getMemoryBlock();
}

// An SSND chunk's body: its offset and block size, then the samples.
inline juce::MemoryBlock aiffSamples (const juce::MemoryBlock& samples, uint32_t offset = 0)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian ((int) offset);
    out.writeIntBigEndian (0);
    out << samples;
    return out.getMemoryBlock();
}

// An RF64 file's ds64 chunk: its RIFF and data sizes and its frame count, and no table.
inline juce::MemoryBlock ds64 (juce::int64 riffBytes, juce::int64 dataBytes, juce::int64 frames)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (riffBytes);
    out.writeInt64 (dataBytes);
    out.writeInt64 (frames);
    out.writeInt (0);
    return out.getMemoryBlock();
}

// Mono 16-bit WAV and AIFF files of 64 frames of the sine, as a writer makes them.
inline ChunkLayout plainWav()
{
    return { "RIFF", "WAVE", { { "fmt ", wavFormat (1) }, { "data", sineBytes (64) } } };
}

inline ChunkLayout plainAiff()
{
    return { "FORM", "AIFF", { { "COMM", aiffFormat (1, 64, 16) }, { "SSND", aiffSamples (sineBytes (64, true)) } } };
}
} // namespace kalto::test
