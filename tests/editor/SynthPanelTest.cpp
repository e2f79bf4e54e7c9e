// The SYNTH page on a real processor: what it shows of "synthSound", what a
// user's pick hands the instrument and writes, that showing writes nothing,
// what of that the host hears, the "More" button, and the pixels it draws.

#include "tests/editor/EditorFixture.h"
#include "tests/processor/ProcessorFixture.h"

#include "editor/EditorColours.h"
#include "editor/SynthPanel.h"

namespace kalto::test
{
namespace
{
using Page = PageOnBlack<SynthPanel>;

// Finds the instrument box by its component name, so every test below reaches the same control
// through the page alone.
juce::ComboBox& selector (SynthPanel& page)
{
    return childNamed<juce::ComboBox> (page, "internalSynthSelector");
}

// Finds the "More" button the same way, by its component name.
juce::TextButton& more (SynthPanel& page)
{
    return childNamed<juce::TextButton> (page, "showInternalGUI");
}

// The instrument choices that reached the instrument since it was made.
struct Reloads
{
    // Stores the synth's request count at construction, so count() reports only the requests made
    // after this point; for example, a start of 3 and one pick later gives 1.
    explicit Reloads (const InternalSynth& s) : synth (s), start (s.getSoundRequestCount()) {}
    int count() const { return synth.getSoundRequestCount() - start; }
    // Reads the synth's latest requested sound, which can come from before this object when
    // count() is 0: "the item already selected" still expects 3 here from the earlier load.
    int last() const { return synth.getRequestedSound(); }

