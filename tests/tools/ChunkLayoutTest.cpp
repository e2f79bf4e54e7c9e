// The chunks of WAV, RF64 and AIFF files as the tools find them: every layout
// a file's header and chunks can take, well-made or damaged, and what a tool
// reads of it or why it refuses it.

#include "tests/tools/AudioFiles.h"

#include "support/TempFolder.h"
#include "tools/ToolInput.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace kalto::test;

// What a reader makes of the file as it is, without the tools' view of it.
juce::AudioBuffer<float> readDirectly (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file.createInputStream()));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

struct Case
{
    const char* what;
    ChunkLayout layout;
    // Read: the samples of this file, read as it is, and the warning, if any.
    std::optional<ChunkLayout> same = {};
    const char* warning = nullptr;
    // Refused: why.
    const char* problem = nullptr;
};

// A mono 16-bit WAV file of these chunks.
ChunkLayout wav (std::vector<RawChunk> chunks, std::optional<uint32_t> riffSize = {})
{
    return { "RIFF", "WAVE", std::move (chunks), riffSize };
}

ChunkLayout aiff (std::vector<RawChunk> chunks, const char* form = "AIFF", std::optional<uint32_t> formSize = {})
{
    return { "FORM", form, std::move (chunks), formSize };
}

ChunkLayout rf64 (std::vector<RawChunk> chunks)
{
    return { "RF64", "WAVE", std::move (chunks), 0xffffffffu };
}

// 40,000 elements deep: parsed, they would take more than the whole stack.
const auto nested = text (juce::String::repeatedString ("<a>", 40000));

// The metadata a broadcast WAV carries ahead of its data, none of which a tool needs.
std::vector<RawChunk> metadata()
{
    juce::MemoryOutputStream info;
    info.write ("INFOIART", 8);
    info.writeInt (6);
    info.write ("kalto", 6);
    return { { "bext", juce::MemoryBlock (602, true) },
             { "iXML", nested },
             { "axml", nested },
             { "LIST", info.getMemoryBlock() },
             { "cue ", juce::MemoryBlock (28, true) },
             { "smpl", juce::MemoryBlock (36, true) },
             // A chunk of a kind no reader knows, and empty.
             { "JUNK", {} } };
}

std::vector<Case> wellMadeLayouts()
{
    const RawChunk fmt { "fmt ", wavFormat (1) }, data { "data", sineBytes (64) };
    const RawChunk longData { "data", sineBytes (4410) };
    const auto plainLong = wav ({ fmt, longData });

    auto broadcast = metadata();
    broadcast.insert (broadcast.begin(), fmt);
    broadcast.push_back (longData);
    broadcast.push_back ({ "iXML", nested });
    // RF64 keeps its sizes in a ds64 chunk ahead of the rest; its data chunk
    // claims the largest size.
    auto rf64Chunks = broadcast;
    const auto riffBytes = (juce::int64) wav (broadcast).bytes().getSize() + 8 + 28 - 8;
    rf64Chunks.insert (rf64Chunks.begin(), { "ds64", ds64 (riffBytes, (juce::int64) longData.body.getSize(), 4410) });
    rf64Chunks[rf64Chunks.size() - 2].claimed = 0xffffffffu;

    const auto stereo24 = sineBytes (64 * 3, true);
    juce::MemoryOutputStream floats;
    for (int i = 0; i < 64; ++i)
        floats.writeFloat (0.75f * std::sin ((float) i * 0.3f));
    const auto floatWav = wav ({ { "fmt ", extensibleWavFormat (1, 32, 3) }, { "data", floats.getMemoryBlock() } });
    return {
        { "a WAV file as a writer makes it", plainWav(), plainWav() },
        { "a chunk of odd size, padded", wav ({ fmt, { "JUNK", juce::MemoryBlock (3, true) }, data }), plainWav() },
        { "metadata around the data, never parsed", wav (broadcast), plainLong },
        { "RF64 with the same metadata", rf64 (rf64Chunks), plainLong },
        { "extensible 32-bit float samples", floatWav, floatWav },
        { "an AIFF file as a writer makes it", plainAiff(), plainAiff() },
        { "an AIFF-C file of little-endian samples",
          aiff ({ { "COMM", aiffFormat (1, 64, 16, "sowt") }, { "SSND", aiffSamples (sineBytes (64)) } }, "AIFC"),
          aiff ({ { "COMM", aiffFormat (1, 64, 16, "sowt") }, { "SSND", aiffSamples (sineBytes (64)) } }, "AIFC") },
        { "24-bit stereo AIFF", aiff ({ { "COMM", aiffFormat (2, 64, 24) }, { "SSND", aiffSamples (stereo24) } }),
          aiff ({ { "COMM", aiffFormat (2, 64, 24) }, { "SSND", aiffSamples (stereo24) } }) },
    };
}

