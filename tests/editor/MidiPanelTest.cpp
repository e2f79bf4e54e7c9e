// The MIDI page on a real processor with fake external ports: what it shows of
// the parameters, that it writes only what the user picks or turns and what
// of that the host hears, the
// port choice that goes straight to the MIDI stage, knobs turned by a drag,
// and the pixels it draws.

#include "tests/editor/EditorFixture.h"
#include "tests/engine/FakeMidiPorts.h"
#include "tests/processor/ProcessorFixture.h"
#include "tests/processor/ProcessorProbe.h"

#include "editor/EditorColours.h"
#include "editor/MidiPanel.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace kalto::test
{
namespace
{
const juce::StringArray devices { "Synth A", "Synth B", "Broken" };

// The page over the editor's black, as the main window shows it, with its
// controls found by their component names.
struct Page : PageOnBlack<MidiPanel>
{
    using PageOnBlack::PageOnBlack;

    juce::ComboBox& box (const juce::String& name) { return childNamed<juce::ComboBox> (panel, name); }
    juce::Slider& knob (const juce::String& name) { return childNamed<juce::Slider> (panel, name); }
    juce::Slider& chord (int i) { return knob ("chordSlider" + juce::String (i)); }
    juce::ComboBox& key() { return box ("autoTuneKeyBox"); }
    juce::ComboBox& mode() { return box ("autoTuneModeBox"); }
    juce::ComboBox& channel() { return box ("channelSelectBox"); }
    juce::ComboBox& port() { return box ("midiPortBox"); }

    // A user's pick: the pop-up selects with an asynchronous notification.
    static void pick (juce::ComboBox& b, int id)
    {
        // The pick is only queued; pumpMessages then runs the panel's listener, so the parameter
        // and the host log already show the pick when the caller goes on to check them.
        b.setSelectedId (id, juce::sendNotificationAsync);
        pumpMessages();
    }
};

// Sees every repaint request that reaches the page, installed as its cached
// image: the framework hands repaint() of the whole page to invalidateAll()
// and an area a child asks for to invalidate(). The page draws as usual. (The
// headless peer never paints, so counting paint() calls would see nothing,
// and a fresh snapshot is drawn whether or not anyone asked for a repaint.)
struct RepaintProbe : juce::CachedComponentImage
{
    // Tallies kept outside the probe: whole counts invalidateAll calls, parts counts invalidate
    // calls. The probe holds only a reference, and the test sets the tallies back to zero after
    // installing it.
    struct Counts
    {
        int whole = 0, parts = 0;
    };

    RepaintProbe (juce::Component& c, Counts& n) : component (c), counts (n) {}
    // Draws the component through its normal painting, so snapshots taken with the probe installed
    // still show the page.
    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    // The increment always leaves a positive count, so this returns true. JUCE then goes on to
    // repaint the peer, just as it would without the probe.
    bool invalidateAll() override { return ++counts.whole > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++counts.parts > 0; }
    void releaseResources() override {}

    // Neither reference is owned. The component takes ownership of the probe itself once
    // setCachedComponentImage is called.
    juce::Component& component;
    Counts& counts;
};

// Each channel must be above 200, so a dim antialiased fringe counts as not white. It is judged
// the same way in the drawn image and in the expected image.
bool isWhite (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

struct Text
{
    juce::String text;
    float height;
    juce::Rectangle<int> box;
};

// White text in "Dense" on black: where the page's texts must land.
juce::Image textImage (juce::Rectangle<int> size, const std::vector<Text>& texts)
{
    // The image has the same size as the page snapshot, so the same pixel coordinates can be
    // compared in both.
    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (colours::black);
    g.setColour (colours::white);
    for (const auto& t : texts)
    {
        g.setFont (juce::Font ("Dense", t.height, juce::Font::plain));
        // Each text is centred in its own box, which is the placement the page is expected to use.
        // With true, a text too wide for its box is drawn with ellipses.
        g.drawText (t.text, t.box, juce::Justification::centred, true);
    }
    return image;
}

// Counts the pixels inside area where one image is white and the other is not. A result of 0 means
// the page's white pixels fall exactly where the expected text puts them.
int whiteDifferences (const juce::Image& drawn, const juce::Image& expected, juce::Rectangle<int> area)
{
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += isWhite (drawn.getPixelAt (x, y)) != isWhite (expected.getPixelAt (x, y)) ? 1 : 0;
    return differing;
}

class MidiPage : public ProcessorTest
{
protected:
    // A processor whose MIDI stage sees the fake devices; "Broken" cannot be opened.
    KaltoAudioProcessor& makeWithPorts (const juce::StringArray& names = devices)
    {
        // The processor comes from ProcessorTest's make(). Its MIDI stage is then swapped for one
        // over fake ports, which must happen before any Page is built on it.
        auto& p = make();
        // Each call makes a new log, so each case in a loop only sees the ports opened for its own
        // processor.
        log = std::make_shared<PortLog>();
        // Every name in names becomes an output port. "Broken" is passed as the one port that
        // fails to open, whether or not it is in names.
        KaltoAudioProcessorProbe::replaceMidiStage (
            p, std::make_unique<MIDI_Backend> (
                   std::make_unique<FakeMidiPortSystem> (log, names, juce::StringArray { "Broken" })));
        return p;
    }

    std::shared_ptr<PortLog> log;
    InstalledLookAndFeel installed;
};

TEST_F (MidiPage, ADefaultPageShowsTheDefaultsAndTheHostHearsNothing)
{
    {
        auto& p = makeWithPorts();
        // The change recorder is created before the page, so any write made while the page is
        // built would be counted.
        HostChanges host (p);
        Page page (p);

        EXPECT_EQ (page.key().getText(), "C");
        EXPECT_EQ (page.mode().getText(), "Chromatic");
        EXPECT_EQ (page.channel().getText(), "Ch. 1");
        // Id 0 means nothing is selected. The text is then empty and the box draws its
        // nothing-selected text in its place.
        EXPECT_EQ (page.port().getSelectedId(), 0);
        EXPECT_EQ (page.port().getText(), "");
        EXPECT_EQ (page.port().getTextWhenNothingSelected(), "Select port..");
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (page.chord (i).getValue(), 0.0) << i;
            EXPECT_TRUE (page.chord (i).isEnabled()) << i;
        }
        EXPECT_EQ (page.knob ("VELOCITY LIMIT").getValue(), 127.0);
        EXPECT_EQ (page.knob ("PB RANGE").getValue(), 2.0);
        EXPECT_EQ (page.knob ("TRANSPOSE").getValue(), 0.0);

        // The port box lists the stage's names after "No Output", and opens none.
        ASSERT_EQ (page.port().getNumItems(), 4);
        const juce::StringArray items { "No Output", "Synth A", "Synth B", "Broken" };
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (page.port().getItemText (i), items[i]);
            EXPECT_EQ (page.port().getItemId (i), i + 1);
        }

        // Any notifications that building the page queued run here, so the count below also covers
        // them.
        pumpMessages();
        EXPECT_EQ (host.count(), 0) << "showing writes nothing";
        EXPECT_TRUE (log->opened.empty());
        EXPECT_FALSE (p.getMidiBackend().hasOutputDevice());
    }

    // No output devices at all: only "No Output".
    auto& bare = makeWithPorts ({});
    Page empty (bare);
    ASSERT_EQ (empty.port().getNumItems(), 1);
    EXPECT_EQ (empty.port().getItemText (0), "No Output");
}

TEST_F (MidiPage, PicksInTheBoxesWriteTheirParameterOnce)
{
    // The box id is also the value the parameter stores. For example, picking id 9 in the key box
    // stores 9 and shows "G".
    const struct
    {
        const char* box;
        int id;
        int index;
        const char* shown;
    } cases[] = {
        { "autoTuneKeyBox", 9, keyIndex, "G" },          { "autoTuneKeyBox", 13, keyIndex, "B" },
        { "autoTuneModeBox", 7, modeIndex, "Minor" },    { "autoTuneModeBox", 8, modeIndex, "Locrian" },
        { "channelSelectBox", 16, portIndex, "Ch. 16" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.box) + " " + juce::String (c.id));
        auto& p = makeWithPorts();
        Page page (p);
        // Messages left over from construction are drained before the recorder starts, so it only
        // sees the pick.
        pumpMessages();
        HostChanges host (p);

        Page::pick (page.box (c.box), c.id);
        EXPECT_EQ (page.box (c.box).getText(), c.shown);
        auto* parameter = dynamic_cast<juce::AudioParameterInt*> (p.getParameters()[c.index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->get(), c.id);
        EXPECT_EQ (host.count (c.index), 1);
        // The total equals the count on the picked index, so no other parameter changed.
        EXPECT_EQ (host.count(), 1) << "no other parameter is touched";
    }
}

TEST_F (MidiPage, KeyOffDisablesTheHarmonyKnobsAndKeepsTheirValues)
{
    auto& p = makeWithPorts();
    // These values include the ends -12 and 36 as well as 0, to show that disabling and enabling
    // never clamps or rewrites a value.
    const int harmony[] = { -12, -5, 0, 7, 36 };
    for (int i = 0; i < 5; ++i)
        set (p.intParameter (kalto::chord0Index + i), (float) harmony[i]);
    Page page (p);
    pumpMessages();
    HostChanges host (p);

    const auto expectHarmony = [&] (bool enabled) {
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (page.chord (i).isEnabled(), enabled) << i;
            EXPECT_EQ (page.chord (i).getValue(), harmony[i]) << i;
            EXPECT_EQ (p.intParameter (kalto::chord0Index + i)->get(), harmony[i]) << i;
        }
    };

    // Id 1 is "Off". It is written to the key parameter and disables all five harmony knobs.
    Page::pick (page.key(), 1);
    EXPECT_EQ (page.key().getText(), "Off");
    EXPECT_EQ (p.intParameter (kalto::keyIndex)->get(), 1);
    expectHarmony (false);

    // Id 6 is an ordinary key. It enables the knobs again, and each keeps the value it had.
    Page::pick (page.key(), 6);
    EXPECT_EQ (p.intParameter (kalto::keyIndex)->get(), 6);
    expectHarmony (true);
    EXPECT_EQ (host.count (keyIndex), 2);
    EXPECT_EQ (host.count(), 2) << "the harmony parameters are never written";

    // "Off" from the host: a refresh disables the knobs at once, before the
    // notification of the new selection has run.
    set (p.intParameter (kalto::keyIndex), 1.0f);
    host.clear();
    // No messages are pumped before the check, so this proves refresh disables the knobs
    // synchronously.
    page.panel.refresh();
    expectHarmony (false);
    pumpMessages();
    // Any notification that refresh queued writes nothing back to the host.
    EXPECT_EQ (host.count(), 0);
}

