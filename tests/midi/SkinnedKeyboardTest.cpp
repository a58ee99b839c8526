// The skinned keyboard: the held-note list between the state and the keyboard listener, sustain,
// skins and their settings, labels, and the keys as drawn.
#include <gtest/gtest.h>

#include "KeyboardTestSupport.h"
#include "controls/ControlFixture.h"
#include "controls/DisplaySkin.h"
#include "midi/KxKeyboard.h"

using KeyboardTest::Ear;
using namespace ControlTest;

namespace
{
// One octave of keys on a state, with an Ear that writes the note ons and offs it hears into log.
// Tests drive the state and compare the log or the held list.
class SkinnedKeyboard : public ::testing::Test
{
protected:
    SkinnedKeyboard()
    {
        keyboard.SetKeyboardListener (&ear);
        keyboard.setScrollButtonsVisible (false);
        keyboard.setAvailableRange (60, 72);
        // Notes 60 to 72 have eight white keys; at 16 pixels each they fill the 128 exactly, so x
        // / 16 gives the white key.
        keyboard.setSize (8 * 16, 100);
    }

    // Declaration order matters: the keyboard is built on state and ear on log, so each must come
    // after what it refers to.
    MyMidiKeyboardState state;
    MyKeyboardComponent keyboard { state, 0 };
    std::vector<std::string> log;
    Ear ear { log, "k" };
};

// Renders the whole widget for one pixel; the point is in the widget's coordinates, not relative
// to a key.
juce::Colour PixelOfKey (juce::Component& widget, juce::Point<int> at)
{
    return DisplaySkin::Render (widget).getPixelAt (at.x, at.y);
}
}

TEST_F (SkinnedKeyboard, EachChannelAndNoteReachesTheListenerOnceUntilReleased)
{
    state.noteOn (1, 60, 1.0f);
    state.noteOn (1, 60, 0.5f);   // held already: not again
    state.noteOn (2, 60, 0.5f);   // another channel: passed on
    state.noteOff (1, 60, 0.0f);
    state.noteOff (1, 60, 0.0f);  // the state tells nobody
    state.noteOn (1, 60, 0.25f);

    // Velocity is logged in percent, so 0.5 shows as 50. Two held entries remain, 2:60 and the
    // replayed 1:60, because an entry is a pair of channel and note, while IsNoteHeld asks for the
    // note alone.
    EXPECT_EQ (log, (std::vector<std::string> { "k on 1:60@100", "k on 2:60@50", "k off 1:60@0", "k on 1:60@25" }));
    EXPECT_TRUE (keyboard.IsNoteHeldOnChannel (2, 60));
    EXPECT_TRUE (keyboard.IsNoteHeld (60));
    EXPECT_FALSE (keyboard.IsNoteHeld (61));
    EXPECT_EQ (keyboard.GetHeldCount(), 2u);
}

TEST_F (SkinnedKeyboard, SustainHoldsReleasesBackAndLetsThemGoNewestFirst)
{
    // With sustain on, a release leaves its entry held, so playing the note again is silent.
    // Turning sustain off sends a note off for each entry, including keys still down: after 1:60
    // and 3:67 with only 60 released, the listener hears 3:67 off, then 1:60 off, and the list is
    // empty. Setting sustain to the value it already has must do nothing, or the last case would
    // release 1:60.
    const struct Case
    {
        const char* name;
        std::function<void (MyMidiKeyboardState&, MyKeyboardComponent&)> steps;
        std::vector<std::string> heard;
        size_t heldAfter;
    } cases[] = {
        { "released keys stay held while sustained",
          [] (auto& s, auto& k) { k.SetSustain (true); s.noteOn (1, 60, 1.0f); s.noteOn (1, 64, 1.0f); s.noteOff (1, 60, 0.0f); s.noteOff (1, 64, 0.0f); },
          { "k on 1:60@100", "k on 1:64@100" }, 2 },
        { "a note played again while sustained is nothing new",
          [] (auto& s, auto& k) { k.SetSustain (true); s.noteOn (1, 60, 1.0f); s.noteOff (1, 60, 0.0f); s.noteOn (1, 60, 1.0f); },
          { "k on 1:60@100" }, 1 },
        { "sustain off releases every held note, the most recent first",
          [] (auto& s, auto& k) { k.SetSustain (true); s.noteOn (1, 60, 1.0f); s.noteOn (3, 67, 1.0f); s.noteOff (1, 60, 0.0f); k.SetSustain (false); },
          { "k on 1:60@100", "k on 3:67@100", "k off 3:67@0", "k off 1:60@0" }, 0 },
        { "sustain set twice changes nothing",
          [] (auto& s, auto& k) { s.noteOn (1, 60, 1.0f); k.SetSustain (false); },
          { "k on 1:60@100" }, 1 },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own state, keyboard and log, as a note still held from one case would
        // silence the same note in the next.
        MyMidiKeyboardState s;
        MyKeyboardComponent k (s, 0);
        std::vector<std::string> heard;
        Ear e (heard, "k");
        // The listener must be set before the steps: without one, notes played outside sustain
        // don't enter the held list.
        k.SetKeyboardListener (&e);
        c.steps (s, k);
        EXPECT_EQ (heard, c.heard) << c.name;
        EXPECT_EQ (k.GetHeldCount(), c.heldAfter) << c.name;
    }
}

