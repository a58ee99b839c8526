// The label as the engine builds it through the host: text reaching the engine's record, numeric
// entry, text set from an engine thread, presets, hover, fonts and the editor.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "controls/KxLED.h"
#include "controls/KxLabel.h"
#include "gui/GuiTestControls.h"

namespace KxLabelTests
{
using namespace ControlTest;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

/** An engine's label record that notes what the host announces: each SetEditedText and each
    dispatched code with the text it pointed to, and whether that pointer was the record's field. */
class LabelRecord final : public KxLabelModuleControl
{
public:
    explicit LabelRecord (const char* controlName)
    {
        // strncpy writes at most sizeof (name) - 1 bytes, so for a name that long the terminator
        // is the byte already in the array.
        std::strncpy (name, controlName, sizeof (name) - 1);
    }

    void SetEditedText (const char* text) override
    {
        const std::lock_guard<std::mutex> hold (mutex);
        edited.emplace_back (text);
        // This compares addresses, not characters: an equal text in another buffer counts as a
        // miss. Once false, the flag stays false for the record's life, and Clear does not reset
        // it.
        pointedAtField = pointedAtField && text == kind.labelText;
    }

    int Dispatch (int opcode, double, int, int, int, const void* p) override
    {
        const std::lock_guard<std::mutex> hold (mutex);
        // The text is copied at once, because the field p points to is overwritten by the next
        // change. A dispatch to this record must carry a text in p, since std::string cannot be
        // built from null.
        dispatched.push_back ({ opcode, static_cast<const char*> (p) });
        pointedAtField = pointedAtField && p == kind.labelText;
        return 0;
    }

    std::vector<std::string> Edited() const
    {
        const std::lock_guard<std::mutex> hold (mutex);
        // A copy leaves the lock, so a test can compare it while the record takes further calls.
        return edited;
    }

    void Clear()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        edited.clear();
        dispatched.clear();
    }

    mutable std::mutex mutex;
    std::vector<std::string> edited;
    std::vector<std::pair<int, std::string>> dispatched;
    bool pointedAtField = true;
};

class Labels : public ControlFixture
{
protected:
    KxLabel& MakeLabel (const char* text = "", const char* name = "label")
    {
        // The label keeps a pointer to its record, so the record must not move when later ones are
        // added.
        auto& record = labelRecords.emplace_back (name);
        const int id = Host().CreateLabel (&record, text);
        Host().SetControlSize (id, 80, 100);
        return *Find<KxLabel> (id);
    }

    // The cast holds only for labels that MakeLabel built, since only those are given a
    // LabelRecord.
    static LabelRecord& RecordOf (KxLabel& label) { return *static_cast<LabelRecord*> (label.moduleControl); }

    /** A numeric label with that range showing that number; the engine's notes cleared. */
    KxLabel& MakeNumber (int min, int max, int value)
    {
        auto& label = MakeLabel (juce::String (value).toRawUTF8());
        const int id = label.GetControlId();
        // The range goes in before numeric mode, which reads the text as a number and judges it by
        // the range. The text is then set once more, so the label shows the value whatever those
        // steps did to it, and Clear drops what they announced.
        Host().SetLabelNumberRange (id, min, max);
        Host().SetLabelNumericMode (id, true);
        Host().SetLabelText (id, juce::String (value).toRawUTF8());
        RecordOf (label).Clear();
        return label;
    }

    std::deque<LabelRecord> labelRecords;
};

using Texts = std::vector<std::string>;

bool TakesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    // JUCE reports both flags together; only the one for the component itself matters here.
    c.getInterceptsMouseClicks (self, children);
    return self;
}

TEST_F (Labels, CreationShowsTheTextSilentlyAndTakesNoClicks)
{
    auto& label = MakeLabel ("hello");

    EXPECT_EQ (label.getText(), "hello");
    EXPECT_TRUE (RecordOf (label).Edited().empty());
    EXPECT_EQ (label.GetTypeName(), "");
    EXPECT_FALSE (label.HasState());
    EXPECT_FALSE (TakesClicks (label));
    EXPECT_EQ (static_cast<KxComponent&> (label).GetValue(), 0.0);
    // Outside numeric mode a label carries no value, so even a call that asks for 5.0 leaves it at
    // 0.0.
    label.SetValue (5.0, true, true, false);
    EXPECT_EQ (static_cast<KxComponent&> (label).GetValue(), 0.0);
}

