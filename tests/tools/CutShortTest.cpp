// A recording cut short after a tool opened it, by a recorder that started
// over or a copy that failed: the framework's readers fill what the file no
// longer holds with silence and say nothing, so the tools say it.

#include "tests/tools/AudioFiles.h"

#include "support/TempFolder.h"
#include "tools/ToolInput.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

namespace
{
using namespace kalto::test;

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

class CutShort : public ::testing::Test
{
protected:
    void SetUp() override { dir = makeTempFolder ("cut-short"); }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File dir;
};

TEST_F (CutShort, WhatTheFileLostWhileItWasReadIsSaid)
{
    struct Case
    {
        const char* what;
        ChunkLayout layout;
        int frameBytes;
        int keptFrames; // the file is cut after these, and half a frame more
        const char* warning;
    };
    const auto stereo24 = sineBytes (4410 * 3, true);
    const std::vector<Case> cases {
        { "WAV",
          { "RIFF", "WAVE", { { "fmt ", wavFormat (1) }, { "data", sineBytes (4410) } } },
          2,
          1000,
          "it was cut short while it was read: it held only 1000 of its 4410 frames; the rest read as silence" },
        { "24-bit stereo AIFF",
          { "FORM", "AIFF", { { "COMM", aiffFormat (2, 4410, 24) }, { "SSND", aiffSamples (stereo24) } } },
          6,
          1000,
          "it was cut short while it was read: it held only 1000 of its 4410 frames; the rest read as silence" },
        { "WAV cut before its samples",
          { "RIFF", "WAVE", { { "fmt ", wavFormat (1) }, { "data", sineBytes (4410) } } },
          2,
          0,
          "it was cut short while it was read: it held none of its 4410 frames; the rest read as silence" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = c.layout.bytes();
        const auto file = writeFile (dir.getChildFile ("take"), bytes);
        const auto whole = kalto::tools::openAudioFile (file);
        const auto in = kalto::tools::openAudioFile (file);
        ASSERT_TRUE (whole.problem.isEmpty() && in.problem.isEmpty()) << whole.problem << in.problem;
        const auto expected = readAll (*whole.reader);

        // The samples come last in these files.
        const auto samplesStart = (off_t) bytes.getSize() - 4410 * c.frameBytes;
        ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(),
                             samplesStart + c.keptFrames * c.frameBytes + c.frameBytes / 2),
                   0);
        const auto got = readAll (*in.reader);

        EXPECT_EQ (kalto::tools::cutShortWarning (in), c.warning);
        ASSERT_EQ (got.getNumSamples(), expected.getNumSamples());
        // The frame the cut goes through is half there.
        for (int ch = 0; ch < got.getNumChannels(); ++ch)
            for (int i = 0; i < got.getNumSamples(); ++i)
            {
                if (i != c.keptFrames)
                {
                    ASSERT_EQ (got.getSample (ch, i), i < c.keptFrames ? expected.getSample (ch, i) : 0.0f)
                        << ch << " " << i;
                }
            }
    }
}

// FLAC is read through all of the file, so the frames it held are not known.
TEST_F (CutShort, ACompressedFileSaysItWasCutShort)
{
    juce::AudioBuffer<float> tone (1, 44100);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 330.0f * (float) i / 44100.0f));
    const auto file = dir.getChildFile ("take.flac");
    {
        juce::FlacAudioFormat flac;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    const auto in = kalto::tools::openAudioFile (file);
    ASSERT_TRUE (in.problem.isEmpty()) << in.problem;
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), file.getSize() / 2), 0);
    const auto got = readAll (*in.reader);
    EXPECT_EQ (kalto::tools::cutShortWarning (in), "it was cut short while it was read; the rest read as silence");
    EXPECT_EQ (got.getMagnitude (0, got.getNumSamples() - 1000, 1000), 0.0f);
}

// Only what the reader asked for counts: a file cut short past that read is
// no loss, and one left whole is none either.
TEST_F (CutShort, ALossTheReaderNeverMetIsNone)
{
    const ChunkLayout layout { "RIFF", "WAVE", { { "fmt ", wavFormat (1) }, { "data", sineBytes (4410) } } };
    const auto file = writeFile (dir.getChildFile ("take"), layout.bytes());
    const auto in = kalto::tools::openAudioFile (file);
    ASSERT_TRUE (in.problem.isEmpty()) << in.problem;

    juce::AudioBuffer<float> buffer (1, 1000);
    in.reader->read (&buffer, 0, 1000, 0, true, true);
    EXPECT_TRUE (kalto::tools::cutShortWarning (in).isEmpty());

    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), file.getSize() - 2000), 0);
    in.reader->read (&buffer, 0, 1000, 0, true, true);
    EXPECT_TRUE (kalto::tools::cutShortWarning (in).isEmpty());
    in.reader->read (&buffer, 0, 1000, 4000, true, true);
    EXPECT_FALSE (kalto::tools::cutShortWarning (in).isEmpty());
}
} // namespace
