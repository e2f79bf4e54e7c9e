/*
 * Reads what kalto-host's commands take from their user besides their own options: a --set pair
 * appended to the settings, and a recording opened to play. Any failure is explained on stderr,
 * and openInput also sets the caller's exit code. openInput returns the audio only when the file
 * opened and, if asked, its rate lies within the accepted range. warnIfCutShort belongs after the
 * reading is done, when a shortened file can be known.
 */
#include "tools/kalto-host/OptionReaders.h"

#include "tools/kalto-host/Failure.h"

#include <limits>

namespace kalto::host
{
bool parseSetting (const juce::String& setting, Settings& settings)
{
    using namespace kalto::tools;

    // The index is checked against the plug-in once it is loaded.
    const auto index = parseNumber (setting.upToFirstOccurrenceOf ("=", false, false), std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max(), true);
    const auto value = parseNumber (setting.fromFirstOccurrenceOf ("=", false, false), 0.0, 1.0);
    // A text without '=' is refused here whatever its halves parse as, since its index half would
    // be the whole text.
    if (! setting.containsChar ('=') || ! index || ! value)
        return refuse ("--set", setting, "INDEX=VALUE, a parameter's index and a normalised value from 0 to 1");
    settings.emplace_back ((int) *index, (float) *value);
    return true;
}

std::optional<kalto::tools::AudioInput> openInput (const juce::String& path, bool checkRate, int& exitCode)
{
    using namespace kalto::tools;

    auto opened = openInputFile (path);
    if (opened.failure != InputFile::Failure::none)
    {
        exitCode =
            fail (opened.failure == InputFile::Failure::missing ? exitMissingFile : exitBadAudio, opened.message);
        return std::nullopt;
    }
    auto& input = opened.audio;
    if (input.warning.isNotEmpty())
        warn (path + ": " + input.warning);

    const double rate = input.reader->sampleRate;
    // A rate the user gives replaces the recording's own, so the caller asks for this check only
    // when there is none.
    if (checkRate && (rate < minSampleRate || rate > maxSampleRate))
    {
        exitCode = fail (exitBadAudio, "cannot read audio file: " + path + ": its rate of "
                                           + juce::String ((juce::int64) rate) + " Hz is outside "
                                           + juce::String (minSampleRate) + " to " + juce::String (maxSampleRate)
                                           + " Hz");
        return std::nullopt;
    }
    return std::move (input);
}

void warnIfCutShort (const juce::String& path, const kalto::tools::AudioInput& input)
{
    if (const auto warning = kalto::tools::cutShortWarning (input); warning.isNotEmpty())
        warn (path + ": " + warning);
}
} // namespace kalto::host
