#include "tools/ToolInput.h"

#include "tools/FileKind.h"
#include "tools/SampleChunks.h"
#include "tools/SampleFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace kalto::tools
{
namespace
{
// The framework's reader of a kind of file.
std::unique_ptr<juce::AudioFormat> formatOf (AudioFormatKind kind)
{
    switch (kind)
    {
        case AudioFormatKind::wav: return std::make_unique<juce::WavAudioFormat>();
        case AudioFormatKind::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case AudioFormatKind::flac: return std::make_unique<juce::FlacAudioFormat>();
        case AudioFormatKind::oggVorbis: break;
    }
    return std::make_unique<juce::OggVorbisAudioFormat>();
}

// The chunk walk a kind's files get before its reader sees them; nothing for
// kinds whose readers are given all of the file.
std::optional<ChunkFormat> chunkFormatOf (AudioFormatKind kind)
{
    if (kind == AudioFormatKind::wav)
        return ChunkFormat::wav;
    if (kind == AudioFormatKind::aiff)
        return ChunkFormat::aiff;
    return std::nullopt;
}

// The view of the file a reader of `kind` is given, and where the samples lie
// in `stored`; nothing when the file's chunks or samples would keep the
// reader from them (the reason in `in`).
std::unique_ptr<FileView> readerView (const juce::File& file, AudioFormatKind kind, AudioInput& in,
                                      std::optional<StoredSamples>& stored)
{
    const auto chunkFormat = chunkFormatOf (kind);
    if (! chunkFormat)
    {
        auto whole = std::make_unique<FileView> (file);
        whole->addRange (0, file.getSize());
        return whole;
    }
    auto chunks = readSampleChunks (file, *chunkFormat);
    in.problem = chunks.problem;
    if (in.problem.isEmpty() && chunks.view != nullptr)
        in.problem = sampleFormatProblem (*chunkFormat, chunks.format);
    if (in.problem.isNotEmpty())
        return nullptr;
    stored = chunks.samples;
    return std::move (chunks.view);
}

// Why a reader refused a file the checks before it found nothing wrong with.
juce::String refusedBy (AudioFormatKind kind)
{
    switch (kind)
    {
        case AudioFormatKind::wav: return "the WAV reader refuses its fmt chunk";
        case AudioFormatKind::aiff: return "the AIFF reader refuses its COMM chunk";
        case AudioFormatKind::flac: return "its FLAC stream cannot be decoded";
        case AudioFormatKind::oggVorbis: break;
    }
    return "its Ogg Vorbis stream cannot be decoded";
}

// Opens the reader of the file's kind in `in`, given the view of the file its
// chunks leave it; where the samples lie in `stored`. False when it cannot,
// the reason in `in`.
bool openReader (const juce::File& file, AudioFormatKind kind, AudioInput& in, std::optional<StoredSamples>& stored)
{
    auto view = readerView (file, kind, in, stored);
    if (view == nullptr)
    {
        if (in.problem.isEmpty())
            in.problem = refusedBy (kind);
        return false;
    }
    const auto format = formatOf (kind);
    const auto* reading = view.get();
    in.reader.reset (format->createReaderFor (view.release(), true));
    if (in.reader == nullptr)
    {
        in.problem = refusedBy (kind);
        return false;
    }
    in.view = reading;
    // A WAV file of compressed samples is handed on to another format's reader.
    if (in.reader->getFormatName() != format->getFormatName())
        stored.reset();
    if (stored)
        in.samplesStart = stored->viewStart;
    return true;
}

// What the file is, by its first bytes; nothing when it cannot be opened,
// the reason in `problem`.
std::optional<FileKind> kindOf (const juce::File& file, juce::String& problem)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        problem = "it cannot be opened: " + in.getStatus().getErrorMessage();
        return std::nullopt;
    }
    return identifyFile (in);
}

