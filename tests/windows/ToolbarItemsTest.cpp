// The toolbar's item vocabulary and its items on their own: which ids a toolbar offers per
// feature flags and deliverable, what each id builds, how the items report clicks, and the tempo
// item's dragging and typing.
#include <gtest/gtest.h>

#include <vector>
#include "TestSupport.h"
#include "controls/ControlFixture.h"
#include "windows/KxToolbarItemFactory.h"
#include "windows/ToolbarItems.h"
#include "windows/ToolbarTempoControl.h"

namespace ToolbarItemsTests
{
using ControlTest::MouseAt;

namespace
{
using Factory = KxToolbarItemFactory;
// JUCE's reserved ids are negative, so they can't collide with the toolbar's own ids and they sort
// below the generic range.
constexpr int sep = juce::ToolbarItemFactory::separatorBarId, spacer = juce::ToolbarItemFactory::spacerId,
              flex = juce::ToolbarItemFactory::flexibleSpacerId;

// Copies the ids into a vector, which gtest can compare element by element and print, so order and
// duplicates count. With withGeneric false, every id from firstGenericId up is dropped; the
// separator and spacer ids are negative and stay in.
std::vector<int> Ids (const juce::Array<int>& ids, bool withGeneric = true)
{
    std::vector<int> out;

    for (int id : ids)
        if (withGeneric || id < Factory::firstGenericId)
            out.push_back (id);

    return out;
}

/** Counts the change messages an item sends, once they are delivered. */
struct ChangeCounter : juce::ChangeListener
{
    // Holds only a reference, so the broadcaster must outlive the counter, whose destructor still
    // calls it to unregister.
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    // A ChangeBroadcaster delivers through the message loop, so the count is stale until messages
    // are pumped. Messages sent before a delivery are merged into one callback: the result counts
    // deliveries, not sends, and it keeps growing over the counter's life.
    int Delivered()
    {
        TestSupport::PumpMessages (20);
        return count;
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), right (juce::ModifierKeys::rightButtonModifier);
}

// Each row gives a set of flags with the exact default and full lists, order included. Id 16 shows
// up only in the application row. The cables flag adds 17, 18 and 19 to the defaults, while the
// full list holds them in every row, even with all flags off.
TEST (ToolbarFactoryTest, ItemListsFollowTheFeatureFlagsAndTheDeliverable)
{
    Factory::Flags product;                 // this product's flags
    // Filled by position, so a flag added to the struct but not listed here would take its default
    // value instead of an explicit false.
    Factory::Flags off { false, false, false, false, false, false, false, false, false, false };
    auto application = product;
    application.application = true;
    auto pluginWithTempo = product;         // the tempo flag alone never offers it in a plug-in
    auto cables = product;
    cables.cables = true;
    auto keyboardOnly = off;
    keyboardOnly.qwertyKeyboard = true;

    const struct Case
    {
        const char* name;
        Factory::Flags flags;
        std::vector<int> defaults, all;     // all without the generic ids
    } cases[] = {
        { "application", application, { 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 16, 20, 13, 23, flex },
          { 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 15, 16, 17, 18, 19, 20, 13, 23, 24, sep, spacer, flex } },
        { "plug-in", pluginWithTempo, { 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 20, 13, 23, flex },
          { 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 15, 17, 18, 19, 20, 13, 23, 24, sep, spacer, flex } },
        { "cables", cables, { 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 17, 18, 19, 20, 13, 23, flex },
          { 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 15, 17, 18, 19, 20, 13, 23, 24, sep, spacer, flex } },
        { "all off", off, { 11, 23, flex }, { 11, 14, 21, 15, 17, 18, 19, 23, 24, sep, spacer, flex } },
        // The typing keyboard joins the default set only with the note items.
        { "keyboard without note items", keyboardOnly, { 11, 23, flex },
          { 11, 14, 21, 15, 17, 18, 19, 20, 23, 24, sep, spacer, flex } },
    };

    for (const auto& c : cases)
    {
        juce::Array<int> defaults, all;
        Factory::GetDefaultItemSet (c.flags, defaults);
        Factory::GetAllToolbarItemIds (c.flags, all);
        EXPECT_EQ (Ids (defaults), c.defaults) << c.name;
        EXPECT_EQ (Ids (all, false), c.all) << c.name;

        // Then every generic id, in order.
        ASSERT_EQ (all.size(), (int) c.all.size() + 501) << c.name;
        EXPECT_EQ (all[(int) c.all.size()], 10000) << c.name;
        EXPECT_EQ (all.getLast(), 10500) << c.name;
    }
}

// Builds an item for ids inside, at the edges of and just outside the ranges: 10000 and 10500 give
// generic items, while 9999, 10501 and the gaps 22 and 27 give null.
TEST (ToolbarFactoryTest, CreatesTheClassOfEachIdAndNothingOutsideTheTable)
{
    TestSupport::ScopedApplication application;   // no processor: the items stand alone
    Factory factory (nullptr);

    const struct Case
    {
        int id;
        const char* label;
        const char* kind;       // "button", "toggle", "midi", "display", "tempo", "generic" or "none"
        int width;              // what the item asks for on a horizontal toolbar
    } cases[] = {
        { 3, "New Preset", "button", 70 },   { 4, "Load Preset", "button", 39 },  { 5, "Save Preset", "button", 64 },
        { 6, "Preset", "display", 275 },     { 7, "Previous Preset", "button", 27 }, { 8, "Next Preset", "button", 27 },
        { 9, "Undo", "button", 38 },         { 11, "Settings", "button", 38 },    { 13, "Oversampling Quality", "button", 38 },
        { 14, "MIDI Learn", "midi", 38 },    { 15, "MPE", "button", 38 },         { 16, "TempoControl", "tempo", 139 },
        { 19, "Show/Hide Cables", "toggle", 38 }, { 21, "MIDI Panic!", "button", 38 }, { 23, "Help", "button", 38 },
        { 24, "Update Available!", "button", 131 }, { 25, "Convert From Norvane Presets", "button", 39 },
        { 26, "Test", "button", 39 },        { 10000, "", "generic", 250 },      { 10500, "", "generic", 250 },
        { 22, "", "none", 0 },               { 27, "", "none", 0 },              { 9999, "", "none", 0 },
        { 10501, "", "none", 0 },
    };

    for (const auto& c : cases)
    {
        // The caller owns what createItem returns, so each item is deleted at the end of its pass.
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (c.id));
        // The first match wins, so the order matters: null comes first, and MIDIButton is asked
        // before CustomToolbarButton so that an item which is both counts as "midi". No row
        // expects "other", so an item of an unlisted class fails the comparison.
        const juce::String kind = item == nullptr                                           ? "none"
                                : dynamic_cast<MIDIButton*> (item.get()) != nullptr           ? "midi"
                                : dynamic_cast<CustomToolbarButton*> (item.get()) != nullptr  ? "button"
                                : dynamic_cast<CustomToolbarToggle*> (item.get()) != nullptr  ? "toggle"
                                : dynamic_cast<ToolbarPresetDisplay*> (item.get()) != nullptr ? "display"
                                : dynamic_cast<ToolbarTempoControl*> (item.get()) != nullptr  ? "tempo"
                                : dynamic_cast<CustomGenericToolbarItem*> (item.get()) != nullptr ? "generic"
                                                                                              : "other";
        EXPECT_EQ (kind, juce::String (c.kind)) << c.id;

        // For a "none" row the null result was the whole check; its label and width are
        // placeholders that are not read.
        if (item == nullptr)
            continue;

        EXPECT_EQ (item->getItemId(), c.id);
        EXPECT_EQ (item->getName(), juce::String (c.label)) << c.id;
        int preferred = 0, minimum = 0, maximum = 0;
        // The first argument is the toolbar's depth, the second whether it is vertical. Returning
        // false tells JUCE that the item has no place in that orientation, which is what every
        // item must answer for a vertical toolbar.
        EXPECT_TRUE (item->getToolbarItemSizes (37, false, preferred, minimum, maximum)) << c.id;
        EXPECT_EQ (preferred, c.width) << c.id;
        EXPECT_FALSE (item->getToolbarItemSizes (37, true, preferred, minimum, maximum)) << "vertical: " << c.id;

        if (auto* button = dynamic_cast<CustomToolbarButton*> (item.get()))
            EXPECT_EQ (button->getTooltip(), juce::String (c.label)) << c.id;
    }
}

// The steps share one button and one counter, so clicksAfter is a running total: only the first
// and the last step add to it. Reordering the steps changes the expected numbers.
TEST (ToolbarItemsTest, ALeftReleaseInsideClicksUnlessSuppressed)
{
    CustomToolbarButton button (12, "Zoom");
    button.setSize (38, 37);
    ChangeCounter clicks (button);
    // The button is 38 wide, so x = 50 lies beyond its right edge while the press stays at x = 10.
    const juce::Point<float> inside (10, 10), outside (50, 10);

    const struct Step
    {
        const char* what;
        juce::Point<float> release;
        juce::ModifierKeys mods;
        bool suppress;
        int clicksAfter;
    } steps[] = {
        { "left inside", inside, left, false, 1 },
        { "pressed, moved out, released outside", outside, left, false, 1 },
        { "right button", inside, right, false, 1 },
        { "suppressed once after a menu", inside, left, true, 1 },
        { "the next release counts again", inside, left, false, 2 },
    };

    for (const auto& s : steps)
    {
        if (s.suppress)
            button.SetSuppressNextClick (true);

        // juce::Button declares mouseDown protected, so the press goes in through Component, where
        // it is public; the virtual call still reaches the button's own handler.
        static_cast<juce::Component&> (button).mouseDown (MouseAt (button, inside, s.mods, inside));
        button.mouseUp (MouseAt (button, s.release, s.mods, inside));
        EXPECT_EQ (clicks.Delivered(), s.clicksAfter) << s.what;
        // The release uses up the suppression even though it reports no click; otherwise the last
        // step would be swallowed as well.
        EXPECT_FALSE (button.IsSuppressingNextClick()) << s.what;
    }
}

TEST (ToolbarItemsTest, TheToggleReportsClicksButTheToolbarSetsItsState)
{
    CustomToolbarToggle toggle (19, "Show/Hide Cables");
    toggle.setSize (38, 37);
    ChangeCounter clicks (toggle);
    static_cast<juce::Component&> (toggle).mouseDown (MouseAt (toggle, { 5, 5 }, left, { 5, 5 }));
    toggle.mouseUp (MouseAt (toggle, { 5, 5 }, left, { 5, 5 }));
    EXPECT_EQ (clicks.Delivered(), 1);
    // A click only sends the change message. Whoever listens has to call SetOn, or the drawn state
    // stays as it was.
    EXPECT_FALSE (toggle.IsOn());
    toggle.SetOn (true);
    EXPECT_TRUE (toggle.IsOn());
}

TEST (ToolbarItemsTest, APresetDisplayWithoutTextAsksForAPreset)
{
    ToolbarPresetDisplay display (nullptr);
    EXPECT_EQ (display.GetShownText(), "<Select Preset>");
    display.SetText ("Warm Pad*");
    EXPECT_EQ (display.GetShownText(), "Warm Pad*");
    // SetText feeds the tooltip too, so a name too long for the item can still be read in full.
    EXPECT_EQ (display.getTooltip(), "Warm Pad*");
}

TEST (ToolbarItemsTest, AGenericItemSizesToItsComponentAndCentresIt)
{
    CustomGenericToolbarItem item (10000);
    int preferred = 0, minimum = 0, maximum = 0;
    item.getToolbarItemSizes (37, false, preferred, minimum, maximum);
    // Without a component the item falls back to a width of 250 and may shrink to 5. Vectors let
    // one expectation compare all three sizes.
    EXPECT_EQ (std::vector<int> ({ preferred, minimum, maximum }), std::vector<int> ({ 250, 5, 250 }));

    juce::Component hosted;
    // Declared outside the block below so that it is still alive when the holder is destroyed.
    hosted.setSize (120, 20);
    {
        CustomGenericToolbarItem holder (10001);
        holder.setTopLeftPosition (30, 0);
        holder.SetComponent (&hosted);
        holder.getToolbarItemSizes (37, false, preferred, minimum, maximum);
        EXPECT_EQ (std::vector<int> ({ preferred, minimum, maximum }), std::vector<int> ({ 120, 5, 120 }));
        EXPECT_EQ (holder.getPosition(), juce::Point<int> (30, 0)) << "the item keeps its position";

        holder.setSize (140, 37);
        // The spare space is halved in whole pixels: (140 - 120) / 2 = 10 across, and (37 - 20) /
        // 2 = 8.5, cut to 8, down.
        EXPECT_EQ (hosted.getBounds(), juce::Rectangle<int> (10, 8, 120, 20)) << "centred at its own size";
        EXPECT_EQ (hosted.getParentComponent(), &holder);
    }
    // The holder's destructor must detach the component without deleting it: here it lives on the
    // stack, and a delete would be undefined behaviour.
    EXPECT_EQ (hosted.getParentComponent(), nullptr) << "the engine's control outlives its slot";
}

//==============================================================================
namespace
{
// Every test gets a fresh control, which starts at 120. The size set in the constructor lays out
// the label, so that the press point (90, 18) falls on the text.
class TempoTest : public ::testing::Test
{
protected:
    TempoTest() { tempo.setSize (139, 37); }

