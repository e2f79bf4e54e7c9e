#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KaltoAudioProcessor;
class PresetPopUp;

// The preset strip: a name between two chevrons. The chevrons step through
// the preset files and load each as it becomes current, then tell the
// listener; a press between them opens the save dialog. A step writes no
// file: a preset that has gone is dropped from the list and the step goes on
// to the next, and one that cannot be read leaves the current preset as it
// was, with a problem to show.
class PresetSelector : public juce::Component,
                       public juce::ChangeBroadcaster,
                       public juce::TooltipClient
{
public:
    PresetSelector (PresetPopUp*, KaltoAudioProcessor*);
    ~PresetSelector() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    juce::String getTooltip() override;

    // Lists the preset files again; the position stays where it was.
    void refresh();

    // What the last step could not load, for the user: the preset's name and
    // why; empty when it loaded. Taking it empties it.
    juce::String takeProblem();

    juce::String displayedName;
    PresetPopUp* presetPopUp;
    KaltoAudioProcessor* processor;
    juce::Array<juce::File> presetFiles;
    int numPresets = 0;
    int presetIndex = 0;

private:
    void listPresetFiles();
    void step (bool forwards);
    // Moves the position one preset on, round the list.
    void move (bool forwards);

    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSelector)
};