TEST_F (SkinnedKeyboard, WithoutAListenerNotesAreHeldOnlyInSustain)
{
    keyboard.SetKeyboardListener (nullptr);
    state.noteOn (1, 60, 1.0f);
    EXPECT_EQ (keyboard.GetHeldCount(), 0u);
    keyboard.SetSustain (true);
    state.noteOn (1, 62, 1.0f);
    EXPECT_TRUE (keyboard.IsNoteHeldOnChannel (1, 62));
}

TEST_F (SkinnedKeyboard, ColourModeDrawsKeysDownHeldAndOverlaid)
{
    keyboard.setColour (MyMidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xffffffff));
    keyboard.setColour (MyMidiKeyboardComponent::blackNoteColourId, juce::Colour (0xff000000));
    keyboard.setColour (MyMidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (0xff0000ff));
    // Transparent separators and shadows leave the sampled pixels in the pure key colours, which
    // the exact comparisons below need.
    keyboard.setColour (MyMidiKeyboardComponent::keySeparatorLineColourId, juce::Colours::transparentBlack);
    keyboard.setColour (MyMidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    // With no listener and no sustain, note 62 will be down but not held, so its pixel shows the
    // key-down colour without the play overlay.
    keyboard.SetKeyboardListener (nullptr);

    // D (white, 16..32) and D# (black, 27.52..38.72, 70 long).
    const juce::Point<int> whiteD { 20, 90 }, blackDSharp { 34, 65 };   // below the up key's highlight
    EXPECT_EQ (PixelOfKey (keyboard, whiteD).getARGB(), 0xffffffffu);
    EXPECT_EQ (PixelOfKey (keyboard, blackDSharp).getARGB(), 0xff000000u);

    state.noteOn (1, 62, 1.0f);
    EXPECT_EQ (PixelOfKey (keyboard, whiteD).getARGB(), 0xff0000ffu);

    // A held note gets the play overlay (half-transparent orange) on top.
    keyboard.SetSustain (true);
    state.noteOn (1, 63, 1.0f);
    const auto held = PixelOfKey (keyboard, blackDSharp);
    // Opaque blue first replaces the black key, then orange at alpha 0x80 covers about half of it:
    // roughly red 128, green 83, blue 127. The tolerance of 2 absorbs rounding in the blending.
    const auto expected = juce::Colour (0xff0000ff).overlaidWith (juce::Colour (0x80ffa500));
    EXPECT_NEAR (held.getRed(), expected.getRed(), 2) << held.toDisplayString (true);
    EXPECT_NEAR (held.getGreen(), expected.getGreen(), 2) << held.toDisplayString (true);
    EXPECT_NEAR (held.getBlue(), expected.getBlue(), 2) << held.toDisplayString (true);
}

namespace
{
class KeyboardSkins : public ControlFixture
{
protected:
    // Each test counts as a user of ResourceManager while it runs, so this call and the one in
    // TearDown must stay paired.
    void SetUp() override { ResourceManager::AddUser(); }
    void TearDown() override { ResourceManager::RemoveUser(); }

    KxKeyboard& Make()
    {
        const int id = Host().CreateKeyboard (&Record ("keys"), 0);
        Host().SetControlSize (id, 600, 100);
        return *Find<KxKeyboard> (id);
    }

    // A setting is an item whose value sits in its properties under the given property name; the
    // item's other fields are left blank.
    static DisplaySkin::Item Setting (const char* item, const char* property, const juce::var& value)
    {
        DisplaySkin::Item i { item, juce::Colours::transparentBlack, 0, 0, {} };
        i.properties.set (property, value);
        return i;
    }
};
}