    /** Presses on the text, drags by dy pixels (negative: up) and lets go. */
    void Drag (int dy)
    {
        // All three events carry the same press position, from which the drag distance is
        // measured; y grows downwards, so a negative dy moves up.
        const juce::Point<float> down (90, 18), to (90, 18 + (float) dy);
        tempo.mouseDown (MouseAt (tempo, down, left, down));
        tempo.mouseDrag (MouseAt (tempo, to, left, down));
        tempo.mouseUp (MouseAt (tempo, to, left, down));
    }

    ToolbarTempoControl tempo { 16, "TempoControl" };
    // Must stay below tempo: members are built in order and destroyed in reverse, so the counter
    // registers with a finished control and unregisters before it goes.
    ChangeCounter changes { tempo };
};
}

// The new tempo is the start minus dy, held to 1 to 450: 120 + 30 = 150, 120 - 200 = -80 stops at
// 1, 440 + 20 = 460 stops at 450, and 133.5 - 10 keeps its fraction as 123.5.
TEST_F (TempoTest, DraggingMovesOneBeatPerPixelWithinTheRange)
{
    const struct Case
    {
        float start;
        int dy;
        const char* shown;
    } cases[] = {
        { 120.0f, -30, "150.00" },      // up raises
        { 120.0f, 200, "1.00" },        // stops at the minimum
        { 440.0f, -20, "450.00" },      // stops at the maximum
        { 133.5f, 10, "123.50" },
    };

    for (const auto& c : cases)
    {
        tempo.SetTempo (c.start);
        const int before = changes.Delivered();
        Drag (c.dy);
        EXPECT_EQ (tempo.GetLabel().getText(), juce::String (c.shown)) << c.start << " " << c.dy;
        // Only growth is checked, because the messages of the drag and of the release may arrive
        // merged or apart.
        EXPECT_GT (changes.Delivered(), before) << c.start << " " << c.dy;
        EXPECT_FALSE (tempo.GetLabel().isBeingEdited()) << "a drag opens no editor";
    }
}

TEST_F (TempoTest, AOnePixelWobbleCountsAsADrag)
{
    // The move is sideways only, from x = 90 to 91, so the vertical distance that sets the tempo
    // is 0 and yet the mouse has moved.
    const juce::Point<float> down (90, 18), wobble (91, 18);
    tempo.mouseDown (MouseAt (tempo, down, left, down));
    tempo.mouseDrag (MouseAt (tempo, wobble, left, down));
    EXPECT_EQ (changes.Delivered(), 0) << "the tempo did not move";
    tempo.mouseUp (MouseAt (tempo, wobble, left, down));
    EXPECT_EQ (changes.Delivered(), 1) << "the release reports the drag";
    EXPECT_FALSE (tempo.GetLabel().isBeingEdited());
    EXPECT_EQ (tempo.GetTempo(), 120.0f);
}

TEST_F (TempoTest, AClickOpensTheEditorAndTypedValuesOutsideTheRangeAreRefused)
{
    // A click without moving opens the editor holding the short form, all selected.
    tempo.mouseDown (MouseAt (tempo, { 90, 18 }, left, { 90, 18 }));
    tempo.mouseUp (MouseAt (tempo, { 90, 18 }, left, { 90, 18 }));
    auto* editor = tempo.GetLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "120");
    // With all three characters selected, the first key typed replaces the old value.
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 3));
    // True discards the editor's contents, so the loop below starts from an unchanged 120.
    tempo.GetLabel().hideEditor (true);

    // The rows run in sequence on one control: the three refused entries show 95.50 because the
    // first row left it there. The limits 1 and 450 are themselves accepted.
    const struct Case
    {
        const char* typed;
        const char* shown;
        bool changed;
    } cases[] = {
        { "95.5", "95.50", true },
        { "0", "95.50", false },
        { "451", "95.50", false },
        { "fast", "95.50", false },
        { "450", "450.00", true },
        { "1", "1.00", true },
    };

    for (const auto& c : cases)
    {
        const int before = changes.Delivered();
        tempo.GetLabel().showEditor();
        ASSERT_NE (tempo.GetLabel().getCurrentTextEditor(), nullptr);
        tempo.GetLabel().getCurrentTextEditor()->setText (c.typed, false);
        tempo.GetLabel().hideEditor (false);   // as Return does
        EXPECT_EQ (tempo.GetLabel().getText(), juce::String (c.shown)) << c.typed;
        // A refused entry must restore the old text and also stay silent, so listeners hear only
        // of values that were taken.
        EXPECT_EQ (changes.Delivered() > before, c.changed) << c.typed;
    }

    // The short form of a value with decimals.
    tempo.SetTempo (133.5f);
    tempo.GetLabel().showEditor();
    EXPECT_EQ (tempo.GetLabel().getCurrentTextEditor()->getText(), "133.5");
    tempo.GetLabel().hideEditor (true);
}