// A recorder that stopped before it wrote its final sizes leaves a header
// that claims more than the file holds: what is there is read, with a warning.
std::vector<Case> cutShortLayouts()
{
    const RawChunk fmt { "fmt ", wavFormat (1) };
    const auto samples = sineBytes (64, true);
    const auto stereo24 = sineBytes (64 * 3, true);
    // AIFF's frame count is unsigned: the framework's reader takes one of 2^31
    // or more for a negative one.
    const auto aiffClaiming = [&] (uint32_t frames, const char* type = nullptr) {
        const auto held = type != nullptr ? sineBytes (64) : samples;
        return aiff ({ { "COMM", aiffFormat (1, frames, 16, type) }, { "SSND", aiffSamples (held) } },
                     type != nullptr ? "AIFC" : "AIFF");
    };
    auto unfinished = aiffClaiming (0xffffffffu);
    unfinished.outerSize = unfinished.chunks[1].claimed = 0xffffffffu;
    const auto sowt =
        aiff ({ { "COMM", aiffFormat (1, 64, 16, "sowt") }, { "SSND", aiffSamples (sineBytes (64)) } }, "AIFC");
    return {
        { "a data chunk claiming 8 MB", wav ({ fmt, { "data", sineBytes (64), 8000000 } }), plainWav(),
          "claims 4000000 frames but the file holds only 64; reading those" },
        { "2^31 frames", aiffClaiming (0x80000000u), plainAiff(),
          "claims 2147483648 frames but the file holds only 64" },
        // 6-byte frames: the count's bytes overflow 32 bits.
        { "2^32 - 1 frames of 24-bit stereo",
          aiff ({ { "COMM", aiffFormat (2, 0xffffffffu, 24) }, { "SSND", aiffSamples (stereo24) } }),
          aiff ({ { "COMM", aiffFormat (2, 64, 24) }, { "SSND", aiffSamples (stereo24) } }),
          "claims 4294967295 frames but the file holds only 64" },
        { "2^31 frames of AIFF-C's little-endian samples", aiffClaiming (0x80000000u, "sowt"), sowt,
          "claims 2147483648 frames but the file holds only 64" },
        { "FORM and SSND sizes left at their largest", unfinished, plainAiff(),
          "claims 4294967295 frames but the file holds only 64" },
    };
}