TEST_F (Labels, EveryChangedTextReachesTheRecordThenTheDispatchOnce)
{
    auto& label = MakeLabel();
    const int id = label.GetControlId();
    Host().SetLabelText (id, "one");
    // The record already holds "one", so the second call announces nothing and the count stays at
    // one entry per change.
    Host().SetLabelText (id, "one");
    Host().SetLabelText (id, "two");

    auto& record = RecordOf (label);
    EXPECT_EQ (record.Edited(), (Texts { "one", "two" }));
    ASSERT_EQ (record.dispatched.size(), 2u);
    EXPECT_EQ (record.dispatched[1], (std::pair<int, std::string> { 17, "two" }));
    EXPECT_TRUE (record.pointedAtField);
    EXPECT_STREQ (record.kind.labelText, "two");

    // Text the record holds already is not announced, even when the widget showed other text.
    label.SetText ("three", true);
    // Writing the field directly stands for an engine that changed its own text. The label now
    // shows "three" while the record holds "four". The comparison is made with the record, so the
    // next call updates the widget but announces nothing.
    std::strcpy (record.kind.labelText, "four");
    Host().SetLabelText (id, "four");
    EXPECT_EQ (record.Edited(), (Texts { "one", "two" }));
    EXPECT_EQ (label.getText(), "four");
}

TEST_F (Labels, TheCopyIntoTheEnginesBufferStaysWithinItAndCutsWholeCharacters)
{
    const juce::String e2 = juce::CharPointer_UTF8 ("\xc3\xa9");       // two bytes
    const juce::String e3 = juce::CharPointer_UTF8 ("\xe2\x82\xac");   // three bytes
    // The buffer takes 511 bytes and the terminator. 300 two-byte characters stop at 255 * 2 =
    // 510, because one more byte would be half a character. With "a" in front, 1 + 170 * 3 fills
    // 511 exactly; with "ab", 2 + 169 * 3 = 509 and the next character no longer fits.
    const struct { juce::String text; size_t bytes; } cases[] = {
        { "short", 5 },
        { juce::String::repeatedString ("a", 511), 511 },
        { juce::String::repeatedString ("a", 512), 511 },
        { juce::String::repeatedString ("a", 5000), 511 },
        { juce::String::repeatedString (e2, 300), 510 },
        { "a" + juce::String::repeatedString (e3, 200), 511 },
        { "ab" + juce::String::repeatedString (e3, 200), 509 },
    };

    for (const auto& c : cases)
    {
        // The eight bytes past the capacity are a guard: the 'x' at that index must survive the
        // copy.
        char buffer[KxModuleControl::labelTextCapacity + 8];
        std::memset (buffer, 'x', sizeof (buffer));
        ASSERT_TRUE (KxLabel::CopyTextToBuffer (c.text, buffer, KxModuleControl::labelTextCapacity));

        EXPECT_EQ (std::strlen (buffer), c.bytes);
        EXPECT_EQ (buffer[KxModuleControl::labelTextCapacity], 'x');
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (buffer, (int) c.bytes));
        // A second copy of the same text reports no change. For the long texts this means that the
        // cut form is compared with the buffer, not the full text, which would differ each time.
        EXPECT_FALSE (KxLabel::CopyTextToBuffer (c.text, buffer, KxModuleControl::labelTextCapacity));
    }

    // Through the label: a long text is announced once, cut, and the same text again is not.
    auto& label = MakeLabel();
    const auto longText = juce::String::repeatedString (e2, 400);
    Host().SetLabelText (label.GetControlId(), longText.toRawUTF8());
    Host().SetLabelText (label.GetControlId(), longText.toRawUTF8());
    // 400 two-byte characters are 800 bytes, cut to 510. If the uncut text were compared, the
    // repeated call would add a second entry here.
    ASSERT_EQ (RecordOf (label).Edited().size(), 1u);
    EXPECT_EQ (RecordOf (label).Edited()[0].size(), 510u);
}

