// Both tools as a user runs them, over the same recordings: a run whose
// printed lines are lost fails, a recording cut short while it is read is
// said, and a file neither reads is refused with what it is.

#include "tests/tools/AudioFiles.h"

#include "host/HostRun.h"
#include "support/WaitUntil.h"

#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace kalto::test;

// A tool's command line, up to the recording it reads, and after it.
struct Tool
{
    const char* program;
    juce::StringArray before, after;

    juce::StringArray args (const juce::File& recording, const juce::File& dir) const
    {
        auto all = before;
        all.add (recording.getFullPathName());
        all.addArray (after);
        // A render writes its files into the test's folder.
        for (auto& arg : all)
            if (arg.startsWith ("OUT."))
                arg = dir.getChildFile (arg).getFullPathName();
        return all;
    }
};

const Tool track { KALTO_TRACK_PATH, {}, { "--bends" } };
// With bends on, the plug-in sends a pitch bend for every step of a sweep.
const Tool render { KALTO_HOST_PATH,
                    { "render", KALTO_PLUGIN_PATH },
                    { "--out", "OUT.wav", "--midi", "OUT.mid", "--set", "2=1" } };

class ToolRun : public HostRun
{
protected:
    HostResult runTool (const Tool& tool, const juce::File& recording, const juce::String& stdoutPath = {})
    {
        return runProgram (tool.program, tool.args (recording, dir), {}, stdoutPath);
    }
};

TEST_F (ToolRun, LostPrintedLinesFailTheRun)
{
    const auto in = tone ("in.wav", 1, 0.5);
    for (const auto* tool : { &track, &render })
    {
        SCOPED_TRACE (tool->program);
        // The tone's note-on is printed.
        const auto printed = runTool (*tool, in);
        ASSERT_EQ (printed.exitCode, 0) << printed.err;
        ASSERT_TRUE (printed.out.contains (" 144 64 ")) << printed.out;

        const auto lost = runTool (*tool, in, "/dev/full");
        EXPECT_EQ (lost.exitCode, 6);
        EXPECT_TRUE (lost.err.endsWith (": cannot write standard output: No space left on device\n")) << lost.err;
        EXPECT_EQ (juce::StringArray::fromLines (lost.err.trimEnd()).size(), 1) << lost.err;
    }
    const auto info = runProgram (KALTO_HOST_PATH, { "info", KALTO_PLUGIN_PATH }, {}, "/dev/full");
    EXPECT_EQ (info.exitCode, 6);
    EXPECT_EQ (info.err, "kalto-host: cannot write standard output: No space left on device\n");
}