    // Held by reference, so the instrument must outlive this object.
    const InternalSynth& synth;
    const int start;
};

// Counts clicks on a button, so a test can tell a click that reached "More" from one that missed
// it.
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

// The greeting's pink, used both to draw the expected image and to count pixels near it in a
// snapshot.
const juce::Colour greeting { 0xffe71a61 };
// Page coordinates: the text rows end at y 143, just above the box and the button, which start at
// y 144.
const juce::Rectangle<int> textArea { 0, 0, 400, 144 }; // above the box and the button
const juce::Rectangle<int> boxArea { 8, 144, 184, 24 };
const juce::Rectangle<int> moreArea { 216, 144, 64, 24 };

// The page's three texts drawn as they are meant to be, over black.
juce::Image expectedTexts()
{
    // Cleared to transparent and then filled black; 400 by 280 also covers the empty strip that
    // the last check reads (170 + 110 = 280).
    juce::Image image (juce::Image::ARGB, 400, 280, true);
    juce::Graphics g (image);
    g.fillAll (colours::black);
    // One row per text, giving the colour, font height and box that the page is expected to use.
    const struct
    {
        const char* text;
        juce::Colour colour;
        float height;
        juce::Rectangle<int> box;
    } texts[] = {
        { "Hi there!", greeting, 58.0f, { 8, 13, 297, 52 } },
        { "Wanna play some cool instruments?", colours::white, 35.1f, { 8, 61, 357, 48 } },
        { "Internal", colours::white, 35.1f, { 11, 115, 349, 27 } },
    };
    for (const auto& t : texts)
    {
        g.setColour (t.colour);
        // Font face and height must match the panel's own drawing, because sameArea compares the
        // text rows pixel for pixel.
        g.setFont (juce::Font ("Dense", t.height, juce::Font::plain));
        g.drawText (t.text, t.box, juce::Justification::centredLeft, true);
    }
    return image;
}

bool ink (juce::Colour c)
{
    // Counts a pixel as text when its brightness is under 0.3; extent uses this to find the text's
    // bounding box.
    return c.getBrightness() < 0.3f;
} // the box's dark text on its grey
// The box's text area, left of its arrow.
const juce::Rectangle<int> boxTextArea { 8, 144, 150, 24 };

using SynthPage = ProcessorTest;

// Item ids are the stored index plus 1, so stored 5 shows id 6; stored 6 has no item, so it shows
// id 0 and no text.
TEST_F (SynthPage, OpeningShowsTheStoredSoundAndWritesNothing)
{
    const struct
    {
        int stored;
        const char* shown; // empty: nothing selected
        bool moreShown;
    } cases[] = {
        { 0, "No Sound", false }, { 1, "Cello", false },     { 2, "Piano", false },
        { 4, "Drums", false },    { 5, "Raw Guitar", true }, { 6, "", true }, // no item: nothing selected
    };
    // One processor serves every case, and each case sets the parameter again before opening a new
    // page.
    auto& p = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        set (p.intParameter (kalto::synthSoundIndex), (float) c.stored);
        // Waits until the instrument has taken the stored value, so the counters made next see
        // only what opening the page causes.
        ASSERT_TRUE (instrumentFollows (p));
        HostChanges host (p);
        Reloads reloads (p.getInstrument());

        Page page (p);
        // Lets any asynchronous updates from opening run before the checks, so a late write would
        // still be counted.
        pumpMessages();
        auto& box = selector (page.panel);
        EXPECT_EQ (box.getText(), c.shown);
        // An empty expected text means id 0; otherwise the id is stored + 1, so Drums, stored as
        // 4, has id 5.
        EXPECT_EQ (box.getSelectedId(), c.shown[0] == 0 ? 0 : c.stored + 1);
        EXPECT_EQ (more (page.panel).isVisible(), c.moreShown);
        EXPECT_EQ (reloads.count(), 0);
        EXPECT_EQ (p.intParameter (kalto::synthSoundIndex)->get(), c.stored);
        EXPECT_EQ (host.count(), 0);
    }
}

TEST_F (SynthPage, AStoredValueWithoutAnItemShowsTheEmptyText)
{
    auto& p = make();
    set (p.intParameter (kalto::synthSoundIndex), 6.0f);
    Page page (p);
    EXPECT_EQ (selector (page.panel).getTextWhenNothingSelected(), "Select Kalto instrument");
    const auto image = snapshot (page);
    savePng (image, "synthpage-no-item");
    // The empty text is drawn at half alpha, in the box and not cut short:
    // wider than any item's name.
    const auto text = extent (image, boxTextArea, ink);
    // Wider than 120 of the 150 pixels left of the arrow, which is more than any item's name takes
    // up.
    EXPECT_GT (text.getWidth(), 120) << text.toString();
    EXPECT_TRUE (more (page.panel).isVisible());
}

// The passed sound is pickedId - 1, so id 6 hands over sound 5. Picking the current item reloads
// nothing and tells the host nothing. "More" keeps the visibility it had when the page opened,
// whatever is picked.
TEST_F (SynthPage, APickGoesToTheInstrumentThenTheParameterAndLeavesMoreAlone)
{
    const struct
    {
        const char* name;
        int stored, pickedId;
        int reloads, passed, storedAfter, hostChanges;
        bool moreShown;
    } cases[] = {
        { "Raw Guitar while Cello shows", 1, 6, 1, 5, 5, 1, false },
        { "Cello while Raw Guitar shows", 5, 2, 1, 1, 1, 1, true },
        { "Drums while Piano shows", 2, 5, 1, 4, 4, 1, false },
        { "the item already selected", 3, 4, 0, 3, 3, 0, false },
        { "Raw Guitar again", 5, 6, 0, 5, 5, 0, true },
    };
    auto& p = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set (p.intParameter (kalto::synthSoundIndex), (float) c.stored);
        ASSERT_TRUE (instrumentFollows (p));
        Page page (p);
        pumpMessages();
        // Made after opening and pumping, so they count only the pick.
        HostChanges host (p);
        Reloads reloads (p.getInstrument());

        // A user's pick, as the pop-up menu makes it.
        selector (page.panel).setSelectedId (c.pickedId, juce::sendNotificationAsync);
        // The asynchronous notification arrives only through the message loop, so this step must
        // come before the checks.
        pumpMessages();
        EXPECT_EQ (reloads.count(), c.reloads);
        EXPECT_EQ (reloads.last(), c.passed);
        EXPECT_EQ (p.intParameter (kalto::synthSoundIndex)->get(), c.storedAfter);
        EXPECT_EQ (host.count (synthSoundIndex), c.hostChanges);
        // Equal to the count for synthSoundIndex, which means no other parameter reached the host.
        EXPECT_EQ (host.count(), c.hostChanges);
        EXPECT_EQ (more (page.panel).isVisible(), c.moreShown);
    }
}

TEST_F (SynthPage, ARefreshShowsTheStoredSoundAndWritesNothing)
{
    const struct
    {
        int before, after;
        bool moreShown;
    } cases[] = {
        { 2, 2, false }, { 2, 3, false }, { 2, 5, true }, { 5, 1, false }, { 5, 5, true }, { 2, 6, true },
    };
    auto& p = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.before) + " -> " + juce::String (c.after));
        set (p.intParameter (kalto::synthSoundIndex), (float) c.before);
        Page page (p);
        pumpMessages();
        // A preset browse step, whose load chooses the instrument, then the refresh.
        set (p.intParameter (kalto::synthSoundIndex), (float) c.after);
        ASSERT_TRUE (instrumentFollows (p));
        HostChanges host (p);
        Reloads reloads (p.getInstrument());

        // The box and the button are checked before pumping, so the refresh must update them
        // synchronously; pumping afterwards catches any asynchronous write.
        page.panel.refresh();
        EXPECT_EQ (more (page.panel).isVisible(), c.moreShown);
        EXPECT_EQ (selector (page.panel).getSelectedId(), c.after <= 5 ? c.after + 1 : 0);
        pumpMessages();
        EXPECT_EQ (reloads.count(), 0);
        EXPECT_EQ (p.intParameter (kalto::synthSoundIndex)->get(), c.after);
        EXPECT_EQ (host.count(), 0);
    }
}