TEST_F (TempoTest, SetTempoIgnoresValuesOutsideTheRangeAndSendsNothing)
{
    // NaN needs its own case: every ordered comparison with it is false, so a test for "below the
    // minimum or above the maximum" alone would let it through.
    for (float bpm : { 0.5f, 451.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        tempo.SetTempo (bpm);
        EXPECT_EQ (tempo.GetTempo(), 120.0f) << bpm;
        EXPECT_EQ (tempo.GetLabel().getText(), "120.00") << bpm;
    }

    tempo.SetTempo (133.5f);
    EXPECT_EQ (tempo.GetLabel().getText(), "133.50");
    // Covers all four calls, the accepted 133.5 included: a tempo set by code sends no change
    // message, unlike one dragged or typed.
    EXPECT_EQ (changes.Delivered(), 0);
}

TEST_F (TempoTest, EnteringTheTextShowsTheHoverDrawingAndTheResizeCursor)
{
    auto& label = tempo.GetLabel();
    // The event names the label as its component but is handed to the control, as when the control
    // listens to its label's mouse events.
    tempo.mouseEnter (MouseAt (label, { 5, 5 }, {}, { 5, 5 }));
    EXPECT_TRUE (tempo.IsHovered());
    EXPECT_EQ (tempo.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    const juce::Point<float> down (90, 18);
    tempo.mouseDown (MouseAt (tempo, down, left, down));
    tempo.mouseDrag (MouseAt (tempo, down.translated (0, -5), left, down));
    EXPECT_EQ (tempo.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor)) << "hidden while dragging";
    tempo.mouseUp (MouseAt (tempo, down.translated (0, -5), left, down));
    // The release brings back the normal cursor, not the resize one, although no exit has been
    // reported yet.
    EXPECT_EQ (tempo.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    tempo.mouseExit (MouseAt (label, { 5, 5 }, {}, { 5, 5 }));
    EXPECT_FALSE (tempo.IsHovered());
    // At 139 by 37 the text spans x 71 to 130 and y 8 to 29. The press points at (90, 18) in these
    // tests rely on that.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (71, 8, 59, 21));
}
}