TEST_F (Labels, NumericEntryKeepsGoodNumbersAsTypedAndReplacesWrongOnesWithTheValue)
{
    // A number within the range stays as typed, so "007" keeps its zeros, and a lone "-" is let
    // through as the start of an entry. A wrong text is announced first and its replacement
    // second, hence the two entries. A range given as 100 to 0 works as 0 to 100: "150" falls back
    // to 50.
    const struct
    {
        int min, max, start;
        const char* typed;
        const char* shown;
        Texts announced;
    } cases[] = {
        { 0, 127, 64, "100", "100", { "100" } },
        { 0, 127, 64, "200", "64", { "200", "64" } },
        { -10, 10, 3, "--3", "3", { "--3", "3" } },
        { -10, 10, 3, "3-", "3", { "3-", "3" } },
        { -10, 10, 3, "-", "-", { "-" } },
        { -10, 10, 3, "007", "007", { "007" } },
        { 100, 0, 50, "150", "50", { "150", "50" } },
        { 100, 0, 50, "x", "50", { "x", "50" } },
    };

    for (const auto& c : cases)
    {
        auto& label = MakeNumber (c.min, c.max, c.start);
        Host().SetLabelText (label.GetControlId(), c.typed);
        EXPECT_EQ (label.getText(), c.shown) << c.typed;
        EXPECT_EQ (RecordOf (label).Edited(), c.announced) << c.typed;
    }
}

TEST_F (Labels, SwitchingNumericModeOnReadsTheTextAndARangeAroundTheValueRewritesIt)
{
    auto& label = MakeLabel ("abc");
    const int id = label.GetControlId();
    // "abc" is no number, so the label falls back to the value it holds, and its text is rewritten
    // to match.
    Host().SetLabelNumericMode (id, true);
    EXPECT_EQ (label.getText(), "-1");   // the starting value, within the default range
    EXPECT_TRUE (label.HasState());
    EXPECT_TRUE (TakesClicks (label));

    Host().SetLabelText (id, "5");
    RecordOf (label).Clear();
    // The ends come in reverse order and count as 10 to 20. The value 5 lies below them and moves
    // to 10, which is announced as new text. GetValue gives the place within the range, so the
    // lowest number reads as 0.0.
    Host().SetLabelNumberRange (id, 20, 10);
    EXPECT_EQ (static_cast<KxComponent&> (label).GetValue(), 0.0);
    EXPECT_EQ (label.GetNumber(), 10);
    EXPECT_EQ (label.getText(), "10");
    EXPECT_EQ (RecordOf (label).Edited(), (Texts { "10" }));
}

TEST_F (Labels, TextFromAnEngineThreadIsShownAndReadAsANumberOnlyAtTheQueuesTick)
{
    auto& label = MakeNumber (0, 127, 64);
    const int id = label.GetControlId();

    // Both calls are queued before the message thread gets a turn, so the second text takes the
    // place of the first and "90" never reaches the record.
    GuiTest::OnOtherThread ([&] { Host().SetLabelText (id, "90"); Host().SetLabelText (id, "200"); });

    EXPECT_EQ (label.getText(), "64");
    EXPECT_EQ (label.GetNumber(), 64);
    EXPECT_TRUE (RecordOf (label).Edited().empty());

    GuiTest::Tick();
    // Only the newer text ran; being out of range it was replaced on the message thread.
    EXPECT_EQ (label.getText(), "64");
    EXPECT_EQ (RecordOf (label).Edited(), (Texts { "200", "64" }));
}

TEST_F (Labels, QueuedTextForADeletedLabelIsDropped)
{
    auto& label = MakeLabel();
    const int id = label.GetControlId();
    GuiTest::OnOtherThread ([&] { Host().SetLabelText (id, "late"); });
    // The label is deleted between the queuing and the tick, so the reference above must not be
    // used from here on. The tick has to cope with an id that no longer names a label.
    Host().DeleteControl (id);
    GuiTest::Tick();
    EXPECT_EQ (Find<KxLabel> (id), nullptr);
}

