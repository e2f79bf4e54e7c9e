// kalto-host as a user runs it: its printed identity, its renders, its errors.

#include "host/HostRun.h"
#include "tests/engine/Signals.h"
#include "tests/tools/AudioFiles.h"

#include <cstdint>
#include <optional>
#include <set>
#include <tuple>

#include <sys/stat.h>

namespace
{
using Result = HostResult;

class HostCli : public HostRun
{
protected:
    // The output of a bypassed render of `in`, and how the run went.
    std::pair<HostResult, juce::AudioBuffer<float>> renderBypassed (const juce::File& in)
    {
        const auto out = dir.getChildFile ("bypassed.wav");
        out.deleteFile();
        auto r = run ({ "render", KALTO_PLUGIN_PATH, in.getFullPathName(), "--out", out.getFullPathName(), "--midi",
                        dir.getChildFile ("bypassed.mid").getFullPathName(), "--bypass" });
        return { r, readWav (out) };
    }

    static juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return readAudio (wav, file);
    }

    // Empty when there is no such file, or none the format reads.
    static juce::AudioBuffer<float> readAudio (juce::AudioFormat& format, const juce::File& file)
    {
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return {};
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }
};

TEST_F (HostCli, InfoPrintsTheIdentityAndEveryParameter)
{
    const auto r = run ({ "info", KALTO_PLUGIN_PATH });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto expected = juce::File (KALTO_TEST_DATA).getChildFile ("kalto_vyn_info.txt").loadFileAsString();
    EXPECT_EQ (r.out, expected);
    EXPECT_TRUE (r.err.isEmpty()) << r.err;
}

TEST_F (HostCli, ClearErrors)
{
    const auto textFile = dir.getChildFile ("notes.wav");
    textFile.replaceWithText ("this is no audio");
    const auto goodWav = tone ("in.wav", 1, 0.1);
    const auto out = dir.getChildFile ("o.wav").getFullPathName();
    const auto mid = dir.getChildFile ("o.mid").getFullPathName();
    // Outputs named like folders that are there: refused, never replaced.
    const auto folderNamedWav = dir.getChildFile ("folder.wav"), folderNamedMid = dir.getChildFile ("folder.mid");
    ASSERT_TRUE (folderNamedWav.createDirectory() && folderNamedMid.createDirectory());
    // A FIFO is neither read as a recording nor written as an output: either would wait for the other end.
    const auto fifo = dir.getChildFile ("fifo.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto same = dir.getChildFile ("same.out").getFullPathName();
    const auto good = goodWav.getFullPathName();

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases {
        { { "info", dir.getChildFile ("absent.so").getFullPathName() }, 3, "no such file" },
        { { "info", textFile.getFullPathName() }, 4, "not a VST 2.4 plug-in" },
        { { "info", "/usr/lib/x86_64-linux-gnu/libz.so.1" }, 4, "not a VST 2.4 plug-in" },
        { { "render", KALTO_PLUGIN_PATH, textFile.getFullPathName(), "--out", out, "--midi", mid },
          5,
          "cannot read audio file" },
        { { "render", KALTO_PLUGIN_PATH, dir.getChildFile ("absent.wav").getFullPathName(), "--out", out, "--midi",
            mid },
          3,
          "no such file" },
        { { "render", KALTO_PLUGIN_PATH, goodWav.getFullPathName(), "--out", out }, 2, "usage" },
        { { "render", KALTO_PLUGIN_PATH, goodWav.getFullPathName(), "--out", out, "--midi", mid, "--set", "26=0.5" },
          2,
          "no parameter 26" },
        { { "render", KALTO_PLUGIN_PATH, goodWav.getFullPathName(), "--out",
            dir.getChildFile ("no/such/dir/o.wav").getFullPathName(), "--midi", mid },
          6,
          "cannot write" },
        { { "render", KALTO_PLUGIN_PATH, goodWav.getFullPathName(), "--out", folderNamedWav.getFullPathName(), "--midi",
            mid },
          6,
          "it is a directory" },
        { { "render", KALTO_PLUGIN_PATH, goodWav.getFullPathName(), "--out", out, "--midi",
            folderNamedMid.getFullPathName() },
          6,
          "it is a directory" },
        { { "render", KALTO_PLUGIN_PATH, fifo.getFullPathName(), "--out", out, "--midi", mid },
          5,
          "fifo.wav: it is not a regular file" },
        { { "render", KALTO_PLUGIN_PATH, folderNamedWav.getFullPathName(), "--out", out, "--midi", mid },
          5,
          "folder.wav: it is a directory" },
        { { "render", KALTO_PLUGIN_PATH, good, "--out", fifo.getFullPathName(), "--midi", mid },
          6,
          "fifo.wav: it is neither a file nor a device" },
        { { "render", KALTO_PLUGIN_PATH, good, "--out", dir.getChildFile ("new").getFullPathName() + "/", "--midi",
            mid },
          6,
          "it names a directory" },
        // Written twice, one file would keep only the MIDI; the recording would be replaced while it is read.
        { { "render", KALTO_PLUGIN_PATH, good, "--out", same, "--midi", same }, 2, "--out and --midi name one file" },
        { { "render", KALTO_PLUGIN_PATH, good, "--out", good, "--midi", mid }, 2, "is the recording the render reads" },
        { { "render", KALTO_PLUGIN_PATH, good, "--out", out, "--midi", good }, 2, "is the recording the render reads" },
        { { "frobnicate" }, 2, "usage" },
    };

    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.err.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << r.err;
    }
    EXPECT_TRUE (folderNamedWav.isDirectory() && folderNamedMid.isDirectory());
    EXPECT_FALSE (dir.getChildFile ("new").exists()) << "a path ending in / became a file";
    EXPECT_FALSE (juce::File (same).exists());
    EXPECT_EQ (readWav (goodWav).getNumSamples(), 4410) << "the recording was overwritten";
}

