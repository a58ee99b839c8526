// The cable look kept in the host's project and taken from the settings file.
#include <gtest/gtest.h>

#include <limits>

#include "CableFixture.h"
#include "TestSupport.h"
#include "gui/GuiManager.h"

using namespace ControlTest;
using TestSupport::CapturingLogger;
using TestSupport::ScopedApplication;

namespace
{
// Checks how the cable layer's transparency, colour choice, fixed colour and visibility travel in
// and out of it. SaveSettings writes them to a cableMgr child of a state tree and LoadSettings
// reads them back; the other way in is the shared settings block, applied when the GUI manager
// hears the preferences message. The tests set a known look, send it along one of these paths,
// then read the getters or a painted pixel. That block is a singleton, so the fixture restores it
// after a test.
class CableLook : public CableFixture
{
protected:
    // The copy is taken before the test body runs and written back before CableFixture is torn
    // down, so values a test puts in the singleton do not reach the next test.
    CableLook() : savedBlock (KxPrefs::GetInstance()->cableSettings) {}
    ~CableLook() override { KxPrefs::GetInstance()->cableSettings = savedBlock; }

    /** A cable across the panel and the point half way along it. */
    juce::Point<int> CableMiddle()
    {
        auto& out = MakeJack ("out", 1, 100, 100);
        auto& in = MakeJack ("in", 0, 500, 120);
        auto* cable = Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);
        // The cable sags, so a point on the straight line between the jacks could miss it; half of
        // the path's own length lands on the curve.
        const auto& path = cable->GetPath();
        return path.getPointAlongPath (path.getLength() * 0.5f).roundToInt();
    }

    /** The layer as the panel paints it, cached picture included. */
    juce::Colour LayerPixel (juce::Point<int> at)
    {
        return Mgr().createComponentSnapshot (Mgr().getLocalBounds(), false).getPixelAt (at.x, at.y);
    }

    static juce::ValueTree StateWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The child is added even for an empty list, which keeps "empty child" apart from "no
        // child". Each var keeps its type, so a number and the same number as text are different
        // inputs.
        juce::ValueTree state ("state"), tree ("cableMgr");

        for (const auto& [key, value] : properties)
            tree.setProperty (key, value, nullptr);

        state.appendChild (tree, nullptr);
        return state;
    }

    CableSettings savedBlock;
};

TEST_F (CableLook, TheProjectKeepsTheLayersLookInOrderAndAnotherLayerReadsItBack)
{
    Mgr().SetTransparency (0.25);
    Mgr().SetCableColour (false, juce::Colour (0x0a00ff00));
    Mgr().SetShowCables (false);

    juce::ValueTree state ("state");
    Mgr().SaveSettings (state);
    const auto tree = state.getChildWithName ("cableMgr");
    ASSERT_TRUE (tree.isValid());
    ASSERT_EQ (tree.getNumProperties(), 4);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "TransparencyLevel");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "RandomCableColor");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "CableColor");
    EXPECT_EQ (tree.getPropertyName (3).toString(), "ShowCables");
    EXPECT_EQ (tree["CableColor"].toString(), "a00ff00") << "lower case, no leading zeros";

    // Through the text form a host stores.
    const auto reread = juce::ValueTree::fromXml (state.toXmlString());
    // XML holds properties as text, so this load has to parse strings. A fresh layer has not seen
    // the setters above and cannot pass by still holding their values.
    CableMgr other (nullptr);
    other.LoadSettings (reread);
    EXPECT_FLOAT_EQ (other.GetTransparency(), 0.25f);
    EXPECT_FALSE (other.IsRandomColour());
    EXPECT_EQ (other.GetCableColour(), juce::Colour (0x0a00ff00)) << "the state keeps the colour's alpha";
    EXPECT_FALSE (other.IsShowingCables());
}