TEST_F (SynthPage, ClickingMoreDoesNothing)
{
    auto& p = make();
    set (p.intParameter (kalto::synthSoundIndex), 5.0f);
    ASSERT_TRUE (instrumentFollows (p));
    // A bare panel with no black backing, so the mouse works in the panel's own coordinates.
    SynthPanel page (p);
    pumpMessages();
    HostChanges host (p);
    Reloads reloads (p.getInstrument());
    ClickCounter clicks;
    more (page).addListener (&clicks);
    {
        Mouse mouse (page);
        // The centre of moreArea is (248, 156): 216 + 32 across and 144 + 12 down.
        mouse.click (moreArea.getCentre().toFloat());
        pumpMessages();
    }
    // The counter is declared after the page and is destroyed first, so it is removed here while
    // both still exist.
    more (page).removeListener (&clicks);

    EXPECT_EQ (clicks.clicks, 1) << "the click reached the button";
    EXPECT_EQ (reloads.count(), 0);
    EXPECT_EQ (host.count(), 0);
    EXPECT_EQ (p.intParameter (kalto::synthSoundIndex)->get(), 5);
    EXPECT_EQ (selector (page).getSelectedId(), 6);
    EXPECT_TRUE (more (page).isVisible());
}

TEST_F (SynthPage, DrawsTheGreetingTheCaptionTheBoxAndMore)
{
    auto& p = make();
    const auto expected = expectedTexts();
    const struct
    {
        int stored;
        const char* png;
        bool moreShown;
    } cases[] = {
        { 2, "synthpage-defaults", false },
        { 5, "synthpage-raw-guitar", true },
    };
    // The first case, Piano, sets this width and the second case compares against it, so the
    // cases' order matters.
    int pianoTextWidth = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.png);
        set (p.intParameter (kalto::synthSoundIndex), (float) c.stored);
        Page page (p);
        pumpMessages();
        const auto image = snapshot (page);
        savePng (image, c.png);

        // Only the text rows are compared exactly; the box and the button are checked by colour
        // below.
        EXPECT_TRUE (sameArea (image, expected, textArea));
        EXPECT_GT (count (image, { 8, 13, 297, 52 }, near (greeting)), 300) << "the greeting in its pink";
        EXPECT_GT (count (image, { 8, 61, 357, 48 }, near (colours::white)), 300);
        EXPECT_GT (count (image, { 11, 115, 349, 27 }, near (colours::white)), 100);

        // The box: the look and feel's grey with the instrument's name in black.
        EXPECT_EQ (image.getPixelAt (boxArea.getX() + 2, boxArea.getY() + 2), colours::darkGrey);
        const auto name = extent (image, boxTextArea, ink);
        EXPECT_FALSE (name.isEmpty());
        if (c.stored == 2)
            pianoTextWidth = name.getWidth();
        else
            EXPECT_GT (name.getWidth(), pianoTextWidth + 20) << "\"Raw Guitar\" is the longer name";

        // "More": a flat grey button with its text, or the black behind it.
        const auto greyInMore = count (image, moreArea, near (colours::darkGrey, 2));
        if (c.moreShown)
        {
            // More than three quarters of the 64 by 24 area, that is over 1152 pixels, must be the
            // grey.
            EXPECT_GT (greyInMore, moreArea.getWidth() * moreArea.getHeight() * 3 / 4);
            const auto text = extent (image, moreArea, ink);
            // The label must sit within 3 pixels of the button's centre at x 248.
            EXPECT_NEAR (text.getCentreX(), moreArea.getCentreX(), 3);
            EXPECT_GT (text.getWidth(), 15);
        }
        else
        {
            EXPECT_EQ (greyInMore, 0);
            // A hidden "More" leaves the page's black at the centre of its area.
            EXPECT_EQ (image.getPixelAt (moreArea.getCentreX(), moreArea.getCentreY()), colours::black);
        }
        // Nothing below the controls: the page paints no background.
        EXPECT_EQ (count (image, { 0, 170, 400, 110 }, [] (juce::Colour px) { return px != colours::black; }), 0);
    }
}

} // namespace
} // namespace kalto::test