// A device is written into as it is, never deleted, and one that refuses a
// write fails the render as a full disk does.
TEST_F (HostCli, DevicesAreWrittenIntoAndTheirRefusalsFail)
{
    const auto in = tone ("in.wav", 1, 0.2).getFullPathName();
    const auto out = dir.getChildFile ("o.wav").getFullPathName(), mid = dir.getChildFile ("o.mid").getFullPathName();
    struct Case
    {
        juce::String out, midi;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases {
        { "/dev/null", "/dev/null", 0, "" },
        { "/dev/full", mid, 6, "cannot write audio file: /dev/full" },
        { out, "/dev/full", 6, "cannot write MIDI file: /dev/full" },
    };
    for (const auto& c : cases)
    {
        const auto r = run ({ "render", KALTO_PLUGIN_PATH, in, "--out", c.out, "--midi", c.midi, "--bypass" });
        EXPECT_EQ (r.exitCode, c.exitCode) << c.out << " " << c.midi << "\n" << r.err;
        EXPECT_TRUE (r.err.contains (c.message)) << r.err;
    }
    struct stat info
    {};
    ASSERT_EQ (stat ("/dev/null", &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
}

// Options out of range, each refused with what it takes, before anything is written.
TEST_F (HostCli, RefusesBadOptions)
{
    const auto in = tone ("in.wav", 1, 0.1).getFullPathName();
    const auto out = dir.getChildFile ("o.wav");
    const auto mid = dir.getChildFile ("o.mid").getFullPathName();

    struct Case
    {
        juce::StringArray options;
        const char* message;
    };
    const std::vector<Case> cases {
        { { "--block", "2000000000" }, "1 to 65536" },
        { { "--block", "0" }, "1 to 65536" },
        { { "--block", "512x" }, "1 to 65536" },
        // Beyond what a WAV header holds.
        { { "--rate", "3e9" }, "8000 to 768000" },
        { { "--rate", "44100.5" }, "whole number" },
        { { "--rate", "fast" }, "8000 to 768000" },
        { { "--channels", "3" }, "1 or 2" },
        { { "--channels", "1x" }, "1 or 2" },
        { { "--set", "0=nan" }, "0 to 1" },
        { { "--set", "0=1.5" }, "0 to 1" },
        { { "--set", "0=-0.1" }, "0 to 1" },
        { { "--set", "x=0.5" }, "INDEX=VALUE" },
        { { "--set", "1e9=0.5" }, "no parameter 1000000000" },
        { { "--set", "-1=0.5" }, "0 to 25" },
    };

    for (const auto& c : cases)
    {
        const auto what = c.options.joinIntoString (" ");
        out.deleteFile();
        juce::StringArray args { "render", KALTO_PLUGIN_PATH, in, "--out", out.getFullPathName(), "--midi", mid };
        args.addArray (c.options);

        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 2) << what << "\n" << r.err;
        EXPECT_TRUE (r.err.contains (c.message)) << what << ": no '" << c.message << "' in\n" << r.err;
        EXPECT_FALSE (out.existsAsFile()) << what << ": wrote an output";
    }
}

// A file-size limit cuts the audio short, as a full disk would: the render
// fails rather than leave a truncated file behind a success.
TEST_F (HostCli, AnAudioFileThatCannotBeWrittenWholeFailsTheRender)
{
    const auto in = tone ("in.wav", 1, 0.5);
    const auto r =
        run ({ "render", KALTO_PLUGIN_PATH, in.getFullPathName(), "--out", dir.getChildFile ("o.wav").getFullPathName(),
               "--midi", dir.getChildFile ("o.mid").getFullPathName() },
             "trap '' XFSZ; ulimit -f 16;");
    EXPECT_EQ (r.exitCode, 6) << r.err;
    EXPECT_TRUE (r.err.contains ("cannot write audio file")) << r.err;
}

// Files whose header claims more than they hold, or whose metadata no tool
// needs would take the whole stack to parse, play what they hold in a render
// and in the editor alike, with the warning they warrant. (The chunk layouts
// themselves are the tool tests' table.)
TEST_F (HostCli, PlaysWhatAFileHoldsPastItsHeaderAndMetadata)
{
    using namespace kalto::test;
    auto claiming = plainWav();
    claiming.chunks[1].claimed = 8000000;
    // 40,000 elements deep: parsed, they would take more than the whole stack.
    const RawChunk nested { "iXML", text (juce::String::repeatedString ("<a>", 40000)) };
    auto metadata = plainWav();
    metadata.chunks.insert (metadata.chunks.begin() + 1, nested);
    metadata.chunks.push_back (nested);
    // AIFF's frame count is unsigned: the framework's reader takes 2^31 for a negative one.
    auto counting = plainAiff();
    counting.chunks[0].body = aiffFormat (1, 0x80000000u, 16);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    struct Case
    {
        const char* what;
        ChunkLayout layout, same; // the file, and one of the samples it holds alone
        juce::AudioFormat* format;
        const char* warning;
    };
    const std::vector<Case> cases {
        { "a recorder that died before it wrote the final size", claiming, plainWav(), &wav,
          "claims 4000000 frames but the file holds only 64" },
        { "XML nested past the stack", metadata, plainWav(), &wav, nullptr },
        { "2^31 frames", counting, plainAiff(), &aiff, "claims 2147483648 frames but the file holds only 64" },
    };
    for (const auto& c : cases)
    {
        const auto in = writeFile (dir.getChildFile ("in"), c.layout.bytes());
        const auto expected = readAudio (*c.format, writeFile (dir.getChildFile ("same"), c.same.bytes()));
        ASSERT_EQ (expected.getNumSamples(), 64) << c.what;

        const auto [r, output] = renderBypassed (in);
        ASSERT_EQ (r.exitCode, 0) << c.what << "\n" << r.err;
        const bool warned = c.warning != nullptr && r.err.contains ("warning") && r.err.contains (c.warning);
        EXPECT_TRUE (c.warning != nullptr ? warned : r.err.isEmpty()) << c.what << "\n" << r.err;
        ASSERT_EQ (output.getNumSamples(), 64) << c.what;
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i)) << c.what << " " << i;

        // The editor reads all of the recording before it looks for a display.
        const auto e = run ({ "editor", KALTO_PLUGIN_PATH, "--play", in.getFullPathName() }, "env -u DISPLAY");
        EXPECT_EQ (e.exitCode, 7) << c.what << "\n" << e.err;
        EXPECT_TRUE (e.err.contains ("DISPLAY is not set")) << c.what << "\n" << e.err;
        EXPECT_TRUE (c.warning == nullptr || e.err.contains (c.warning)) << c.what << "\n" << e.err;
    }
}