// Why the frames the header describes cannot be read; empty when they can.
juce::String headerProblem (const juce::AudioFormatReader& reader, const std::optional<StoredSamples>& stored)
{
    juce::String problem;

    // The header's 16-bit channel count is read as signed: 65,535 arrives as 4,294,967,295.
    const auto channels = reader.numChannels > 0xffff ? reader.numChannels & 0xffff : reader.numChannels;
    if (channels > (unsigned int) maxFileChannels)
    {
        problem << "its header claims " << (int) channels << " channels; at most " << maxFileChannels << " can be read";
        return problem;
    }

    // The WAV reader takes an RF64 file's data size from its ds64 chunk alone,
    // and finds none of the data when that chunk gives no size.
    const auto frameBytes = (juce::int64) juce::jmax (1u, channels * reader.bitsPerSample / 8);
    if (stored && ! stored->frames && reader.lengthInSamples == 0 && stored->dataBytes >= frameBytes)
        problem << "the reader found none of the " << stored->dataBytes << " bytes of its data chunk";
    return problem;
}

// Formats that store their samples as they are say where the samples lie: a
// reader given too few bytes fills the rest with silence.
void checkStoredSamples (const StoredSamples& stored, AudioInput& in)
{
    auto& reader = *in.reader;
    const auto frameBytes = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);
    const auto claimed = stored.frames.value_or (reader.lengthInSamples);
    const auto held = juce::jmin (claimed, stored.heldBytes / frameBytes);
    if (held < claimed)
    {
        // A recorder that stopped before it wrote its final size leaves such a
        // file: what is there is worth reading, and the user is told.
        const auto claim = "its header claims " + juce::String (claimed) + " frames but the file holds ";
        if (held == 0)
            in.problem = claim + "none";
        else
            in.warning = claim + "only " + juce::String (held) + "; reading those";
    }
    reader.lengthInSamples = held;
}
} // namespace

juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}

juce::File commandLineFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

std::optional<double> parseNumber (const juce::String& text, double minimum, double maximum, bool whole)
{
    const auto utf8 = text.toStdString();
    if (utf8.empty() || std::isspace ((unsigned char) utf8.front()))
        return std::nullopt;

    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (*end != '\0' || ! std::isfinite (value) || value < minimum || value > maximum
        || (whole && value != std::floor (value)))
        return std::nullopt;
    return value;
}

juce::String describeRange (double minimum, double maximum, bool whole)
{
    char text[96];
    std::snprintf (text, sizeof (text), "%s from %g to %g", whole ? "a whole number" : "a number", minimum, maximum);
    return text;
}

AudioInput openAudioFile (const juce::File& file)
{
    AudioInput in;
    const auto kind = kindOf (file, in.problem);
    if (! kind)
        return in;
    if (! kind->format)
    {
        in.problem = "it is " + kind->description + "; " + readableFormats;
        return in;
    }

    std::optional<StoredSamples> stored;
    if (! openReader (file, *kind->format, in, stored))
        return in;
    in.problem = headerProblem (*in.reader, stored);
    if (in.problem.isEmpty() && stored)
        checkStoredSamples (*stored, in);
    return in;
}

juce::String cutShortWarning (const AudioInput& input)
{
    const auto missing = input.view != nullptr ? input.view->firstMissing() : std::nullopt;
    if (! missing)
        return {};
    juce::String warning ("it was cut short while it was read");
    const auto& reader = *input.reader;
    const auto frameBytes = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);
    if (input.samplesStart && frameBytes > 0)
    {
        const auto held =
            juce::jlimit ((juce::int64) 0, reader.lengthInSamples, (*missing - *input.samplesStart) / frameBytes);
        warning << ": it held " << (held == 0 ? "none" : "only " + juce::String (held)) << " of its "
                << reader.lengthInSamples << " frames";
    }
    return warning + "; the rest read as silence";
}

InputFile openInputFile (const juce::String& path)
{
    InputFile input;
    const auto file = commandLineFile (path);
    struct stat info
    {};
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        input.failure = InputFile::Failure::missing;
        input.message = "no such file: " + path;
        return input;
    }

    const auto cannotRead = "cannot read audio file: " + path;
    if (! S_ISREG (info.st_mode))
    {
        input.failure = InputFile::Failure::unreadable;
        input.message = cannotRead + (S_ISDIR (info.st_mode) ? ": it is a directory" : ": it is not a regular file");
        return input;
    }

    input.audio = openAudioFile (file);
    if (input.audio.reader == nullptr || input.audio.problem.isNotEmpty())
    {
        input.failure = InputFile::Failure::unreadable;
        input.message = cannotRead + (input.audio.problem.isNotEmpty() ? ": " + input.audio.problem : juce::String());
    }
    return input;
}
} // namespace kalto::tools
