// The control base on the message thread: ids, mouse forwarding, transparency, toolbar
// visibility, engine texts, skins by name and theme.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "GuiTestControls.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/ResourceManager.h"

using namespace GuiTest;

//==============================================================================
namespace
{
/** Runs in a process of its own and leaves through its exit code. */
[[noreturn]] void CheckIdsOfAFreshProcess()
{
    // Failures are gathered as text instead of through gtest macros, because this function runs in
    // a child process and the parent test sees only its exit code and stderr.
    juce::String failures;
    auto expect = [&failures] (bool ok, const char* what)
    {
        if (! ok)
            failures << what << "\n";
    };

    // Declarators are constructed from left to right, so `first` takes 100 and `second` takes 101.
    // All controls here stay alive to the end, so no check depends on what happens to an id when
    // its control goes.
    TestControl first, second;
    expect (first.GetControlId() == 100, "the first control gets 100");
    expect (second.GetControlId() == 101, "the second control gets 101");
    expect (first.getComponentID() == "100", "the widget's component id is the control id");

    // The counter stands at 102 here. Setting 500 lifts it to 501, which is the id `third`
    // receives below.
    second.SetControlId (500, true);
    expect (second.getComponentID() == "500", "SetControlId sets the component id too when asked");

    TestControl third;
    expect (third.GetControlId() == 501, "after SetControlId (500) the next control gets 501");

    std::fputs (failures.toRawUTF8(), stderr);
    // `_Exit` runs no destructors and no exit handlers, so the child has to delete its test folder
    // by hand before it leaves.
    TestSupport::GetTestRoot().deleteRecursively();
    std::_Exit (failures.isEmpty() ? 0 : 1);
}
}

TEST (ControlIds, CountFromOneHundredInAFreshProcess)
{
    // Re-executed, so that no earlier test in this process has taken ids.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child exits with 0 only if its failure text is empty, so a single wrong id is enough to
    // fail this expectation.
    EXPECT_EXIT (CheckIdsOfAFreshProcess(), ::testing::ExitedWithCode (0), "");
}

TEST (ControlIds, OnlyAnIdAtOrAboveTheCounterIsReserved)
{
    // Earlier tests in the same process may have taken ids, so the counter is read from a new
    // control and every number below is relative to it.
    TestControl probe;
    const int next = probe.GetControlId() + 1;

    struct Case
    {
        const char* name;
        int idToSet;
        int expectedNext;
    };

    // The cases share one counter and must run in this order. If `next` is 101, setting 100 leaves
    // 101 for the new control, setting 101 is followed by 102, and setting 501 is followed by 502.
    const Case cases[] = {
        { "below the counter", next - 1, next },
        { "at the counter", next, next + 1 },
        { "far above", next + 400, next + 401 },
    };

    int expected = next;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        probe.SetControlId (c.idToSet, false);
        // Each `created` control uses up an id as well, so the counter may already be past what
        // the case alone would give. The larger of the two is the id to expect.
        expected = std::max (expected, c.expectedNext);
        TestControl created;
        EXPECT_EQ (created.GetControlId(), expected);
        expected = created.GetControlId() + 1;
    }

    // The counter would have to become the maximum plus one, which an int cannot hold. It
    // therefore stays where it was, and the next control continues the normal sequence.
    probe.SetControlId (std::numeric_limits<int>::max(), false);
    TestControl afterMaximum;
    EXPECT_EQ (afterMaximum.GetControlId(), expected) << "the largest id cannot be reserved past";
}

//==============================================================================
namespace
{
// Builds a single click event without a drag: the target is both event component and originator,
// and the press position and time equal the current ones. `position` is therefore read in the
// target's coordinates.
juce::MouseEvent MakeEvent (juce::Component& target, juce::Point<float> position, int mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, false);
}
}