TEST_F (KeyboardSkins, SettingsAndColoursAreReadAsTheTableSays)
{
    using DisplaySkin::Section;
    // With the seven white keys present, topC decides the mode: without it the keyboard stays in
    // colour mode.
    const auto whiteKeys = [] (bool withTopC)
    {
        std::vector<Section> s;

        for (const char* white : { "C", "D", "E", "F", "G", "A", "B" })
            s.push_back (DisplaySkin::Picture (white, juce::Colours::white, 16, 100));

        if (withTopC)
            s.push_back (DisplaySkin::Picture ("topC", juce::Colours::white, 16, 100));

        return s;
    };

    const struct Case
    {
        const char* name;
        std::vector<Section> sections;
        bool skinMode, arrows;
        float keyWidth;
        int buttonWidth;
        juce::uint32 white, separator;
        bool transparent;
    } cases[] = {
        { "all keys and top C, arrows shown, sizes and colours",
          [&] { auto s = whiteKeys (true);
                // Values may arrive as text or as numbers: "20" gives a key width of 20.0, and the
                // double 15.0 gives a button width of 15.
                s.push_back ({ "Shapes", { Setting ("showArrowButtons", "showab", "yes"), Setting ("whiteKeyWidth", "wkwidth", "20"),
                                           Setting ("scrollbuttonWidth", "sbw", 15.0) } });
                // Colours are hex with alpha first, with or without a # or 0x in front, so
                // #11223344 has alpha 0x11.
                s.push_back ({ "ColorsUsedWithSkinOrColorMode", { Setting ("keySepLineColor", "kslcolor", "#11223344"),
                                                                 Setting ("transparentBackground", "transb", "yes") } });
                s.push_back ({ "ColorsOnlyUsedInColorOnlyMode", { Setting ("whiteNotecolor", "wncolor", "0xfff0e0d0") } });
                return s; }(),
          true, true, 20.0f, 15, 0xfff0e0d0, 0x11223344, true },
        { "no top C: colour mode, settings still applied",
          [&] { auto s = whiteKeys (false);
                s.push_back ({ "Shapes", { Setting ("whiteKeyWidth", "wkwidth", 18.5) } });
                s.push_back ({ "ColorsOnlyUsedInColorOnlyMode", { Setting ("whiteNotecolor", "wncolor", "ff102030") } });
                return s; }(),
          false, false, 18.5f, 12, 0xff102030, 0, false },
        { "Yes is not yes; numbers that are not positive numbers change nothing; colours missing are transparent",
          [&] { auto s = whiteKeys (true);
                // The word is compared with its case, so Yes leaves the arrows hidden; abc and -3
                // leave the widths at 16 and 12.
                s.push_back ({ "Shapes", { Setting ("showArrowButtons", "showab", "Yes"), Setting ("whiteKeyWidth", "wkwidth", "abc"),
                                           Setting ("scrollbuttonWidth", "sbw", "-3") } });
                return s; }(),
          true, false, 16.0f, 12, 0, 0, false },
        { "the last eight hex digits count",
          [&] { auto s = whiteKeys (true);
                // Of the ten digits the leading 12 is dropped, and ff00ff00, an opaque green,
                // remains.
                s.push_back ({ "ColorsOnlyUsedInColorOnlyMode", { Setting ("whiteNotecolor", "wncolor", "12ff00ff00") } });
                return s; }(),
          true, false, 16.0f, 12, 0xff00ff00, 0, false },
    };

    for (const auto& c : cases)
    {
        auto& control = Make();
        auto& keys = control.GetKeyboard();
        DisplaySkin::Apply (Panel(), Host(), control, c.sections);

        EXPECT_EQ (keys.IsSkinMode(), c.skinMode) << c.name;
        EXPECT_EQ (keys.areScrollButtonsVisible(), c.arrows) << c.name;
        EXPECT_FLOAT_EQ (keys.getKeyWidth(), c.keyWidth) << c.name;
        EXPECT_EQ (keys.getScrollButtonWidth(), c.buttonWidth) << c.name;
        EXPECT_EQ (keys.findColour (MyMidiKeyboardComponent::whiteNoteColourId).getARGB(), c.white) << c.name;
        EXPECT_EQ (keys.findColour (MyMidiKeyboardComponent::keySeparatorLineColourId).getARGB(), c.separator) << c.name;
        // No case sets this colour, so the check shows that a colour absent from the skin ends up
        // transparent and not at some default.
        EXPECT_EQ (keys.findColour (MyMidiKeyboardComponent::keyDownOverlayColourId).getARGB(), 0u) << c.name;
        EXPECT_EQ (keys.HasTransparentBackground(), c.transparent) << c.name;
        // JUCE doesn't paint what lies behind an opaque component, so the keyboard may claim to be
        // one only with a background of its own and white keys of full alpha. The third case sets
        // no white colour: its alpha is 0 and isOpaque is false, although the background isn't set
        // to transparent.
        EXPECT_EQ (keys.isOpaque(), ! c.transparent && (c.white >> 24) == 0xff) << c.name;

        // control and keys must not be used after this call; the next round makes its own.
        KxComponent::Destroy (&control);
    }
}