TEST_F (Labels, APresetRestoresTheTextOfEditableLabelsWithoutTellingTheEngine)
{
    auto& saved = MakeLabel ("kept", "name");
    juce::ValueTree tree ("pd");
    saved.SaveState (tree);
    EXPECT_FALSE (tree.hasProperty ("name"));   // not editable: no state

    // Either of the two flags makes a label editable, and with it part of the preset: this call
    // sets the second, the one for the other label sets the first.
    Host().SetLabelEditable (saved.GetControlId(), false, true);
    saved.SaveState (tree);
    EXPECT_EQ (tree["name"].toString(), "kept");

    // State is kept under the record's name. Both labels are called "name", so this one finds what
    // the first one saved.
    auto& restored = MakeLabel ("", "name");
    Host().SetLabelEditable (restored.GetControlId(), true, false);
    restored.LoadState (tree);
    // LoadState leaves the change of text to an asynchronous update. Running it here saves the
    // test from needing the message loop.
    restored.handleUpdateNowIfNeeded();
    EXPECT_EQ (restored.getText(), "kept");
    EXPECT_TRUE (RecordOf (restored).Edited().empty());

    // A preset without an entry for the label empties it rather than leaving the old text.
    restored.LoadState (juce::ValueTree ("pd"));
    restored.handleUpdateNowIfNeeded();
    EXPECT_EQ (restored.getText(), "");
}

TEST_F (Labels, DraggingAndWheelingANumericLabelRewritesItsTextForTheEngine)
{
    auto& label = MakeNumber (0, 1000, 500);
    const int id = label.GetControlId();
    Host().SetLabelNumberStep (id, 10);
    // Three pixels upwards make one step of 10, so 500 becomes 510. The drag announces it once,
    // and the release adds nothing.
    label.mouseDown (MouseAt (label, { 10, 50 }, left, { 10, 50 }));
    label.mouseDrag (MouseAt (label, { 10, 47 }, left, { 10, 50 }));
    label.mouseUp (MouseAt (label, { 10, 47 }, left, { 10, 50 }));
    EXPECT_EQ (label.getText(), "510");
    EXPECT_EQ (RecordOf (label).Edited(), (Texts { "510" }));

    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    label.mouseWheelMove (MouseAt (label, { 10, 10 }, {}, { 10, 10 }), up);
    EXPECT_EQ (label.getText(), "510");   // the wheel flag is off

    // The wheel needs both the label's own flag and the user's preference. With only the flag set
    // the number stays at 510; with both, one notch adds a step and gives 520.
    Host().SetLabelWheelEnabled (id, true);
    prefs->bMouseWheelingOverControlsAdjustsValue = false;
    label.mouseWheelMove (MouseAt (label, { 10, 10 }, {}, { 10, 10 }), up);
    EXPECT_EQ (label.getText(), "510");
    prefs->bMouseWheelingOverControlsAdjustsValue = true;
    label.mouseWheelMove (MouseAt (label, { 10, 10 }, {}, { 10, 10 }), up);
    EXPECT_EQ (label.getText(), "520");
}

TEST_F (Labels, HoverShowsItsColourWhileTheMouseIsOver)
{
    auto& label = MakeLabel ("x");
    const int id = label.GetControlId();
    Host().SetLabelTextColour (id, 10, 20, 30, 255);
    // An alpha above one byte ends as 0xff, so the colour expected below is 0xffc80000, with 200
    // as c8.
    Host().SetLabelHoverTextColour (id, 200, 0, 0, 0x1ff);
    const auto textColour = [&] { return label.findColour (juce::Label::textColourId).getARGB(); };

    label.mouseMove (MouseAt (label, { 5, 5 }, {}, { 5, 5 }));
    EXPECT_EQ (textColour(), 0xff0a141eu);   // hover is off

    // Enabling hover must also make the label accept the mouse, or JUCE would deliver it no move
    // and exit events.
    Host().SetLabelHoverEnabled (id, true);
    EXPECT_TRUE (TakesClicks (label));
    label.mouseMove (MouseAt (label, { 5, 5 }, {}, { 5, 5 }));
    EXPECT_EQ (textColour(), 0xffc80000u);
    label.mouseExit (MouseAt (label, { 5, 5 }, {}, { 5, 5 }));
    EXPECT_EQ (textColour(), 0xff0a141eu);
}