TEST_F (MidiPage, ThePortBoxOpensTheChosenDeviceAndStoresNothing)
{
    auto& p = makeWithPorts();
    Page page (p);
    pumpMessages();
    HostChanges host (p);
    auto& stage = p.getMidiBackend();

    // The first device: index 0.
    Page::pick (page.port(), 2);
    ASSERT_EQ (log->opened.size(), 1u);
    EXPECT_EQ (log->opened.back(), "id-Synth A");
    EXPECT_TRUE (stage.hasOutputDevice());

    // The second device: the first is closed before it opens.
    Page::pick (page.port(), 3);
    ASSERT_EQ (log->opened.size(), 2u);
    EXPECT_EQ (log->opened.back(), "id-Synth B");
    // Two opens but only one port open: switching devices closed the first port before the second
    // opened.
    EXPECT_EQ (log->openPorts.load(), 1);

    // "No Output": index -1 closes the port and opens none.
    Page::pick (page.port(), 1);
    EXPECT_EQ (log->opened.size(), 2u);
    EXPECT_EQ (log->openPorts.load(), 0);
    EXPECT_FALSE (stage.hasOutputDevice());

    // A device that cannot be opened: the box shows it, the stage has no port.
    Page::pick (page.port(), 4);
    EXPECT_EQ (log->opened.back(), "id-Broken");
    EXPECT_EQ (page.port().getText(), "Broken");
    EXPECT_FALSE (stage.hasOutputDevice());

    EXPECT_EQ (host.count(), 0) << "no parameter holds the port";
}