TEST_F (KeyboardSkins, LabelsNameTheBoundKeysFromTheLabelOctave)
{
    auto& control = Make();
    auto& keys = control.GetKeyboard();
    keys.setScrollButtonsVisible (false);
    control.SetNoteRange (60, 84);
    keys.setColour (MyMidiKeyboardComponent::textLabelColourId, juce::Colours::red);
    keys.setColour (MyMidiKeyboardComponent::whiteNoteColourId, juce::Colours::white);
    keys.setColour (MyMidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    keys.setColour (MyMidiKeyboardComponent::keySeparatorLineColourId, juce::Colours::transparentBlack);
    keys.SetKeyPressForNote (juce::KeyPress ('a', 0, 0), 0);   // note 72 in label octave 6
    keys.SetKeyPressForNote (juce::KeyPress ('q', 0, 0), -5);  // would be 67: below the label octave's C

    // Counts label pixels within one key's area. White has green 255 and so doesn't count, while
    // the thresholds still admit slightly blended text edges. Clipping to the image keeps the
    // loops inside it.
    const auto redPixelsIn = [&] (int note)
    {
        const auto image = DisplaySkin::Render (keys);
        const auto area = keys.getRectangleForKey (note).getSmallestIntegerContainer().getIntersection (image.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 100)
                    ++count;

        return count;
    };

    // Counting before the labels are shown proves that nothing else in the key is red.
    EXPECT_EQ (redPixelsIn (72), 0);
    keys.SetShowKeyLabels (true);
    EXPECT_GT (redPixelsIn (72), 0);
    EXPECT_EQ (redPixelsIn (67), 0);
    keys.RemoveKeyPressForNote (0);
    EXPECT_EQ (redPixelsIn (72), 0);
}

TEST_F (KeyboardSkins, ASkinsKeyImagesAndItsTopCAreDrawnPerKey)
{
    auto& control = Make();
    control.SetNoteRange (60, 72);
    control.GetKeyboard().setScrollButtonsVisible (false);
    // Eight white keys on 128 pixels get the 16 pixels that each white picture is wide, so the
    // sample points below can be worked out from the key width.
    Host().SetControlSize (control.GetControlId(), 128, 100);

    std::vector<DisplaySkin::Section> sections;

    for (const char* white : { "C", "D", "E", "F", "G", "A", "B" })
        sections.push_back (DisplaySkin::Picture (white, juce::String (white) == "C" ? juce::Colours::red : juce::Colours::white, 16, 100));

    sections.push_back (DisplaySkin::Picture ("C-sharp", juce::Colours::green, 11, 70));
    sections.push_back (DisplaySkin::Picture ("topC", juce::Colours::blue, 16, 100));
    DisplaySkin::Apply (Panel(), Host(), control, sections);

    auto& keys = control.GetKeyboard();
    ASSERT_TRUE (keys.IsSkinMode());
    // Samples at y 90 lie below the black keys, whose picture is 70 high. x 4 is in the first
    // white key (0 to 16) and x 120 in the eighth (112 to 128), note 72, which takes the topC
    // picture in place of C. The sample at y 30 hits C sharp where it lies over its white
    // neighbour.
    EXPECT_EQ (PixelOfKey (keys, { 4, 90 }).getARGB(), 0xffff0000u);     // C inside the range
    EXPECT_EQ (PixelOfKey (keys, { 120, 90 }).getARGB(), 0xff0000ffu);   // C at the range end: top C
    EXPECT_EQ (PixelOfKey (keys, { 14, 30 }).getARGB(), 0xff008000u);    // C sharp
    EXPECT_EQ (PixelOfKey (keys, { 20, 90 }).getARGB(), 0xffffffffu);    // D

    // Unloading the skin gives the images back and draws colours again.
    control.UnloadSkin();
    EXPECT_FALSE (keys.IsSkinMode());
}