TEST_F (Labels, FontNamesAreAskedForAsTheFamiliesTheyMean)
{
    auto& label = MakeLabel ("x");
    const int id = label.GetControlId();
    // Names are matched without regard to case. "Black" is asked for as a style of Arial, and
    // there a request for bold has no effect; for an ordinary family the same request becomes the
    // style "Bold".
    const struct { const char* name; bool bold; const char* family; const char* style; bool isBold; } cases[] = {
        { "trebuchet", false, "Trebuchet MS", "", false },
        { "Arial Black", false, "Arial", "Black", false },
        { "arial black", true, "Arial", "Black", false },
        { "Sans", true, "Sans", "Bold", true },
    };

    for (const auto& c : cases)
    {
        Host().SetLabelFont (id, c.name, 14, c.bold, false);
        EXPECT_EQ (label.getFont().getTypefaceName(), c.family) << c.name;
        EXPECT_EQ (label.getFont().getTypefaceStyle(), c.style) << c.name;
        EXPECT_EQ (label.getFont().isBold(), c.isBold) << c.name;
        EXPECT_EQ (label.getFont().getHeight(), 14.0f);
    }

    // A scale of zero would leave no width to draw, so the font stays at 1.0.
    Host().SetLabelFontHorizontalScale (id, 0.0);
    EXPECT_EQ (label.getFont().getHorizontalScale(), 1.0f);
    Host().SetLabelFontHorizontalScale (id, 0.5);
    Host().SetLabelFontKerning (id, 0.25f);
    Host().SetLabelFont (id, "Sans", 12, false, false);   // a system font keeps both
    EXPECT_EQ (label.getFont().getHorizontalScale(), 0.5f);
    EXPECT_EQ (label.getFont().getExtraKerningFactor(), 0.25f);
}

TEST_F (Labels, TheEditorFollowsNumericAndMultiLineModes)
{
    auto& label = MakeNumber (0, 127, 64);
    const int id = label.GetControlId();
    Host().SetLabelEditable (id, false, true);
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ({});
    // Inserting at the caret sends the text through the editor's input filter. With a range from 0
    // the minus sign is dropped along with the letter, and the 14 digits left are cut to 12.
    editor->insertTextAtCaret ("-1a2345678901234");
    EXPECT_EQ (editor->getText(), "123456789012");
    EXPECT_FALSE (editor->isMultiLine());
    // Passing true discards the entry, so the long number does not reach the label.
    label.hideEditor (true);

    auto& lines = MakeLabel ("a b");
    Host().SetLabelMultiLine (lines.GetControlId(), true);
    EXPECT_EQ (lines.getProperties()["multiLine"].toString(), "on");
    Host().SetLabelEditable (lines.GetControlId(), true, false);
    lines.showEditor();
    ASSERT_NE (lines.getCurrentTextEditor(), nullptr);
    EXPECT_TRUE (lines.getCurrentTextEditor()->isMultiLine());
    EXPECT_TRUE (lines.getCurrentTextEditor()->getReturnKeyStartsNewLine());
    lines.hideEditor (true);
}

TEST_F (Labels, ATypedEditReachesTheEngineOnceAndAWrongNumberIsRewritten)
{
    auto& label = MakeNumber (0, 127, 64);
    Host().SetLabelEditable (label.GetControlId(), true, false);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    // Passing false sets the text without a change message. Only hideEditor (false) below commits
    // it.
    label.getCurrentTextEditor()->setText ("300", false);
    label.hideEditor (false);

    EXPECT_EQ (label.getText(), "64");
    // Only the replacement is announced: the typed "300" is corrected before the engine hears of
    // it. SetLabelText differs, as it announces the wrong text first.
    EXPECT_EQ (RecordOf (label).Edited(), (Texts { "64" }));
}

TEST_F (Labels, LabelOperationsOnAnotherKindOfControlDoNothing)
{
    // The id names an existing control of another kind, so finding it is not enough: the label
    // operations must also check its type before they use it.
    auto& record = Record ("led");
    const int id = Host().CreateLED (&record);
    Host().SetLabelText (id, "x");
    Host().SetLabelNumericMode (id, true);
    EXPECT_NE (Find<KxLED> (id), nullptr);
}
}
}