TEST_F (MidiPage, ThePitchBendRangeShowsSnappedToTheHundredthAndStaysAsStored)
{
    const struct
    {
        const char* name;
        float stored;
        double shown;
    } cases[] = {
        { "on the grid", 1.5f, 1.5 },
        { "the maximum", 2.0f, 2.0 },
        { "off the grid, snapped down", 1.234f, 1.23 },
        { "off the grid, snapped up", 0.006f, 0.01 },
        { "off the grid at the knob's start", 0.004f, 0.0 },
        // No value at all: shown at the knob's start.
        { "not a number", std::numeric_limits<float>::quiet_NaN(), 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = makeWithPorts();
        juce::RangedAudioParameter* range = p.floatParameter (kalto::pitchBendRangeIndex);
        set (range, c.stored);
        // A NaN is written straight through setValue. That skips the set helper, so the parameter
        // really stores a NaN.
        if (std::isnan (c.stored))
            range->setValue (c.stored);
        // The normalised value is kept so it can be compared bit for bit later. A NaN never
        // compares equal to itself, which is why sameBits is used.
        const auto stored = range->getValue();
        HostChanges host (p);

        Page page (p);
        pumpMessages();
        EXPECT_DOUBLE_EQ (page.knob ("PB RANGE").getValue(), c.shown);
        EXPECT_TRUE (sameBits (range->getValue(), stored));
        // A second load through refresh has to show the same snapped value and still leave the
        // stored value alone.
        page.panel.refresh();
        pumpMessages();
        EXPECT_DOUBLE_EQ (page.knob ("PB RANGE").getValue(), c.shown);
        EXPECT_EQ (host.count(), 0);
    }
}

TEST_F (MidiPage, AValueWithoutAnItemShowsTheEmptyTextAndStaysStored)
{
    const struct
    {
        const char* name;
        int index;
        const char* box;
        int value;
        bool loadedByRefresh; // else by building the page
        const char* nothingSelectedText;
    } cases[] = {
        { "key 0", keyIndex, "autoTuneKeyBox", 0, false, "" },
        { "key 0 over C", keyIndex, "autoTuneKeyBox", 0, true, "" },
        { "key past B", keyIndex, "autoTuneKeyBox", 14, false, "" },
        { "key 50", keyIndex, "autoTuneKeyBox", 50, false, "" },
        { "key 100", keyIndex, "autoTuneKeyBox", 100, true, "" },
        { "mode 0", modeIndex, "autoTuneModeBox", 0, false, "" },
        { "mode 60", modeIndex, "autoTuneModeBox", 60, false, "" },
        { "mode past Locrian", modeIndex, "autoTuneModeBox", 9, true, "" },
        { "channel 0", portIndex, "channelSelectBox", 0, false, "Select channel.." },
        { "channel 17", portIndex, "channelSelectBox", 17, false, "Select channel.." },
        { "channel 100 over Ch. 1", portIndex, "channelSelectBox", 100, true, "Select channel.." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = makeWithPorts();
        auto* parameter = dynamic_cast<juce::AudioParameterInt*> (p.getParameters()[c.index]);
        ASSERT_NE (parameter, nullptr);
        // When the value is loaded at construction, it is set before the page is built. When it is
        // loaded by refresh, it is set afterwards over the default selection, so the test checks
        // that refresh clears the old selection.
        if (! c.loadedByRefresh)
            set (parameter, (float) c.value);
        HostChanges host (p);
        Page page (p);
        pumpMessages();
        if (c.loadedByRefresh)
        {
            set (parameter, (float) c.value);
            // Only writes made by refresh are counted, not the set just before it.
            host.clear();
            page.panel.refresh();
            pumpMessages();
        }

        auto& box = page.box (c.box);
        EXPECT_EQ (box.getSelectedId(), 0);
        EXPECT_EQ (box.getText(), "");
        EXPECT_EQ (box.getTextWhenNothingSelected(), c.nothingSelectedText);
        EXPECT_EQ (parameter->get(), c.value);
        EXPECT_EQ (host.count(), 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (page.chord (i).isEnabled()) << "only \"Off\" disables the harmony";

        // The nothing-selected text is drawn in the box's text area, dimmed.
        const auto image = snapshot (page);
        // The left half of the box, inset by 2 pixels, is where the box draws its text.
        const auto textArea = box.getBounds().withWidth (box.getWidth() / 2).reduced (2);
        // Counts the pixels that near (colours::darkGrey, 4) rejects. An empty nothing-selected
        // text must leave none, and a real one more than 30.
        const int drawn = count (image, textArea, [] (juce::Colour px) { return ! near (colours::darkGrey, 4) (px); });
        if (juce::String (c.nothingSelectedText).isEmpty())
            EXPECT_EQ (drawn, 0);
        else
            EXPECT_GT (drawn, 30);
    }
}

TEST_F (MidiPage, AVelocityLimitOfZeroShowsAsOneAndStaysZero)
{
    for (const bool loadedByRefresh : { false, true })
    {
        SCOPED_TRACE (loadedByRefresh ? "by a refresh from 127" : "on a new page");
        auto& p = makeWithPorts();
        // The zero is loaded either when the page is built or by a refresh from the default 127.
        // Both paths must show 1 and write nothing back.
        if (! loadedByRefresh)
            set (p.intParameter (kalto::velocityLimitIndex), 0.0f);
        HostChanges host (p);
        Page page (p);
        pumpMessages();
        if (loadedByRefresh)
        {
            set (p.intParameter (kalto::velocityLimitIndex), 0.0f);
            host.clear();
            page.panel.refresh();
            pumpMessages();
        }
        EXPECT_EQ (page.knob ("VELOCITY LIMIT").getValue(), 1.0);
        EXPECT_EQ (p.intParameter (kalto::velocityLimitIndex)->get(), 0);
        EXPECT_EQ (host.count(), 0);
    }
}

TEST_F (MidiPage, ARefreshShowsTheParametersAndLeavesThePortAlone)
{
    auto& p = makeWithPorts();
    Page page (p);
    pumpMessages();
    // Id 3 opens "Synth B". A refresh must neither reopen it nor clear the selection.
    Page::pick (page.port(), 3);
    ASSERT_TRUE (p.getMidiBackend().hasOutputDevice());

    // A preset browse step, as the host sees it.
    set (p.intParameter (kalto::keyIndex), 5.0f);
    set (p.intParameter (kalto::modeIndex), 2.0f);
    set (p.intParameter (kalto::portIndex), 10.0f);
    set (p.intParameter (kalto::chord0Index + 2), 4.0f);
    set (p.intParameter (kalto::velocityLimitIndex), 90.0f);
    set (p.floatParameter (kalto::pitchBendRangeIndex), 1.5f);
    set (p.intParameter (kalto::transposeIndex), -7.0f);
    HostChanges host (p);
    RepaintProbe::Counts repaints;
    // The component takes ownership of the probe. Installing it triggers a repaint, which the next
    // line clears from the tallies.
    page.panel.setCachedComponentImage (new RepaintProbe (page.panel, repaints));
    repaints = {}; // installing it repaints the page
    page.panel.refresh();
    // Checked before messages are pumped: the refresh itself asks for exactly one repaint of the
    // whole page.
    EXPECT_EQ (repaints.whole, 1) << "the page repaints as a whole";
    pumpMessages();

    // Key 5 shows "D#", since id 2 is C. Mode 2 shows "Major".
    EXPECT_EQ (page.key().getText(), "D#");
    EXPECT_EQ (page.mode().getText(), "Major");
    EXPECT_EQ (page.channel().getText(), "Ch. 10");
    EXPECT_EQ (page.chord (2).getValue(), 4.0);
    EXPECT_EQ (page.knob ("VELOCITY LIMIT").getValue(), 90.0);
    EXPECT_EQ (page.knob ("PB RANGE").getValue(), 1.5);
    EXPECT_EQ (page.knob ("TRANSPOSE").getValue(), -7.0);
    // Writing a value the host already holds is not a change, so the count stays zero.
    EXPECT_EQ (host.count(), 0) << "the values written back are the ones just loaded";

    EXPECT_EQ (page.port().getSelectedId(), 3);
    EXPECT_EQ (page.port().getText(), "Synth B");
    EXPECT_EQ (log->opened.size(), 1u) << "the port is not opened again";
    EXPECT_EQ (log->openPorts.load(), 1);
    EXPECT_TRUE (p.getMidiBackend().hasOutputDevice());
}

TEST_F (MidiPage, DraggingAKnobWritesItsParameterAndRepaintsThePage)
{
    const struct
    {
        const char* knob;
        float dy;     // upwards is negative; 250 pixels cover the whole range
        int keyId;    // 1 switches auto-tune and the harmony knobs off
        double value; // the knob's value afterwards
        int index;
        int changes;
    } cases[] = {
        { "TRANSPOSE", -50.0f, 2, 14.0, transposeIndex, 1 },
        { "PB RANGE", 50.0f, 2, 1.6, pitchBendRangeIndex, 1 },
        { "VELOCITY LIMIT", 50.0f, 2, 102.0, velocityLimitIndex, 1 },
        { "chordSlider3", -25.0f, 2, 7.0, chord0Index + 3, 1 },
        { "chordSlider1", -50.0f, 1, 0.0, chord0Index + 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        auto& p = makeWithPorts();
        // The key is set before the page is built, so the page starts with the harmony knobs
        // enabled or disabled to match.
        set (p.intParameter (kalto::keyIndex), (float) c.keyId);
        Page page (p);
        pumpMessages();
        Mouse mouse (page);
        HostChanges host (p);
        RepaintProbe::Counts repaints;
        page.panel.setCachedComponentImage (new RepaintProbe (page.panel, repaints));
        repaints = {}; // installing it repaints the page

        auto& knob = page.knob (c.knob);
        const auto start = knob.getBounds().getCentre().toFloat();
        mouse.press (start);
        mouse.dragTo (start + juce::Point<float> (0.0f, c.dy));
        mouse.release (start + juce::Point<float> (0.0f, c.dy));
        pumpMessages();

        EXPECT_DOUBLE_EQ (knob.getValue(), c.value);
        auto* parameter = p.getParameters()[c.index];
        // The parameter stores a normalised value. convertFrom0to1 turns it back into the knob's
        // own units so it can be compared with the value.
        EXPECT_NEAR (dynamic_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getValue()),
                     c.value, 1.0e-6);
        EXPECT_EQ (host.count (c.index), c.changes);
        EXPECT_EQ (host.count(), c.changes);
        EXPECT_EQ (repaints.whole, c.changes) << "the page repaints once for each value the knob takes";
        if (c.changes > 0)
        {
            // The knob's own repaint reaches the probe as an area request through invalidate.
            EXPECT_GT (repaints.parts, 0) << "the knob redraws itself as well";
        }

        const auto image = snapshot (page);
        EXPECT_GT (count (image, knob.getBounds(), isWhite), 0) << "the probe still lets the page draw";
        // The probe is removed before the page and the tallies go out of scope.
        page.panel.setCachedComponentImage (nullptr);
    }
}

TEST_F (MidiPage, TheCaptionsAndKnobTextsLandWhereTheyBelong)
{
    auto& p = makeWithPorts();
    const int harmony[] = { -12, -5, 0, 7, 36 };
    for (int i = 0; i < 5; ++i)
        set (p.intParameter (kalto::chord0Index + i), (float) harmony[i]);
    set (p.floatParameter (kalto::pitchBendRangeIndex), 1.5f);
    set (p.intParameter (kalto::transposeIndex), -3.0f);
    Page page (p);
    pumpMessages();
    const auto image = snapshot (page);
    // Saved as a reference picture; the checks below do not read the file.
    savePng (image, "midipage-harmony-values");

    // Three white captions in "Dense" 27, centred in their boxes, over the
    // editor's black; outside the controls nothing else is drawn.
    const auto captions = textImage (image.getBounds(), { { "EXT. OUT", 27.0f, { 205, 149, 59, 29 } },
                                                          { "HARMONY", 27.0f, { 0, 233, 75, 25 } },
                                                          { "AUTO TUNE", 27.0f, { 0, 149, 75, 27 } } });
    juce::RectangleList<int> controls;
    for (auto* c : page.panel.getChildren())
        controls.add (c->getBounds());
    int differing = 0, white = 0, notBlack = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! controls.containsPoint ({ x, y }))
            {
                const bool drawn = isWhite (image.getPixelAt (x, y)), wanted = isWhite (captions.getPixelAt (x, y));
                differing += drawn != wanted ? 1 : 0;
                white += wanted ? 1 : 0;
                // Outside the controls every pixel must match the expected image exactly, not just
                // by whiteness. So the page may draw nothing but its captions there.
                notBlack += image.getPixelAt (x, y) != captions.getPixelAt (x, y) ? 1 : 0;
            }
    EXPECT_GT (white, 300);
    EXPECT_EQ (differing, 0);
    EXPECT_EQ (notBlack, 0) << "the page paints no background and nothing but its captions";

    // Each knob's texts where the page puts the knob: a harmony knob (55 x 48)
    // shows its value alone in font 24, never its name; a top knob (96 x 96)
    // its name in font 19 above its value in font 24. chord0 is leftmost.
    const struct
    {
        juce::Rectangle<int> knob;
        std::vector<Text> texts;
    } knobs[] = {
        { { 78, 224, 55, 48 }, { { "-12", 24.0f, { 81, 238, 48, 24 } } } },
        { { 145, 224, 55, 48 }, { { "-5", 24.0f, { 148, 238, 48, 24 } } } },
        { { 209, 224, 55, 48 }, { { "0", 24.0f, { 212, 238, 48, 24 } } } },
        { { 276, 224, 55, 48 }, { { "7", 24.0f, { 279, 238, 48, 24 } } } },
        { { 339, 224, 55, 48 }, { { "36", 24.0f, { 342, 238, 48, 24 } } } },
        { { 24, 32, 96, 96 }, { { "TRANSPOSE", 19.0f, { 24, 61, 96, 19 } }, { "-3", 24.0f, { 24, 80, 96, 24 } } } },
        { { 152, 32, 96, 96 }, { { "PB RANGE", 19.0f, { 152, 61, 96, 19 } }, { "1.5", 24.0f, { 152, 80, 96, 24 } } } },
        { { 280, 32, 96, 96 },
          { { "VELOCITY LIMIT", 19.0f, { 280, 61, 96, 19 } }, { "127", 24.0f, { 280, 80, 96, 24 } } } },
    };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.texts.front().text);
        const auto expected = textImage (image.getBounds(), k.texts);
        // The expected text must have more than 10 white pixels inside the knob, so a zero
        // difference means something was actually drawn.
        EXPECT_GT (count (expected, k.knob, isWhite), 10);
        EXPECT_EQ (whiteDifferences (image, expected, k.knob), 0);
    }
}