TEST_F (HostCli, ReadsWellMadeFilesOfMoreChunks)
{
    // A broadcast WAV carries more chunks around its data (bext, iXML, axml
    // and LIST here), and AIFF has a layout of its own, with markers and
    // comments: all play as they were written, the same as the samples alone.
    const auto samples = readWav (tone ("tone.wav", 1, 0.2));
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    auto broadcast =
        juce::WavAudioFormat::createBWAVMetadata ("a take", "kalto", "take 1", juce::Time (2024, 0, 1, 12, 0), 0, "");
    broadcast.set (juce::WavAudioFormat::aswgProject, "a session");
    broadcast.set (juce::WavAudioFormat::internationalStandardRecordingCode, "AA6Q72000047");
    broadcast.set (juce::WavAudioFormat::riffInfoArtist, "a guitarist");
    juce::StringPairArray marked;
    for (const auto& [key, value] : { std::pair { "NumCuePoints", "1" },
                                      { "Cue0Identifier", "1" },
                                      { "Cue0Offset", "441" },
                                      { "NumCueLabels", "1" },
                                      { "CueLabel0Identifier", "1" },
                                      { "CueLabel0Text", "in" },
                                      { "NumCueNotes", "1" },
                                      { "CueNote0Text", "first take" } })
        marked.set (key, value);
    const std::vector<std::tuple<const char*, juce::AudioFormat*, juce::StringPairArray>> files {
        { "broadcast.wav", &wav, broadcast },
        { "tone.aiff", &aiff, {} },
        { "marked.aiff", &aiff, marked },
    };

    for (const auto& [name, format, metadata] : files)
    {
        const auto in = dir.getChildFile (name);
        auto stream = in.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), 44100.0, 1, 16, metadata, 0));
        ASSERT_NE (writer, nullptr) << name;
        stream.release();
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        writer.reset();

        const auto out = dir.getChildFile ("out.wav");
        const auto r = run ({ "render", KALTO_PLUGIN_PATH, in.getFullPathName(), "--out", out.getFullPathName(),
                              "--midi", dir.getChildFile ("out.mid").getFullPathName(), "--bypass" });
        ASSERT_EQ (r.exitCode, 0) << name << "\n" << r.err;
        EXPECT_TRUE (r.err.isEmpty()) << name << "\n" << r.err;
        const auto output = readWav (out);
        ASSERT_EQ (output.getNumSamples(), samples.getNumSamples()) << name;
        for (int i = 0; i < samples.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (0, i), samples.getSample (0, i)) << name << " " << i;
    }
}

