// `make run` as a user reads it: the Piano output's peak it reports is the
// true peak of the file it wrote, past full scale too, and in dBFS.

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace
{
// The largest magnitude in the file, as stored: the WAV reader passes floats on unclipped.
double truePeak (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return -1.0;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return (double) buffer.getMagnitude (0, buffer.getNumSamples());
}

TEST (RunDemo, ReportsTheTruePeakOfItsOutput)
{
    const auto folder = kalto::test::makeTempFolder ("run-demo");
    // The demo runs this build's plug-in and host, from a build folder of its own.
    const auto build = folder.getChildFile ("build");
    ASSERT_TRUE (build.createDirectory());
    ASSERT_TRUE (juce::File (KALTO_PLUGIN_PATH).createSymbolicLink (build.getChildFile ("Kalto_Vyn.so"), false));
    ASSERT_TRUE (juce::File (KALTO_HOST_PATH).createSymbolicLink (build.getChildFile ("kalto-host"), false));

    const auto out = folder.getChildFile ("out.txt");
    const auto command = "BUILD_DIR=" + build.getFullPathName().quoted() + " timeout 600 "
                         + juce::File (KALTO_SOURCE_DIR).getChildFile ("scripts/run-demo").getFullPathName().quoted()
                         + " >" + out.getFullPathName().quoted() + " 2>&1";
    const int status = std::system (command.toRawUTF8());
    const auto report = out.loadFileAsString();
    ASSERT_EQ (status, 0) << report;

    // "Piano output peak: 1.066 (+0.55 dBFS)"
    const auto line =
        report.fromFirstOccurrenceOf ("Piano output peak: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (line.endsWith (" dBFS)")) << report;
    const auto peak = truePeak (build.getChildFile ("demo/demo-out.wav"));
    ASSERT_GT (peak, 0.0);
    EXPECT_NEAR (line.upToFirstOccurrenceOf (" (", false, false).getDoubleValue(), peak, 0.0005) << line;
    EXPECT_NEAR (line.fromFirstOccurrenceOf ("(", false, false).getDoubleValue(), 20.0 * std::log10 (peak), 0.005)
        << line;
    folder.deleteRecursively();
}
} // namespace