TEST_F (MidiPage, DisabledHarmonyKnobsShowTheirArcInTranslucentGrey)
{
    const juce::Colour fill { 0xffb0cb07 }, outline { 0xff31411b };
    const struct
    {
        const char* name;
        int keyId;
        juce::Colour arc;
        const char* snapshotName;
    } cases[] = {
        { "key C", 2, fill, "midipage-defaults" },
        { "key Off", 1, outline.overlaidWith (colours::disabled), "midipage-key-off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = makeWithPorts();
        set (p.intParameter (kalto::keyIndex), (float) c.keyId);
        Page page (p);
        pumpMessages();
        const auto image = snapshot (page);
        savePng (image, c.snapshotName);

        // Harmony 0 is mid-range: the value arc runs from twelve to six
        // o'clock. Ring radius 24, nine tenths inside; sampled at 22.8.
        for (int i = 0; i < 5; ++i)
        {
            const auto bounds = page.chord (i).getBounds();
            // The centre of a 55 by 48 knob is 27.5 pixels across and 24 pixels down from its top
            // left corner.
            const auto centre = juce::Point<float> ((float) bounds.getX() + 27.5f, (float) bounds.getY() + 24.0f);
            // 22.8 lies midway between 21.6 (nine tenths of 24) and 24, so the sample falls inside
            // the ring. The three o'clock point is on the value arc, and the nine o'clock point
            // shows only the outline.
            const auto at3 = image.getPixelAt ((int) std::floor (centre.x + 22.8f), (int) centre.y);
            const auto at9 = image.getPixelAt ((int) std::floor (centre.x - 22.8f), (int) centre.y);
            EXPECT_TRUE (near (c.arc, 3) (at3)) << i << ": " << at3.toString();
            EXPECT_TRUE (near (outline, 3) (at9)) << i << ": " << at9.toString();
            // The value text stays white whether the knob is enabled or disabled.
            EXPECT_GT (count (image, bounds, isWhite), 10) << "the value stays white";
        }
    }
}

} // namespace
} // namespace kalto::test
