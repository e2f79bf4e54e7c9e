// The CONVERSION page on a real processor: what it shows of the parameters,
// that it writes only what the user changes and what of that the host hears,
// the chevrons' view flip, the toggles, and the two history graphs.

#include "tests/editor/EditorFixture.h"
#include "tests/engine/Signals.h"
#include "tests/processor/ProcessorFixture.h"

#include "editor/ConversionPanel.h"
#include "editor/EditorColours.h"
#include "editor/kalto_graph.h"

#include <cmath>
#include <limits>

namespace kalto::test
{
namespace
{
using Page = PageOnBlack<ConversionPanel>;

// Reports which of the page's two views is showing, judged by the confidence graph. It also fails
// the test unless the level graph matches that visibility and all three toggles have the opposite
// one, so every call checks that the views never mix.
bool graphView (const ConversionPanel& page)
{
    const bool graphs = page.confidenceGraph->isVisible();
    // The two groups are always complementary.
    EXPECT_EQ (page.dbGraph->isVisible(), graphs);
    for (auto* toggle : { page.bendsToggle.get(), page.legatoToggle.get(), page.filterToggle.get() })
        EXPECT_EQ (toggle->isVisible(), ! graphs);
    return graphs;
}

using ConversionPage = ProcessorTest;

TEST_F (ConversionPage, ShowsTheParametersAsNearAsItCanAndWritesNothingBack)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        float confidence, gain; // the parameters', as a host set them
        // The gain knob shows the gain's complement on the 0.01 grid. For example, a gain of 0.234
        // gives 0.766, which is shown as 0.77, and a gain of 0.99 is shown as 0.01.
        double shownConfidence, shownGain;
    } cases[] = {
        { "the defaults", 0.78f, 0.23f, 0.78, 0.77 },
        { "above the knob's range: shown at 1.5", 3.0f, 0.23f, 1.5, 0.77 },
        { "off the grid: shown snapped down", 0.783f, 0.23f, 0.78, 0.77 },
        { "off the grid: shown snapped up", 0.785f, 0.23f, 0.79, 0.77 },
        { "a gain whose complement is off the grid", 0.78f, 0.234f, 0.78, 0.77 },
        { "the knobs' minimum", 0.01f, 0.99f, 0.01, 0.01 },
        { "no number: shown at the knobs' start", nan, nan, 0.01, 0.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = make();
        juce::RangedAudioParameter* confidence = p.floatParameter (kalto::confidenceIndex);
        juce::RangedAudioParameter* gain = p.floatParameter (kalto::gainIndex);
        confidence->setValueNotifyingHost (confidence->convertTo0to1 (c.confidence));
        gain->setValueNotifyingHost (gain->convertTo0to1 (c.gain));
        // For the no-number case, the host-style writes above run NaN through convertTo0to1.
        // setValue then stores NaN directly, which in JUCE tells no listener.
        if (std::isnan (c.confidence))
        {
            confidence->setValue (nan);
            gain->setValue (nan);
        }
        // The values are captured and the listener attached only after the setup writes, so only
        // what the page itself does is compared and counted.
        const auto storedConfidence = confidence->getValue(), storedGain = gain->getValue();
        HostChanges host (p);

        Page page (p);
        pumpMessages();
        EXPECT_DOUBLE_EQ (page.panel.confidenceSlider->getValue(), c.shownConfidence);
        EXPECT_DOUBLE_EQ (page.panel.gainSlider->getValue(), c.shownGain);
        // The bits are compared rather than using ==, so a stored NaN still matches itself and any
        // write of a snapped value would show.
        EXPECT_TRUE (sameBits (confidence->getValue(), storedConfidence));
        EXPECT_TRUE (sameBits (gain->getValue(), storedGain));
        EXPECT_EQ (host.count(), 0);
        // The line lies at the threshold in force, the knob's start for no number.
        const juce::Array<float> line { std::isnan (c.confidence) ? 0.01f
                                                                  : p.floatParameter (kalto::confidenceIndex)->get() };
        EXPECT_EQ (*page.panel.confidenceGraph->thresholds, line);

        // A refresh reads the parameters into the controls again and must write nothing either.
        page.panel.refresh();
        pumpMessages();
        EXPECT_EQ (host.count(), 0);
        EXPECT_EQ (*page.panel.confidenceGraph->thresholds, line);
    }
}

TEST_F (ConversionPage, TheChevronStripsFlipTheViewWhereNoChildCoversThem)
{
    auto& p = make();
    Page page (p);
    Mouse mouse (page);
    // A fresh page starts on the toggles view.
    EXPECT_FALSE (graphView (page.panel)) << "the toggles first";

    const struct
    {
        float x, y;
        // The left strip takes x from 141 to 169 at any height. The right strip starts at 381. A
        // child lying inside a strip, such as the knob at (142, 60), keeps the click.
        bool flips;
    } presses[] = {
        { 140.0f, 5.0f, false },  { 141.0f, 5.0f, true },   { 169.0f, 5.0f, true },    { 170.0f, 5.0f, false },
        { 150.0f, 5.0f, true },   { 150.0f, 275.0f, true }, { 380.0f, 100.0f, false }, { 381.0f, 100.0f, true },
        { 390.0f, 270.0f, true }, { 399.0f, 5.0f, true },   { 142.0f, 60.0f, false }, // inside the left strip, but on the CONFIDENCE knob
        { 300.0f, 5.0f, false },
    };
    // Each press is judged against the view just before it, so the expectation for one press does
    // not depend on which presses came earlier.
    for (const auto& press : presses)
    {
        SCOPED_TRACE (testing::Message() << press.x << ", " << press.y);
        const bool before = graphView (page.panel);
        mouse.click ({ press.x, press.y });
        EXPECT_EQ (graphView (page.panel), press.flips ? ! before : before);
    }
}

// One block of silence: what the tracker takes from the parameters.
void runOneBlock (KaltoAudioProcessor& p)
{
    // The 64-sample block matches the block size the toggle and knob tests prepare with.
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}

// Each toggle gets a fresh processor. One click flips its bool parameter, and the host hears
// exactly one change. After a block, all three tracker fields must equal their parameters. A
// second click flips the toggle back.
TEST_F (ConversionPage, AToggleClickWritesItsParameterAloneWhichTheTrackerTakesInTheNextBlock)
{
    const struct
    {
        const char* name;
        juce::Point<float> at;
        int index;
        std::function<bool (PitchTracker&)> field;
    } toggles[] = {
        { "BENDS", { 268.0f, 50.0f }, bendsIndex, [] (PitchTracker& t) { return t.bends.load(); } },
        { "LEGATO", { 268.0f, 140.0f }, legatoIndex, [] (PitchTracker& t) { return t.legato.load(); } },
        { "FILTER", { 268.0f, 230.0f }, convFilterIndex, [] (PitchTracker& t) { return t.convFilter.load(); } },
    };
    for (const auto& toggle : toggles)
    {
        SCOPED_TRACE (toggle.name);
        auto& p = make();
        p.prepareToPlay (44100.0, 64);
        Page page (p);
        pumpMessages();
        HostChanges host (p);
        Mouse mouse (page);
        const auto parameter = [&] (int index) { return p.boolParameter (index)->get(); };

        const bool before = parameter (toggle.index);
        mouse.click (toggle.at);
        // This is checked before any pump, so the write must happen inside the click itself and
        // not through a posted message.
        EXPECT_EQ (parameter (toggle.index), ! before) << "at once, before any message";
        pumpMessages();
        EXPECT_EQ (host.count (toggle.index), 1);
        EXPECT_EQ (host.count(), 1) << "no other parameter";

        runOneBlock (p);
        // All three fields are compared, not only the clicked one, so a click that reached another
        // toggle's field would fail here.
        for (const auto& t : toggles)
            EXPECT_EQ (t.field (*p.readTracker()), parameter (t.index)) << t.name;

        mouse.click (toggle.at);
        EXPECT_EQ (parameter (toggle.index), before);
        // There is no pump before this check, so the count reaching 2 shows the second
        // notification arrived during the click.
        EXPECT_EQ (host.count (toggle.index), 2);
        runOneBlock (p);
        EXPECT_EQ (toggle.field (*p.readTracker()), before);
    }
}

TEST_F (ConversionPage, ADragOnAKnobWritesTheParameterWhichTheTrackerTakesInTheNextBlock)
{
    auto& p = make();
    p.prepareToPlay (44100.0, 64);
    Page page (p);
    pumpMessages();
    HostChanges host (p);
    Mouse mouse (page);

    // Up turns the knob up; the confidence line follows.
    mouse.press ({ 84.0f, 76.0f });
    // Twelve 5-pixel steps move the mouse 60 pixels up, from y = 76 to y = 16, where the release
    // happens.
    for (int dy = 5; dy <= 60; dy += 5)
        mouse.dragTo ({ 84.0f, 76.0f - (float) dy });
    mouse.release ({ 84.0f, 16.0f });
    pumpMessages();

    // The knob's value is compared exactly with the parameter and the tracker, so all three must
    // hold the same float.
    const auto shown = (float) page.panel.confidenceSlider->getValue();
    EXPECT_GT (shown, 0.78f);
    EXPECT_EQ (p.floatParameter (kalto::confidenceIndex)->get(), shown);
    // A drag may report several intermediate values, so the test asks for at least one change, and
    // the next line requires all of them to belong to confidence.
    EXPECT_GE (host.count (confidenceIndex), 1);
    EXPECT_EQ (host.count(), host.count (confidenceIndex));
    EXPECT_EQ (*page.panel.confidenceGraph->thresholds, juce::Array<float> { shown });
    runOneBlock (p);
    EXPECT_EQ (p.readTracker()->confidence.load(), shown);

    // Drawn where the graph maps it: y = 120 * (1 - c / 2) within the graph at (168, 16).
    mouse.click ({ 150.0f, 5.0f });
    const auto image = snapshot (page);
    // For example, a value of 0.8 gives 16 + 72 = 88, and a value of 2 would lie on the graph's
    // top row, 16.
    const auto y = 16 + (int) (120.0f * (1.0f - shown / 2.0f));
    // The band is 200 by 3 pixels, 600 in all, centred on y. More than 150 mid-grey pixels count
    // as the line.
    EXPECT_GT (count (image, { 168, y - 1, 200, 3 }, near (colours::midGrey, 40)), 150) << "line at " << y;
}

TEST_F (ConversionPage, TheLevelCurveLiesOnTheBottomEdgeUntilTheLevelPassesMinus40)
{
    auto& p = make();
    Page page (p);
    Mouse mouse (page);
    // This press lies in the left chevron strip, which flips the page to the graphs.
    mouse.click ({ 150.0f, 5.0f });
    ASSERT_TRUE (graphView (page.panel));

    const juce::Rectangle<int> dbGraph { 168, 152, 200, 120 };
    // The top of what is drawn in the graph's first columns, where the newest value is.
    auto newestTop = [&] {
        const auto image = snapshot (page);
        return extent (image, { dbGraph.getX(), dbGraph.getY(), 2, dbGraph.getHeight() },
                       // the curve's red, or its fill over black; not the grey lines
                       [] (juce::Colour c) { return c.getRed() > c.getGreen() + 20; })
            .getY();
    };
    // For the level graph this is 152 + 120 - 1 = 271.
    const auto bottomRow = dbGraph.getBottom() - 1;
    savePng (snapshot (page), "conversionpage-graphs-fresh");
    EXPECT_EQ (newestTop(), bottomRow) << "pre-filled with silence";
    // Even exactly -40 leaves the newest column on the bottom row. Only a level above it lifts the
    // curve.
    for (float level : { -60.0f, -45.0f, -40.0f })
    {
        page.panel.pushGraphValues (0.0f, level);
        EXPECT_EQ (newestTop(), bottomRow) << level;
    }
    page.panel.pushGraphValues (0.0f, -25.0f);
    // The expected top is 152 + 60 = 212. The two-row tolerance allows for antialiasing.
    EXPECT_NEAR (newestTop(), dbGraph.getY() + 60, 2) << "-25 dB half way up";
}

TEST_F (ConversionPage, SnapshotsOfBothViews)
{
    auto& p = make();
    // 441 samples is 10 ms at 44100 Hz.
    p.prepareToPlay (44100.0, 441);
    Page page (p);
    pumpMessages();
    savePng (snapshot (page), "conversionpage-defaults");
    const auto defaults = snapshot (page);
    // The knobs in their ring style, the toggles in theirs: BENDS and LEGATO
    // off (grey), FILTER on (white).
    EXPECT_TRUE (near (colours::midGrey, 3) (defaults.getPixelAt (172, 24)));
    EXPECT_TRUE (near (colours::white, 3) (defaults.getPixelAt (172, 204)));
    EXPECT_TRUE (near (colours::midGrey, 3) (defaults.getPixelAt (387, 140))) << "the right chevron's point";
    EXPECT_TRUE (near (colours::midGrey, 3) (defaults.getPixelAt (147, 140))) << "the left chevron's point";

    // A plucked phrase through the plug-in, the graphs fed every 50 ms as the
    // window's timer feeds them.
    const auto phrase = pluckedPhrase (44100, { 52, 55, 57, 59, 62, 64 }, 0.35);
    juce::AudioBuffer<float> block (2, 441);
    juce::MidiBuffer midi;
    // A final piece shorter than 441 samples is never processed.
    for (std::size_t start = 0; start + 441 <= phrase.size(); start += 441)
    {
        // The mono phrase goes into both channels.
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, phrase.data() + start, 441);
        midi.clear();
        p.processBlock (block, midi);
        // Block numbers 4, 9, 14 and so on push values, which is one push per five blocks, or
        // every 50 ms of audio.
        if ((start / 441) % 5 == 4)
            page.panel.pushGraphValues (p.readTracker()->getPeakStrength(), p.readTracker()->getLevelDb());
    }
    Mouse mouse (page);
    // This press lies in the right chevron strip, as in the chevron test, and shows the graphs.
    mouse.click ({ 390.0f, 270.0f });
    const auto graphs = snapshot (page);
    savePng (graphs, "conversionpage-graphs-after-a-phrase");
    // Both curves left the bottom edge somewhere.
    EXPECT_LT (extent (graphs, { 168, 16, 200, 119 }, near (juce::Colour (0xffb0cb07), 40)).getY(), 100);
    EXPECT_LT (extent (graphs, { 168, 152, 200, 119 }, near (juce::Colour (0xffe71a61), 40)).getY(), 240);
}
} // namespace
} // namespace kalto::test