// Headers and chunks that would keep the reader from the samples, or point it
// at bytes that are none: each refused with what is wrong.
std::vector<Case> refusedWavLayouts()
{
    const RawChunk fmt { "fmt ", wavFormat (1) }, data { "data", sineBytes (64) };
    const auto refused = [] (const char* what, ChunkLayout layout, const char* problem) {
        return Case { what, std::move (layout), std::nullopt, nullptr, problem };
    };
    return {
        // The header's 16-bit count, read as signed, once became 4294967295.
        refused ("65535 channels", wav ({ { "fmt ", wavFormat (65535) }, { "data", {} } }), "65535 channels"),
        refused ("frames too large to step through",
                 wav ({ { "fmt ", wavFormat (3000) }, { "data", sineBytes (3000 * 2) } }),
                 "3000 channels; at most 1024"),
        refused ("a header and no data", wav ({ fmt, { "data", {}, 8000000 } }),
                 "claims 4000000 frames but the file holds none"),
        refused ("a chunk past the end", wav ({ fmt, { "JUNK", {}, 1000000 }, data }),
                 "its \"JUNK\" chunk claims 1000000 bytes but only"),
        refused ("a RIFF size short of the data", wav ({ fmt, data }, 28),
                 "its RIFF size of 28 bytes ends before its data chunk"),
        refused ("a RIFF size short of the format", wav ({ { "JUNK", juce::MemoryBlock (40, true) }, fmt, data }, 28),
                 "its RIFF size of 28 bytes ends before its fmt chunk"),
        refused ("no data chunk", wav ({ fmt }), "it has no data chunk"),
        refused ("no fmt chunk", wav ({ { "JUNK", {} } }), "it has no fmt chunk"),
        refused ("data before the format", wav ({ data, fmt }), "its data chunk comes before any fmt chunk"),
        refused ("an enormous fmt chunk", wav ({ { "fmt ", wavFormat (1), 0xfffffff0u }, data }),
                 "its \"fmt \" chunk claims 4294967280 bytes"),
        refused ("a fmt chunk too short", wav ({ { "fmt ", wavFormat (1), 8 }, data }),
                 "its fmt chunk of 8 bytes is too short for a format's 16"),
        refused ("RF64 without its sizes", rf64 ({ fmt, data }), "it is RF64 without a ds64 chunk"),
        // The framework's reader takes the data's size from the ds64 chunk alone.
        refused ("RF64 whose ds64 chunk gives no data size", rf64 ({ { "ds64", ds64 (1000, 0, 0) }, fmt, data }),
                 "the reader found none of the 128 bytes of its data chunk"),
        refused ("RF64 of a negative data size", rf64 ({ { "ds64", ds64 (1000, -2, 0) }, fmt, data }),
                 "its ds64 chunk claims 18446744073709551614 bytes of data"),
        refused ("RF64 whose ds64 chunk is too short", rf64 ({ { "ds64", juce::MemoryBlock (8, true) }, fmt, data }),
                 "its ds64 chunk of 8 bytes is too short for its sizes' 28"),
    };
}

std::vector<Case> refusedAiffLayouts()
{
    const RawChunk comm { "COMM", aiffFormat (1, 64, 16) }, ssnd { "SSND", aiffSamples (sineBytes (64, true)) };
    const auto refused = [] (const char* what, ChunkLayout layout, const char* problem) {
        return Case { what, std::move (layout), std::nullopt, nullptr, problem };
    };
    return {
        // Without an SSND chunk the framework's reader reads from the file's first byte.
        refused ("no SSND chunk", aiff ({ comm }), "it has no SSND chunk"),
        refused ("no COMM chunk", aiff ({ ssnd }), "it has no COMM chunk"),
        refused ("a FORM size short of the samples", aiff ({ comm, ssnd }, "AIFF", 30),
                 "its FORM size of 30 bytes ends before its SSND chunk"),
        refused ("a COMM chunk too short", aiff ({ { "COMM", juce::MemoryBlock (8, true) }, ssnd }),
                 "its COMM chunk of 8 bytes is too short for a format's 18"),
        refused ("an offset past the samples' chunk",
                 aiff ({ comm, { "SSND", aiffSamples (sineBytes (64, true), 1000) } }),
                 "has no room for its samples after their offset of 1000"),
        refused ("2^31 frames and none held",
                 aiff ({ { "COMM", aiffFormat (1, 0x80000000u, 16) }, { "SSND", aiffSamples ({}), 0xffffffffu } }),
                 "claims 2147483648 frames but the file holds none"),
    };
}