TEST (KxComponent, MouseActionsReachTheEngineWithWidgetCoordinatesAndModifierFlags)
{
    enum Action { move, drag, down, up, doubleClick, exitWidget };
    // These are the raw flag values of `juce::ModifierKeys`, because `MakeEvent` passes the number
    // on unconverted. The engine record must show the same number again, for example 17 for a drag
    // with left and shift.
    constexpr int shift = 1, ctrl = 2, alt = 4, left = 16, right = 32, middle = 64;

    struct Case
    {
        const char* name;
        Action action;
        int mods;
        const char* expected;   // nullptr: nothing reaches the engine
        // The defaults describe a fully enabled control, so a row names these columns only when it
        // switches something. They are positional: to reach `whenDisabled`, a row has to spell out
        // the three before it.
        bool mouseEnabled = true, widgetEnabled = true, parentEnabled = true, whenDisabled = false;
    };

    // The rows pin down some uneven rules: a drag arrives as "move", the right button has names of
    // its own, and a middle press or a right double click is dropped. Allowing the mouse on a
    // disabled widget lets the press through but not the release.
    const Case cases[] = {
        { "move", move, 0, "move" },
        { "drag", drag, left | shift, "move" },
        { "left press", down, left, "down" },
        { "left press with keys", down, left | ctrl | alt, "down" },
        { "right press", down, right, "popupDown" },
        { "middle press", down, middle, nullptr },
        { "left release", up, left, "up" },
        { "right release", up, right, "popupUp" },
        { "left double click", doubleClick, left, "double" },
        { "right double click", doubleClick, right, nullptr },
        { "exit", exitWidget, shift, "exit" },
        { "mouse not enabled", down, left, nullptr, false },
        { "widget disabled", down, left, nullptr, true, false },
        { "parent disabled", move, 0, nullptr, true, true, false },
        { "press while disabled, allowed", down, left, "down", true, false, true, true },
        { "release while disabled, allowed", up, left, nullptr, true, false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Parent, control and record are new for each case, so exactly one recorded call can be
        // expected without clearing anything.
        juce::Component parent;
        parent.setBounds (0, 0, 200, 200);
        TestControl control;
        FakeModuleControl record;
        parent.addAndMakeVisible (control);
        // The offset makes parent and widget coordinates differ. If the conversion were left out,
        // the engine would receive (15, 25) instead of (5, 5).
        control.setTopLeftPosition (10, 20);
        control.moduleControl = &record;
        control.SetMouseEnabled (c.mouseEnabled);
        control.SetMouseWhenDisabled (c.whenDisabled);
        control.setEnabled (c.widgetEnabled);
        // JUCE counts a component as disabled when its parent is, so this blocks the mouse even
        // though the control's own flag is still set.
        parent.setEnabled (c.parentEnabled);

        // The event arrives in the parent's coordinates: (15, 25) there is (5, 5) on the widget.
        const auto e = MakeEvent (parent, { 15.0f, 25.0f }, c.mods);

        switch (c.action)
        {
            case move: control.ForwardMouseMove (e); break;
            case drag: control.ForwardMouseDrag (e); break;
            case down: control.ForwardMouseDown (e); break;
            case up: control.ForwardMouseUp (e); break;
            case doubleClick: control.ForwardMouseDoubleClick (e); break;
            case exitWidget: control.ForwardMouseExit (e); break;
        }

        // These cases end here, since the checks below index the first recorded call and there is
        // none.
        if (c.expected == nullptr)
        {
            EXPECT_TRUE (record.mouse.empty());
            continue;
        }

        // An ASSERT, because indexing an empty list would be undefined. It leaves the whole test,
        // so the remaining cases do not run after a failure here.
        ASSERT_EQ (record.mouse.size(), 1u);
        EXPECT_EQ (record.mouse[0].what, c.expected);
        EXPECT_EQ (record.mouse[0].mods, c.mods);

        // For an exit only the name and the modifiers are compared, not the position.
        if (c.action != exitWidget)
        {
            EXPECT_EQ (record.mouse[0].x, 5);
            EXPECT_EQ (record.mouse[0].y, 5);
        }
    }
}

TEST (KxComponent, MouseEnabledDecidesWhetherTheWidgetTakesClicks)
{
    TestControl control;
    control.SetMouseEnabled (true);
    bool self = false, children = false;
    control.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);

    control.SetMouseEnabled (false);
    // Both variables are still true from the first half, so the check below passes only if this
    // call really writes false to both.
    control.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST (KxComponent, TransparencyIsClampedAndInverted)
{
    // The alpha is one minus the transparency after limiting it to 0..1: 0.25 gives 0.75, -0.5 is
    // taken as 0 and gives 1, and 2.0 is taken as 1 and gives 0.
    const std::pair<double, float> cases[] = { { 0.25, 0.75f }, { 0.0, 1.0f }, { 1.0, 0.0f }, { -0.5, 1.0f }, { 2.0, 0.0f } };

    for (const auto& [transparency, alpha] : cases)
    {
        SCOPED_TRACE (transparency);
        TestControl control;
        control.SetTransparency (transparency);
        // JUCE stores a component's alpha in eight bits, so 0.75 comes back as 191/255, about
        // 0.749. One step of 1/255 is allowed for that.
        EXPECT_NEAR (control.getAlpha(), alpha, 1.0f / 255.0f);
    }
}

TEST (KxComponentThreads, AControlInTheToolbarKeepsItsVisibilityFromAnyThread)
{
    TestControl control;
    // Shown before it is marked as being in the toolbar, so the starting state does not depend on
    // the flag under test.
    control.setVisible (true);
    control.bInToolbar = true;

    control.SetVisible (false);
    EXPECT_TRUE (control.isVisible());

    // Checked only after `Tick()`, so that a change arriving later than the call itself would be
    // noticed too.
    OnOtherThread ([&] { control.SetVisible (false); });
    Tick();
    EXPECT_TRUE (control.isVisible());
}

TEST (KxComponent, EngineTextIsUtf8AndOtherBytesAreOneCharacterEach)
{
    TestControl control;
    EXPECT_EQ (control.GetValueText(), "") << "no engine record, no text";

    FakeModuleControl record;
    control.moduleControl = &record;
    // A lone 0xB0 is a UTF-8 continuation byte without a lead byte, so the text is not valid UTF-8
    // and the byte becomes the character of the same number.
    record.text = "12 \xB0";   // a degree sign in a single byte
    EXPECT_EQ (control.GetValueText(), juce::String ("12 ") + juce::String::charToString (0xB0));

    // The two bytes decode to (0x02 << 6) | 0x30 = 0xB0, so both spellings must give the same
    // string.
    record.text = "12 \xC2\xB0";   // the same sign in UTF-8
    EXPECT_EQ (control.GetValueText(), juce::String ("12 ") + juce::String::charToString (0xB0));

    // 0xF0 announces four bytes but only one more follows. A decoder trusting that length would
    // read past the terminator; here the two bytes become two characters.
    record.text = "\xF0\x9F";   // a sequence cut off before the terminator is read no further
    EXPECT_EQ (control.GetValueText(), juce::String::charToString (0xF0) + juce::String::charToString (0x9F));
}

TEST (KxComponent, ATypedValueReachesTheEngineOnlyWhenFinite)
{
    struct FakeModule : KxModule
    {
        void SetValueFromText (KxModuleControl* control, double value, const char* text) override
        {
            // The text is copied into a `std::string`, so the later checks do not depend on the
            // caller's pointer staying valid.
            calls.push_back ({ control, value, text });
        }

        struct Call
        {
            KxModuleControl* control;
            double value;
            std::string text;
        };

        std::vector<Call> calls;
    };

    KxCore core (nullptr);
    FakeModule module;
    FakeModuleControl record;
    core.module = &module;

    {
        // The inner scope destroys the control while the module and the record it points to still
        // exist.
        TestControl control (&core);
        control.moduleControl = &record;

        // The number decides, not the text: the first three calls are dropped and only 2.5 is
        // passed on, together with its text exactly as typed.
        control.OnValueTextEntered (std::numeric_limits<double>::quiet_NaN(), "nan");
        control.OnValueTextEntered (std::numeric_limits<double>::infinity(), "inf");
        control.OnValueTextEntered (-std::numeric_limits<double>::infinity(), "-inf");
        control.OnValueTextEntered (2.5, "2.5 dB");
    }

    // `module` is declared after `core` and so is destroyed before it. Clearing the pointer keeps
    // the core from holding a module that is gone.
    core.module = nullptr;
    ASSERT_EQ (module.calls.size(), 1u);
    EXPECT_EQ (module.calls[0].control, &record);
    EXPECT_EQ (module.calls[0].value, 2.5);
    EXPECT_EQ (module.calls[0].text, "2.5 dB");
}

//==============================================================================
class ControlSkins : public ::testing::Test
{
protected:
    // Registers two images and two skins, with `image` named by both skins. Registration leaves
    // every resource with one use, the baseline for the counts in the tests.
    void SetUp() override
    {
        ResourceManager::AddUser();
        juce::ValueTree resources ("resources");
        resources.appendChild (ResourceChild (image, 1, PngBytes (4, 4)), nullptr);
        resources.appendChild (ResourceChild (secondImage, 1, PngBytes (4, 4)), nullptr);
        resources.appendChild (SkinResource (skinA, { image }), nullptr);
        resources.appendChild (SkinResource (skinB, { image, secondImage }), nullptr);
        ResourceManager::AddModuleResources (resources);
    }

    void TearDown() override
    {
        // Gives back the one use from registration, and does so before `RemoveUser()` ends this
        // fixture's share in the manager.
        for (const auto& id : { image, secondImage, skinA, skinB })
            ResourceManager::ReleaseResource (id);

        ResourceManager::RemoveUser();
    }

    // An id that is not found counts as 0, so an expected count of 1 also proves that the resource
    // is still registered.
    static int Uses (const juce::Uuid& id)
    {
        auto* resource = ResourceManager::FindResource (id, false);
        return resource != nullptr ? resource->getReferenceCount() : 0;
    }

    void Name (TestControl& control)
    {
        // This table is the control's whole lookup: any name other than "A" and "B" is unknown to
        // it.
        control.skinIds = { { "A", skinA }, { "B", skinB } };
    }

    // A default-constructed `juce::Uuid` is random, and gtest builds a new fixture for each test,
    // so resources of different tests cannot be mistaken for each other.
    const juce::Uuid image, secondImage, skinA, skinB;
};

TEST_F (ControlSkins, SkinByNameLoadsOnceAndIgnoresNamesTheLookupDoesNotKnow)
{
    TestControl control;
    Name (control);

    control.SetSkinByName ("A");
    EXPECT_TRUE (control.HasSkin());
    EXPECT_EQ (control.GetSkin().GetId(), skinA);
    EXPECT_EQ (control.GetCurrentSkinName(), "A");
    EXPECT_EQ (control.GetDefaultSkinName(), "A");
    EXPECT_EQ (control.skinImageLoads, 1);
    // One use from registration and one held by the control. The skin's image is held in the same
    // way.
    EXPECT_EQ (Uses (skinA), 2);
    EXPECT_EQ (Uses (image), 2);

    control.SetSkinByName ("A");
    EXPECT_EQ (control.skinImageLoads, 1) << "the current skin is not loaded again";

    control.SetSkinByName ("unknown");
    EXPECT_EQ (control.GetSkin().GetId(), skinA);
    EXPECT_EQ (control.GetCurrentSkinName(), "A");

    // Switching moves the control's use from skin A (2 to 1) to skin B (1 to 2). `image` gains a
    // use for B and loses the one for A, so it stays at 2.
    control.SetSkinByName ("B");
    EXPECT_EQ (control.GetDefaultSkinName(), "A") << "the first skin stays the default";
    EXPECT_EQ (Uses (skinA), 1);
    EXPECT_EQ (Uses (skinB), 2);
    EXPECT_EQ (Uses (image), 2) << "an image both skins name keeps one use";

    control.UnloadSkin();
    EXPECT_FALSE (control.HasSkin());

    // Back at the baseline: unloading returned every use the control had taken, including those on
    // the images.
    for (const auto& id : { image, secondImage, skinA, skinB })
        EXPECT_EQ (Uses (id), 1);
}

TEST_F (ControlSkins, ThemeWithoutAnEntryFallsBackToTheDefaultSkin)
{
    TestControl control;
    Name (control);
    // Naming a skin for a theme does not make it the default. "A", the first skin set by name,
    // takes that place, as the "light" step shows.
    control.SetThemeSkin ("dark", "B");
    control.SetSkinByName ("A");

    control.ApplyTheme ("dark");
    EXPECT_EQ (control.GetSkin().GetId(), skinB);

    // "light" has no entry, so the control returns to default skin A instead of keeping B from the
    // theme before.
    control.ApplyTheme ("light");
    EXPECT_EQ (control.GetSkin().GetId(), skinA);
    EXPECT_EQ (control.GetCurrentSkinName(), "A");
}

TEST_F (ControlSkins, CollectedResourcesCoverSkinAndThemeSkinsOnceAndTakeNoUse)
{
    TestControl control;
    Name (control);
    control.SetThemeSkin ("dark", "B");
    control.SetSkinByName ("A");

    juce::Array<NorvResource*> list;
    control.CollectResources (list);

    juce::Array<juce::Uuid> ids;

    for (auto* resource : list)
        ids.add (resource->GetId());

    // The order is part of the check: the current skin and its images come first, then the theme
    // skin with the images not yet listed. `image` belongs to both skins but appears once.
    EXPECT_EQ (ids, juce::Array<juce::Uuid> ({ skinA, image, skinB, secondImage }));
    EXPECT_EQ (Uses (skinB), 1) << "the theme skin loaded to list its resources gave its uses back";
    EXPECT_EQ (Uses (secondImage), 1);
}