TEST_F (CableLook, MissingOrUnreadableValuesKeepTheCurrentLookAndAMissingColourIsYellow)
{
    struct Case
    {
        const char* what;
        juce::ValueTree state;
        float transparency;
        bool random;
        juce::uint32 colour;
        bool show;
        // Null means the log is not checked for this case, not that it must stay empty.
        const char* logged;
    };

    // The two colours tell two outcomes apart: without a cableMgr child the colour stays as it
    // was, but a child with no usable colour resets it to yellow.
    const juce::uint32 yellow = 0xFFF0EB26, current = 0xFF112233;
    // A finite number out of range is clamped, so 3.0 and 1e300 both give 1.0. NaN and the text
    // 1e999, which is too large for a double, are ignored and 0.5 stays. A flag is laxer: the
    // number 1e300 counts as true.
    const Case cases[] = {
        { "no child", juce::ValueTree ("state"), 0.5f, false, current, true, nullptr },
        { "empty child", StateWith ({}), 0.5f, false, yellow, true, nullptr },
        { "too opaque", StateWith ({ { "TransparencyLevel", 3.0 } }), 1.0f, false, yellow, true, nullptr },
        { "number as text", StateWith ({ { "TransparencyLevel", "0.125" }, { "ShowCables", "0" } }), 0.125f, false, yellow, false, nullptr },
        { "not a number", StateWith ({ { "TransparencyLevel", "lots" } }), 0.5f, false, yellow, true, "TransparencyLevel" },
        { "not finite", StateWith ({ { "TransparencyLevel", std::numeric_limits<double>::quiet_NaN() } }), 0.5f, false, yellow, true, "TransparencyLevel = \"nan\"" },
        { "huge", StateWith ({ { "TransparencyLevel", 1e300 } }), 1.0f, false, yellow, true, nullptr },
        { "infinite as text", StateWith ({ { "TransparencyLevel", "1e999" } }), 0.5f, false, yellow, true, "TransparencyLevel" },
        { "flag not finite", StateWith ({ { "ShowCables", std::numeric_limits<double>::quiet_NaN() }, { "RandomCableColor", 1e300 } }),
          0.5f, true, yellow, true, nullptr },
        // The text of a NaN colour, "nan", holds one hexadecimal digit.
        { "colour not finite", StateWith ({ { "CableColor", std::numeric_limits<double>::quiet_NaN() } }), 0.5f, false, 0x0000000A, true, nullptr },
        { "flag text", StateWith ({ { "RandomCableColor", "maybe" } }), 0.5f, false, yellow, true, "RandomCableColor" },
        { "alpha kept", StateWith ({ { "CableColor", "80ff0000" }, { "RandomCableColor", true } }), 0.5f, true, 0x80FF0000, true, nullptr },
        { "no digit", StateWith ({ { "CableColor", "zz" } }), 0.5f, false, yellow, true, "CableColor" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One layer serves all cases, so each round starts from the same look; otherwise a value
        // loaded by an earlier case could pass for one that was kept.
        Mgr().SetTransparency (0.5);
        Mgr().SetCableColour (false, juce::Colour (current));
        Mgr().SetShowCables (true);
        CapturingLogger logger;

        Mgr().LoadSettings (c.state);

        EXPECT_FLOAT_EQ (Mgr().GetTransparency(), c.transparency);
        EXPECT_EQ (Mgr().IsRandomColour(), c.random);
        EXPECT_EQ (Mgr().GetCableColour(), juce::Colour (c.colour));
        EXPECT_EQ (Mgr().IsShowingCables(), c.show);

        if (c.logged != nullptr)
            EXPECT_TRUE (logger.Contains (juce::String ("ignored ") + c.logged)) << logger.GetLines().joinIntoString ("\n");
    }
}

TEST_F (CableLook, ALoadedLookReplacesTheCachedPictureOfTheCables)
{
    PlainSettings();
    Mgr().SetTransparency (1.0);
    const auto middle = CableMiddle();
    // Painting here also gives the layer a picture to cache, so the next check would still find
    // the cable if loading a look did not discard it.
    ASSERT_GT (LayerPixel (middle).getAlpha(), 0) << "the cable is drawn where it is expected";

    Mgr().LoadSettings (StateWith ({ { "ShowCables", false } }));
    EXPECT_EQ (LayerPixel (middle).getAlpha(), 0);

    Mgr().LoadSettings (StateWith ({ { "ShowCables", true } }));
    EXPECT_GT (LayerPixel (middle).getAlpha(), 0);
}

TEST_F (CableLook, SettingsReachEveryLayerButOnlyTheApplicationTakesTheLookFromThem)
{
    auto& block = KxPrefs::GetInstance()->cableSettings;

    for (const bool application : { false, true })
    {
        SCOPED_TRACE (application ? "application" : "plug-in");
        std::optional<ScopedApplication> app;

        if (application)
            app.emplace();

        // These look values all differ from the block's, so each getter below shows which source
        // won.
        Mgr().SetTransparency (0.5);
        Mgr().SetCableColour (true, juce::Colour (0xFF112233));
        Mgr().SetShowCables (true);

        block = CableSettings();
        block.animationSpeed = 0.0;
        block.thickness = 0.5;
        block.transparency = 0.75f;
        block.randomColour = false;
        block.colour = juce::Colour (0xFF445566);
        block.showCables = false;

        // The panel's editor hears the closing preferences panel.
        core.guiManager->actionListenerCallback (KxPrefs::prefsChangedMessage);

        // Thickness and animation come from the block in both rounds, and speed 0.0 stops the step
        // timer. The transparency, colour and visibility below follow the block only in the
        // application round.
        EXPECT_FALSE (Settings().animationRunning);
        EXPECT_DOUBLE_EQ (Settings().thickness, 0.5);
        EXPECT_FALSE (Mgr().isTimerRunning (CableMgr::signalStepTimer));
        EXPECT_FLOAT_EQ (Mgr().GetTransparency(), application ? 0.75f : 0.5f);
        EXPECT_EQ (Mgr().IsRandomColour(), ! application);
        EXPECT_EQ (Mgr().GetCableColour(), juce::Colour (application ? 0xFF445566 : 0xFF112233));
        EXPECT_EQ (Mgr().IsShowingCables(), ! application);
    }
}

TEST_F (CableLook, ThePluginStateCarriesTheLayersLookWhenAnEngineIsBound)
{
    Mgr().SetTransparency (0.4);
    juce::ValueTree state ("state");
    core.guiManager->SavePluginStateToValueTree (state);
    ASSERT_TRUE (state.getChildWithName ("cableMgr").isValid()) << state.toXmlString();

    // Moves away from the saved value, so finding 0.4 afterwards proves that the load wrote it.
    Mgr().SetTransparency (0.9);
    core.guiManager->LoadPluginStateFromValueTree (state);
    EXPECT_FLOAT_EQ (Mgr().GetTransparency(), 0.4f);
}
}