// Runs a tool whose standard output goes into a pipe of one page that the
// test drains when it chooses: until then the tool stops at the write that
// finds the pipe full, so how far it has read is bounded by what it printed.
class HeldRun
{
public:
    HeldRun (const juce::StringArray& args, const juce::File& errFile)
    {
        int ends[2];
        if (pipe (ends) != 0)
            return;
        readEnd = ends[0];
        capacity = fcntl (ends[1], F_SETPIPE_SZ, getpagesize());

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose (&actions, ends[0]);
        std::vector<std::string> strings;
        for (const auto& arg : args)
            strings.push_back (arg.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);
        if (posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy (&actions);
        close (ends[1]);
    }

    ~HeldRun()
    {
        if (child > 0)
        {
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
        }
        if (readEnd >= 0)
            close (readEnd);
    }

    // Whether the pipe filled while the tool was still running.
    bool waitUntilHeld()
    {
        return child > 0 && capacity > 0 && waitUntil ([this] {
                   int queued = 0;
                   return ioctl (readEnd, FIONREAD, &queued) == 0 && queued >= capacity;
               });
    }

    // Everything the tool prints, once it is let go, and how it ended.
    std::pair<juce::String, int> drain()
    {
        juce::MemoryOutputStream out;
        char buffer[4096];
        for (ssize_t n; (n = read (readEnd, buffer, sizeof (buffer))) > 0;)
            out.write (buffer, (size_t) n);
        int status = 0;
        waitpid (child, &status, 0);
        child = -1;
        return { out.toString(), WIFEXITED (status) ? WEXITSTATUS (status) : -1 };
    }

    int capacity = -1;

private:
    pid_t child = -1;
    int readEnd = -1;
};

// `seconds` of a sine sweeping from 300 to 360 Hz, 16-bit at 44,100 Hz: with
// bends on, a record every few blocks all the way through.
juce::MemoryBlock sweepBytes (int seconds)
{
    juce::MemoryOutputStream out;
    double phase = 0.0;
    const int n = seconds * 44100;
    for (int i = 0; i < n; ++i)
    {
        phase += juce::MathConstants<double>::twoPi * (300.0 + 60.0 * i / n) / 44100.0;
        out.writeShort ((short) (16000.0 * std::sin (phase)));
    }
    return out.getMemoryBlock();
}

// The file is cut short while the tool is held on its output, well before
// the tool can have read so far: it then reads silence where the audio was,
// and says so.
TEST_F (ToolRun, ARecordingCutShortWhileItIsReadIsSaid)
{
    constexpr int seconds = 16, keptSeconds = 12, rate = 44100;
    const ChunkLayout layout { "RIFF", "WAVE", { { "fmt ", wavFormat (1) }, { "data", sweepBytes (seconds) } } };
    const auto header = (off_t) layout.bytes().getSize() - seconds * rate * 2;

    for (const auto* tool : { &track, &render })
    {
        SCOPED_TRACE (tool->program);
        const auto in = writeFile (dir.getChildFile ("sweep.wav"), layout.bytes());
        auto args = tool->args (in, dir);
        args.insert (0, tool->program);
        HeldRun run (args, dir.getChildFile ("stderr.txt"));
        ASSERT_TRUE (run.waitUntilHeld()) << "the tool's output never filled the pipe";
        ASSERT_EQ (truncate (in.getFullPathName().toRawUTF8(), header + keptSeconds * rate * 2), 0);
        const auto [out, exitCode] = run.drain();
        const auto err = dir.getChildFile ("stderr.txt").loadFileAsString();

        EXPECT_EQ (exitCode, 0) << err;
        EXPECT_TRUE (err.contains ("warning: " + in.getFullPathName()
                                   + ": it was cut short while it was read: it held only 529200 of its 705600 "
                                     "frames; the rest read as silence"))
            << err;
        // What held the tool back: more was printed before the cut than the
        // pipe and the tool's own buffer hold together.
        int printedBeforeCut = 0;
        for (const auto& line : juce::StringArray::fromLines (out))
            if (line.isNotEmpty() && line.getLargeIntValue() < keptSeconds * rate)
                printedBeforeCut += line.length() + 1;
        EXPECT_GT (printedBeforeCut, run.capacity + BUFSIZ);
    }
}

// What neither tool reads is refused with what it is and what can be read;
// what both read, whatever its name, is read.
TEST_F (ToolRun, FilesAreToldByTheirContent)
{
    const auto plain = plainWav().bytes();
    auto claiming = plainWav();
    claiming.chunks[1].claimed = 8000000;
    auto fastRate = plainWav();
    fastRate.chunks[0].body = wavFormat (1, 16, 1, 2000000000);
    auto doubles = plainWav();
    doubles.chunks[0].body = wavFormat (1, 64, 3);
    auto junk = plainWav();
    junk.chunks.insert (junk.chunks.begin() + 1, { "JUNK", {}, 1000000 });
    juce::MemoryOutputStream mp3;
    mp3.write ("ID3\x04\0\0\0\0\0\0", 10);
    mp3.writeByte ((char) 0xff);
    mp3.writeByte ((char) 0xfb);
    mp3.writeRepeatedByte (0, 100);

    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
        int exitCode;
        const char* message; // on stderr, after the path
    };
    const std::vector<Case> cases {
        { "take.txt", plain, 0, nullptr },
        { "take.mp3.wav", mp3.getMemoryBlock(), 5,
          ": it is MP3 audio; WAV, AIFF, FLAC and Ogg Vorbis files can be read\n" },
        { "notes.wav", text ("no audio here"), 5,
          ": it is not an audio file; WAV, AIFF, FLAC and Ogg Vorbis files can be read\n" },
        { "double.wav", doubles.bytes(), 5,
          ": it is a WAV of 64-bit float samples; WAV and AIFF files of 8-, 16-, 24- and 32-bit integer and 32-bit "
          "float samples can be read\n" },
        { "fast.wav", fastRate.bytes(), 5, ": its rate of 2000000000 Hz is outside " },
        { "junk.wav", junk.bytes(), 5, ": its \"JUNK\" chunk claims 1000000 bytes but only 136 follow\n" },
        { "cut.wav", claiming.bytes(), 0,
          ": its header claims 4000000 frames but the file holds only 64; reading those\n" },
    };
    for (const auto* tool : { &track, &render })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (tool->program) + " " + c.name);
            const auto in = writeFile (dir.getChildFile (c.name), c.content);
            const auto out = dir.getChildFile ("out.wav");
            out.deleteFile();
            const auto r = runTool (*tool, in);
            EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
            EXPECT_TRUE (r.exitCode == 0 || ! out.exists()) << "a refused recording was rendered";
            if (c.message == nullptr)
                EXPECT_TRUE (r.err.isEmpty()) << r.err;
            else
                EXPECT_TRUE (r.err.contains (in.getFullPathName() + c.message)) << r.err;
            EXPECT_LE (juce::StringArray::fromLines (r.err.trimEnd()).size(), 1) << r.err;
        }
}
} // namespace
