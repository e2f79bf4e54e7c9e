#include "tools/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kalto::tools
{
juce::String standardOutputProblem()
{
    errno = 0;
    const bool flushFailed = std::fflush (stdout) != 0;
    const int error = errno;
    // The error flag stays set from any earlier write the stream's own flushes
    // made, whose reason is gone by now.
    if (! flushFailed && ! std::ferror (stdout))
        return {};
    juce::String problem ("cannot write standard output");
    if (flushFailed && error != 0)
        problem << ": " << std::strerror (error);
    return problem;
}
} // namespace kalto::tools
