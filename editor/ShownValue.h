#pragma once

// A value a page gives one of its sliders to show. The slider shows the
// nearest it can (clamped to its range, snapped to its step) and tells no
// listener: a page writes a value only when the user changes a control, and
// the stored value stays as it is. A value that is no number is shown at the
// slider's start.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace kalto
{
inline void showValue (juce::Slider& slider, double value)
{
    slider.setValue (std::isfinite (value) ? value : slider.getMinimum(), juce::dontSendNotification);
}

// The value, or the slider's start when it is no number.
inline double shownOn (const juce::Slider& slider, double value)
{
    return std::isfinite (value) ? value : slider.getMinimum();
}
} // namespace kalto