// Samples the framework's readers would refuse without a word, or read as
// silence: each refused with what the file is and what can be read.
std::vector<Case> refusedSampleFormats()
{
    const RawChunk data { "data", juce::MemoryBlock (512, true) },
        ssnd { "SSND", aiffSamples (juce::MemoryBlock (512, true)) };
    const auto refused = [] (const char* what, ChunkLayout layout, const char* problem) {
        return Case { what, std::move (layout), std::nullopt, nullptr, problem };
    };
    return {
        refused ("12-bit samples", wav ({ { "fmt ", wavFormat (1, 12) }, data }),
                 "it is a WAV of 12-bit integer samples; WAV and AIFF files of 8-"),
        refused ("64-bit float samples", wav ({ { "fmt ", wavFormat (1, 64, 3) }, data }),
                 "it is a WAV of 64-bit float samples; WAV and AIFF files of 8-"),
        refused ("extensible 64-bit float samples", wav ({ { "fmt ", extensibleWavFormat (1, 64, 3) }, data }),
                 "it is a WAV of 64-bit float samples"),
        refused ("A-law samples", wav ({ { "fmt ", wavFormat (1, 8, 6) }, data }), "it is a WAV of A-law samples"),
        refused ("samples of a format of its own", wav ({ { "fmt ", wavFormat (1, 16, 0x1234) }, data }),
                 "it is a WAV of format 0x1234 samples"),
        refused ("an extensible format without its sub-format", wav ({ { "fmt ", wavFormat (1, 16, 0xfffe) }, data }),
                 "its fmt chunk of 16 bytes is too short for an extensible format's 40"),
        refused ("no channels", wav ({ { "fmt ", wavFormat (0) }, data }), "its fmt chunk gives no channels"),
        refused ("AIFF-C of mu-law samples", aiff ({ { "COMM", aiffFormat (1, 64, 16, "ulaw") }, ssnd }, "AIFC"),
                 "it is an AIFF of AIFF-C type \"ulaw\" samples"),
        refused ("AIFF-C of 64-bit float samples", aiff ({ { "COMM", aiffFormat (1, 64, 64, "fl64") }, ssnd }, "AIFC"),
                 "it is an AIFF of 64-bit float samples"),
        refused ("AIFF of 20-bit samples", aiff ({ { "COMM", aiffFormat (1, 64, 20) }, ssnd }),
                 "it is an AIFF of 20-bit integer samples; WAV and AIFF files of 8-, 16-, 24- and 32-bit integer "
                 "and 32-bit float samples can be read"),
    };
}

class ChunkLayouts : public ::testing::Test
{
protected:
    void SetUp() override { dir = makeTempFolder ("chunk-layouts"); }
    void TearDown() override { dir.deleteRecursively(); }

    void check (const Case& c)
    {
        SCOPED_TRACE (c.what);
        // Named as their kind, as the tools once needed them to be.
        const auto name = juce::String (c.layout.kind) == "FORM" ? "layout.aiff" : "layout.wav";
        const auto file = writeFile (dir.getChildFile (name), c.layout.bytes());
        const auto in = kalto::tools::openAudioFile (file);
        if (c.problem != nullptr)
        {
            EXPECT_TRUE (in.problem.contains (c.problem)) << "no '" << c.problem << "' in '" << in.problem << "'";
            return;
        }
        ASSERT_TRUE (in.problem.isEmpty()) << in.problem;
        ASSERT_NE (in.reader, nullptr);
        EXPECT_TRUE (c.warning != nullptr ? in.warning.contains (c.warning) : in.warning.isEmpty()) << in.warning;

        const auto expected = readDirectly (writeFile (dir.getChildFile ("same"), c.same->bytes()));
        ASSERT_GT (expected.getNumSamples(), 0);
        const auto got = readAll (*in.reader);
        ASSERT_EQ (got.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (got.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < got.getNumChannels(); ++ch)
            for (int i = 0; i < got.getNumSamples(); ++i)
                ASSERT_EQ (got.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
        EXPECT_TRUE (kalto::tools::cutShortWarning (in).isEmpty());
    }

    juce::File dir;
};

TEST_F (ChunkLayouts, WellMadeFilesReadAsTheirSamplesAlone)
{
    for (const auto& c : wellMadeLayouts())
        check (c);
}

TEST_F (ChunkLayouts, HeadersClaimingMoreThanTheFileHoldsReadWhatItHolds)
{
    for (const auto& c : cutShortLayouts())
        check (c);
}

TEST_F (ChunkLayouts, LayoutsThatHideTheSamplesAreRefused)
{
    for (const auto& c : refusedWavLayouts())
        check (c);
    for (const auto& c : refusedAiffLayouts())
        check (c);
}

TEST_F (ChunkLayouts, SamplesNoReaderDecodesAreRefused)
{
    for (const auto& c : refusedSampleFormats())
        check (c);
}
} // namespace
