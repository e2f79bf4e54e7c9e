// Recordings told by their content, never by their names: a WAV file named
// .txt is read, FLAC named .wav is read as FLAC, and a file no reader takes is
// refused with what it is and what can be read instead.

#include "tests/tools/AudioFiles.h"

#include "support/TempFolder.h"
#include "tools/FileKind.h"
#include "tools/ToolInput.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace kalto::test;
using kalto::tools::AudioFormatKind;

// Writes the low byte of each value in order, so { 0xff, 0xfb } becomes two bytes and a value
// above 255 keeps only its low eight bits.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryOutputStream out;
    for (const int v : values)
        out.writeByte ((char) v);
    return out.getMemoryBlock();
}

// Concatenates the blocks in the order given, with nothing between them.
juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryOutputStream out;
    for (const auto& part : parts)
        out << part;
    return out.getMemoryBlock();
}

// An Ogg stream's first page: its header, a segment table of `segments`
// entries, and the first packet, which names the codec.
juce::MemoryBlock oggPage (int segments, const juce::String& packet)
{
    juce::MemoryOutputStream out;
    out.write ("OggS", 4);
    // Version, header type, granule position, serial number, page sequence and checksum, all zero:
    // this puts the segment count at byte 26, where an Ogg page keeps it, and starts the segment
    // table at byte 27.
    out.writeRepeatedByte (0, 22);
    out.writeByte ((char) segments);
    // Each lacing value is 1. With 255 segments the packet therefore starts at 27 + 255 = 282, far
    // past where a short table would end.
    out.writeRepeatedByte (1, (size_t) segments);
    out << text (packet);
    out.writeRepeatedByte (0, 32);
    return out.getMemoryBlock();
}

// An ID3v2 tag of `size` bytes after its header, the size in four 7-bit bytes.
juce::MemoryBlock id3Tag (int size)
{
    // Version 4.0 and no flags, then the size as four 7-bit bytes. For 300 that gives 0, 0, 2 and
    // 44, since 2 * 128 + 44 = 300.
    auto tag = join ({ text ("ID3"), bytes ({ 4, 0, 0, (size >> 21) & 0x7f, (size >> 14) & 0x7f, (size >> 7) & 0x7f,
                                              size & 0x7f }) });
    // The tag's body is `size` zero bytes, so whatever is joined after the tag begins at byte 10 +
    // size.
    tag.append (juce::MemoryBlock ((size_t) size, true).getData(), (size_t) size);
    return tag;
}

// An MPEG audio frame header of layer III, which is MP3, and the rest of a frame.
const auto mp3Frame = join ({ bytes ({ 0xff, 0xfb, 0x90, 0x64 }), juce::MemoryBlock (413, true) });

// Each case gives a file's first bytes, the format expected from identifyFile, and its
// description. The description is empty for every format that can be read, and a format of nullopt
// means no reader takes the file.
TEST (FileKind, IdentifiesAFileByItsFirstBytes)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock head;
        std::optional<AudioFormatKind> format;
        const char* description;
    };
    // The RF64 and AIFF-C heads hold only a header with no chunks: eight to twelve bytes are
    // enough to tell the kind.
    const std::vector<Case> cases {
        { "RIFF WAVE", plainWav().bytes(), AudioFormatKind::wav, "" },
        { "RF64 WAVE", ChunkLayout { "RF64", "WAVE", {} }.bytes(), AudioFormatKind::wav, "" },
        { "AIFF", plainAiff().bytes(), AudioFormatKind::aiff, "" },
        { "AIFF-C", ChunkLayout { "FORM", "AIFC", {} }.bytes(), AudioFormatKind::aiff, "" },
        { "FLAC", join ({ text ("fLaC"), juce::MemoryBlock (60, true) }), AudioFormatKind::flac, "" },
        // The codec's packet comes after the segment table, however long it is.
        { "Ogg Vorbis", oggPage (255, "\x01vorbis"), AudioFormatKind::oggVorbis, "" },
        { "Ogg Opus", oggPage (1, "OpusHead"), std::nullopt, "Ogg Opus audio" },
        { "Ogg of another codec",
          oggPage (1, "\x7f"
                      "FLAC"),
          std::nullopt, "Ogg, but not Ogg Vorbis" },
        { "FLAC behind an ID3 tag", join ({ id3Tag (300), text ("fLaC"), juce::MemoryBlock (60, true) }),
          AudioFormatKind::flac, "" },
        { "MP3 behind an ID3 tag", join ({ id3Tag (300), mp3Frame }), std::nullopt, "MP3 audio" },
        { "MP3 frames alone", mp3Frame, std::nullopt, "MP3 audio" },
        { "AAC", join ({ bytes ({ 0xff, 0xf1, 0x50, 0x80 }), juce::MemoryBlock (60, true) }), std::nullopt,
          "AAC audio" },
        { "MIDI", join ({ text ("MThd"), bytes ({ 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xe0 }) }), std::nullopt, "a MIDI file" },
        { "M4A", join ({ bytes ({ 0, 0, 0, 0x20 }), text ("ftypM4A "), juce::MemoryBlock (24, true) }), std::nullopt,
          "an MP4 or M4A file" },
        { "RIFF of another form", ChunkLayout { "RIFF", "AVI ", {} }.bytes(), std::nullopt,
          "a RIFF file of form \"AVI \", not WAVE" },
        { "IFF of another form", ChunkLayout { "FORM", "8SVX", {} }.bytes(), std::nullopt,
          "an IFF file of form \"8SVX\", not AIFF" },
        { "text", text ("this is no audio"), std::nullopt, "not an audio file" },
        { "nothing", {}, std::nullopt, "empty" },
    };
    for (const auto& c : cases)
    {
        // The stream refers to c.head without copying it; c.head outlives the stream because both
        // last only for this iteration.
        juce::MemoryInputStream in (c.head, false);
        const auto kind = kalto::tools::identifyFile (in);
        EXPECT_EQ (kind.format, c.format) << c.what;
        EXPECT_EQ (kind.description, c.description) << c.what;
    }
}

