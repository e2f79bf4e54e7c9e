#pragma once

// What the tools print is their result: a run whose printed lines did not all
// reach standard output (a full disk, a closed pipe, /dev/full) has failed,
// however well the rest went.

#include <juce_core/juce_core.h>

namespace kalto::tools
{
// Flushes standard output; why what was printed did not all reach it, or
// empty when it did.
juce::String standardOutputProblem();
} // namespace kalto::tools
