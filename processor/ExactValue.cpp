#include "processor/ExactValue.h"

#include <cmath>

namespace kalto
{

namespace
{
// Every plain value a float parameter of this plug-in can hold comes back
// within a few steps of the value read from it; this many each way is ample.
constexpr int neighboursTried = 16;

bool readsBack (const juce::RangedAudioParameter& parameter, float normalised, float wanted)
{
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised)) == wanted;
}
} // namespace

float normalisedReadingBack (const juce::RangedAudioParameter& parameter, float wanted)
{
    if (! std::isfinite (wanted) || readsBack (parameter, wanted, wanted))
        return wanted;

    auto below = wanted, above = wanted;
    for (int i = 0; i < neighboursTried; ++i)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
        if (readsBack (parameter, below, wanted))
            return below;
        if (readsBack (parameter, above, wanted))
            return above;
    }
    return wanted;
}

} // namespace kalto