TEST_F (HostCli, RendersAPlugInNobodyHereWrote)
{
    const juce::String bitcrush = "/usr/lib/vst/MaBitcrush-vst.so";
    ASSERT_TRUE (juce::File (bitcrush).existsAsFile()) << "dpf-plugins-vst is not installed (scripts/setup)";

    const auto in = tone ("in.wav", 1, 0.5);
    const auto out = dir.getChildFile ("crushed.wav");
    // Resolution 2 bits: a coarse staircase of the sine.
    const auto r = run ({ "render", bitcrush, in.getFullPathName(), "--out", out.getFullPathName(), "--midi",
                          dir.getChildFile ("c.mid").getFullPathName(), "--set", "0=0.0" });
    ASSERT_EQ (r.exitCode, 0) << r.err;

    const auto input = readWav (in);
    const auto output = readWav (out);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.1f);

    // Crushed to few levels: far fewer distinct values than the smooth input.
    std::set<float> levels;
    double difference = 0.0;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        levels.insert (output.getSample (0, i));
        difference += (double) std::abs (output.getSample (0, i) - input.getSample (0, i));
    }
    EXPECT_LT (levels.size(), 64u);
    EXPECT_GT (difference / (double) output.getNumSamples(), 0.01);
    EXPECT_TRUE (r.out.isEmpty()); // no MIDI from an audio effect
}