// Each test gets a fresh temporary folder, which is removed with everything in it after the test.
class ContentNotName : public ::testing::Test
{
protected:
    void SetUp() override { dir = makeTempFolder ("file-kind"); }
    void TearDown() override { dir.deleteRecursively(); }

    // Half a second of a 330 Hz sine, written by the format's own writer.
    juce::File written (juce::AudioFormat& format, const juce::String& name)
    {
        // 22050 samples at 44100 Hz, which is half a second.
        juce::AudioBuffer<float> tone (1, 22050);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 330.0f * (float) i / 44100.0f));
        const auto file = dir.getChildFile (name);
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        // EXPECT and not ASSERT, because a gtest ASSERT can only return from a function that
        // returns void.
        EXPECT_NE (writer, nullptr) << name;
        if (writer != nullptr)
        {
            // Once the writer exists it owns the stream, so the unique_ptr must let go of it. If
            // the writer is null, the unique_ptr still closes the stream. The writer is destroyed
            // at the end of this block, which finishes the file before it is returned.
            stream.release();
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        }
        return file;
    }

    static juce::AudioBuffer<float> readWith (juce::AudioFormatReader& reader)
    {
        // The buffer's size comes from the reader's own channel count and length, so it holds the
        // whole file.
        juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
        reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    juce::File dir;
};

// Each file carries a name that points at the wrong kind, or none at all. The reader must still be
// chosen by content: its format name must match the writer's, and its samples must equal those of
// a reader made directly by that format.
TEST_F (ContentNotName, ReadsEachFormatWhateverItsName)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const std::vector<std::pair<juce::AudioFormat*, const char*>> files {
        { &wav, "take.txt" },       { &wav, "take" },      { &aiff, "take.wav" },
        { &flac, "take-flac.wav" }, { &ogg, "take.aiff" },
    };
    for (const auto& [format, name] : files)
    {
        const auto file = written (*format, name);
        const auto in = kalto::tools::openAudioFile (file);
        ASSERT_TRUE (in.problem.isEmpty()) << name << ": " << in.problem;
        ASSERT_NE (in.reader, nullptr) << name;
        EXPECT_EQ (in.reader->getFormatName(), format->getFormatName()) << name;

        std::unique_ptr<juce::AudioFormatReader> direct (
            format->createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (direct, nullptr) << name;
        // Comparing with the format's own reader, not with the tone, lets lossy Ogg Vorbis be
        // checked sample for sample.
        const auto expected = readWith (*direct), got = readWith (*in.reader);
        ASSERT_EQ (got.getNumSamples(), expected.getNumSamples()) << name;
        // This keeps two empty reads from passing as equal.
        ASSERT_GT (got.getNumSamples(), 20000) << name;
        for (int i = 0; i < got.getNumSamples(); ++i)
            ASSERT_EQ (got.getSample (0, i), expected.getSample (0, i)) << name << " " << i;
    }
}

// Every file is named take.wav, yet the whole problem text must match exactly, and no reader may
// be returned.
TEST_F (ContentNotName, RefusesWhatNoReaderTakesSayingWhatItIs)
{
    const std::vector<std::pair<juce::MemoryBlock, const char*>> files {
        { join ({ id3Tag (100), mp3Frame }), "it is MP3 audio; WAV, AIFF, FLAC and Ogg Vorbis files can be read" },
        { text ("this is no audio"), "it is not an audio file; WAV, AIFF, FLAC and Ogg Vorbis files can be read" },
        { {}, "it is empty; WAV, AIFF, FLAC and Ogg Vorbis files can be read" },
        { oggPage (1, "OpusHead"), "it is Ogg Opus audio; WAV, AIFF, FLAC and Ogg Vorbis files can be read" },
        // Their magic numbers, and nothing a decoder can use behind them.
        { join ({ text ("fLaC"), juce::MemoryBlock (200, true) }), "its FLAC stream cannot be decoded" },
        { oggPage (1, "\x01vorbis"), "its Ogg Vorbis stream cannot be decoded" },
    };
    for (const auto& [content, problem] : files)
    {
        const auto in = kalto::tools::openAudioFile (writeFile (dir.getChildFile ("take.wav"), content));
        EXPECT_EQ (in.problem, juce::String (problem));
        EXPECT_EQ (in.reader, nullptr) << problem;
    }
}
} // namespace