TEST_F (HostCli, KaltoVynConvertsAToneAndBypassPassesIt)
{
    const auto in = tone ("in.wav", 2, 0.5);
    const auto out = dir.getChildFile ("out.wav");
    const auto midi = dir.getChildFile ("out.mid");

    auto r = run ({ "render", KALTO_PLUGIN_PATH, in.getFullPathName(), "--out", out.getFullPathName(), "--midi",
                    midi.getFullPathName(), "--block", "300" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_TRUE (r.err.isEmpty()) << r.err;
    auto output = readWav (out);
    ASSERT_EQ (output.getNumChannels(), 2);
    EXPECT_EQ (output.getNumSamples(), readWav (in).getNumSamples());
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.01f) << "the Piano plays the note";

    // 330 Hz is E4, note 64: one note-on, at the first sample of a block.
    juce::MidiFile file;
    juce::FileInputStream stream (midi);
    ASSERT_TRUE (file.readFrom (stream));
    // Ticks are samples at 44,100 Hz: 441 ticks per quarter at 10 ms per quarter.
    EXPECT_EQ (file.getTimeFormat(), 441);
    ASSERT_EQ (file.getNumTracks(), 1);
    int noteOns = 0;
    for (const auto* e : *file.getTrack (0))
        if (e->message.isNoteOn())
        {
            ++noteOns;
            EXPECT_EQ (e->message.getNoteNumber(), 64);
            EXPECT_EQ (e->message.getChannel(), 1);
            EXPECT_EQ ((int) e->message.getTimeStamp() % 300, 0);
        }
    EXPECT_EQ (noteOns, 1);
    EXPECT_TRUE (r.out.contains (" 144 64 ")) << r.out;

    r = run ({ "render", KALTO_PLUGIN_PATH, in.getFullPathName(), "--out", out.getFullPathName(), "--midi",
               midi.getFullPathName(), "--bypass" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_TRUE (r.out.isEmpty()) << "no MIDI while bypassed: " << r.out;
    output = readWav (out);
    const auto input = readWav (in);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;
}

TEST_F (HostCli, MonoRunUsesOneChannel)
{
    const auto in = tone ("mono.wav", 1, 0.2);
    const auto out = dir.getChildFile ("mono-out.wav");
    const auto r = run ({ "render", KALTO_PLUGIN_PATH, in.getFullPathName(), "--out", out.getFullPathName(), "--midi",
                          dir.getChildFile ("m.mid").getFullPathName(), "--channels", "1", "--bypass" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto output = readWav (out);
    EXPECT_EQ (output.getNumChannels(), 1);
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.4f);
}

// A host's long calls, as an offline render makes them, are played in pieces
// of at most 512 samples: every note of a phrase comes out, at its place in
// the call, as from a host calling with blocks of 512. Whole blocks would
// place all of a block's MIDI at its first sample and drop every note that
// starts and ends within one.
TEST_F (HostCli, LongCallsSendTheNotesOfCallsOf512)
{
    const auto rate = 44100;
    const auto samples = kalto::pluckedPhrase (rate, { 40, 45, 50, 55, 59, 64, 59, 55, 50, 45 }, 0.3);
    const auto in = dir.getChildFile ("phrase.wav");
    {
        juce::AudioBuffer<float> buffer (1, (int) samples.size());
        buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
        juce::WavAudioFormat wav;
        auto stream = in.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
        stream.release();
        ASSERT_TRUE (writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    // Each note-on as (sample, note).
    const auto noteOns = [&] (int block) {
        const auto r = run ({ "render", KALTO_PLUGIN_PATH, in.getFullPathName(), "--out",
                              dir.getChildFile ("out.wav").getFullPathName(), "--midi",
                              dir.getChildFile ("out.mid").getFullPathName(), "--block", juce::String (block) });
        EXPECT_EQ (r.exitCode, 0) << r.err;
        std::vector<std::pair<long, int>> ons;
        for (const auto& line : juce::StringArray::fromLines (r.out))
        {
            const auto fields = juce::StringArray::fromTokens (line, false);
            if (fields.size() == 4 && fields[1].getIntValue() == 0x90 && fields[3].getIntValue() > 0)
                ons.emplace_back (fields[0].getLargeIntValue(), fields[2].getIntValue());
        }
        return ons;
    };

    const auto short512 = noteOns (512);
    ASSERT_GE (short512.size(), 10u);
    for (const int block : { 4096, 16384, 65536 })
    {
        SCOPED_TRACE (testing::Message() << "calls of " << block);
        const auto ons = noteOns (block);
        ASSERT_EQ (ons.size(), short512.size());
        for (size_t i = 0; i < ons.size(); ++i)
        {
            EXPECT_EQ (ons[i].second, short512[i].second) << "note-on " << i;
            EXPECT_LE (std::abs (ons[i].first - short512[i].first), 512) << "note-on " << i;
        }
    }
}
} // namespace
