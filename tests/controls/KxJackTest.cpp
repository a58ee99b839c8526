// The jack: its type table, connect mode, its menu, and a cable drawn with shadow and 3D rim.
#include <gtest/gtest.h>

#include "CableFixture.h"
#include "controls/CableDrawing.h"

namespace KxJackTests
{
using namespace ControlTest;

namespace
{
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

// Adds nothing to the fixture; it only gives these tests a suite name of their own, so jacks,
// manager and settings all come from CableFixture.
class Jacks : public CableFixture {};

TEST_F (Jacks, TheTypeChoosesSkinPartnerAndCableKind)
{
    struct Case
    {
        int type;
        const char* typeName;
        int partner, kind;
    };

    // Known types pair up as 0 with 1, 2 with 3 and 4 with 5, and both members of a pair share one
    // cable kind. The last two rows lie on either side of that range: 7 and -1 both fall back to
    // "jack", partner 2, kind 0.
    const Case cases[] = {
        { 0, "jack", 1, 0 }, { 1, "jack", 0, 0 }, { 2, "midijack", 3, 1 }, { 3, "midijack", 2, 1 },
        { 4, "polyjack", 5, 2 }, { 5, "polyjack", 4, 2 }, { 7, "jack", 2, 0 }, { -1, "jack", 2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto& jack = MakeJack ("j", c.type, 0, 0);
        EXPECT_EQ (jack.GetTypeName(), c.typeName);
        EXPECT_EQ (jack.GetPartnerType(), c.partner);
        EXPECT_EQ (KxJack::CableKindOf (c.type), c.kind);
        EXPECT_EQ (jack.GetPlugSize(), KxJack::initialPlugSize);
        // Every pass reuses the name "j", so comparing addresses shows that the control id leads
        // to the jack of this pass and not to an earlier one.
        EXPECT_EQ (Mgr().FindJack (jack.GetControlId()), &jack);
    }
}

TEST_F (Jacks, CtrlPressStartsConnectModeAndReleasingCtrlEndsIt)
{
    auto& jack = MakeJack ("j", 0, 10, 10);
    jack.mouseDown (MouseAt (jack, { 4, 4 }, ctrlLeft, { 4, 4 }));
    EXPECT_TRUE (Mgr().IsConnectMode());

    // A drag in connect mode starts no cable drag.
    jack.mouseDrag (MouseAt (jack, { 40, 4 }, ctrlLeft, { 4, 4 }));
    // The pointer is now 36 px from the press, yet no drag begins. The manager also still counts
    // as idle, so connect mode by itself is not a busy state.
    EXPECT_FALSE (jack.IsDraggingCable());
    EXPECT_TRUE (Mgr().IsIdle());

    // Empty modifiers stand for Ctrl being let go. No mouseUp has been sent, so it is the key and
    // not the button that ends the mode.
    jack.modifierKeysChanged ({});
    EXPECT_FALSE (Mgr().IsConnectMode());

    // Outside connect mode the first drag event starts the drag; the release ends it.
    jack.mouseDown (MouseAt (jack, { 4, 4 }, left, { 4, 4 }));
    // One pixel of movement is enough, as there is no minimum drag distance.
    jack.mouseDrag (MouseAt (jack, { 5, 4 }, left, { 4, 4 }));
    EXPECT_TRUE (jack.IsDraggingCable());
    EXPECT_FALSE (Mgr().IsIdle());
    jack.mouseUp (MouseAt (jack, { 5, 4 }, left, { 4, 4 }));
    EXPECT_FALSE (jack.IsDraggingCable());
    EXPECT_TRUE (Mgr().IsIdle());
}

TEST_F (Jacks, HoveringAJackMakesItTheLayersHoverJack)
{
    auto& jack = MakeJack ("j", 0, 10, 10);
    jack.mouseEnter (MouseAt (jack, { 4, 4 }, {}, { 4, 4 }));
    EXPECT_TRUE (jack.IsHovered());
    EXPECT_EQ (Mgr().GetHoverJack(), &jack);

    jack.mouseExit (MouseAt (jack, { 40, 4 }, {}, { 40, 4 }));
    EXPECT_FALSE (jack.IsHovered());
    EXPECT_EQ (Mgr().GetHoverJack(), nullptr);
}

TEST_F (Jacks, TheMenuOfAFreeJackSetsTheGlobalColourWithoutUndo)
{
    auto& jack = MakeJack ("j", 0, 10, 10);
    // Declared before the menu so that it is destroyed after it, which keeps the picker alive for
    // as long as the menu may refer to it.
    juce::ReferenceCountedObjectPtr<PopupColorPicker> picker;
    const auto menu = jack.BuildMenu (picker);
    juce::PopupMenu::MenuItemIterator items (menu);

    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Set Global Cable Color");
    EXPECT_TRUE (items.getItem().isEnabled);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Disconnect Cable");
    EXPECT_FALSE (items.getItem().isEnabled);

    auto& undo = core.guiManager->GetUndoManager();
    // Starts from an empty history, so canUndo() below answers for the colour change alone and not
    // for the setup.
    undo.clearUndoHistory();
    jack.ApplyMenuResult (KxJack::colourItem, false, juce::Colour (0xff102030));

    EXPECT_EQ (Mgr().GetCableColour(), juce::Colour (0xff102030));
    EXPECT_FALSE (Mgr().IsRandomColour());
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (Jacks, DisconnectFromTheMenuOpensItsTransactionAndRemovesTheCable)
{
    auto& out = MakeJack ("out", 1, 10, 10);
    auto& in = MakeJack ("in", 0, 100, 10);
    auto* cable = Mgr().ConnectJacks (out.GetControlId(), in.GetControlId(), false, nullptr);

    juce::ReferenceCountedObjectPtr<PopupColorPicker> picker;
    const auto menu = in.BuildMenu (picker);
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Set Cable Color");
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isEnabled);

    // The same item id that set the global colour on a free jack now recolours the connected
    // cable. This has to run before the disconnect, after which the cable pointer must not be
    // used.
    in.ApplyMenuResult (KxJack::colourItem, false, juce::Colour (0xff445566));
    EXPECT_EQ (cable->GetBaseColour(), juce::Colour (0xff445566));
    EXPECT_EQ (cable->GetDisplayColour(), juce::Colour (0xff445566));

    in.ApplyMenuResult (KxJack::disconnectItem, false, {});
    EXPECT_EQ (Mgr().GetNumCables(), 0);
    // Id 0 means that no cable is attached; the far end is checked because the command was given
    // on the other jack.
    EXPECT_EQ (out.GetCableId(), 0);
    EXPECT_EQ (core.guiManager->GetUndoManager().getCurrentTransactionName(), "Disconnect Cable");
}

//==============================================================================
// A cable at rest between two 64 px jacks: width 16, so the rim is 16 px, the core 11 px and the
// shadow 16 px moved by (7, 7). At the curve's lowest point the normal is vertical.
TEST_F (Jacks, ACableIsDrawnWithItsShadowRimAndCore)
{
    PlainSettings();
    auto& a = MakeJack ("a", 1, 68, 68, 64);
    auto& b = MakeJack ("b", 0, 468, 68, 64);
    const juce::Colour colour (0xff20a0f0);
    auto* cable = Mgr().ConnectJacks (a.GetControlId(), b.GetControlId(), false, &colour);
    // Every offset below depends on this width. The rim reaches 8 px from the centre line and the
    // core 5.5 px, so dy 4 is core and dy 7 is rim. The shadow's centre lies 7 px lower and covers
    // about -1 to 15, so dy 12 shows shadow alone and dy 20 background.
    ASSERT_FLOAT_EQ (cable->GetWidth(), 16.0f);

    // Both jacks sit at the same height, so the curve is symmetrical and half its length is its
    // lowest point.
    const auto lowest = cable->GetPath().getPointAlongPath (cable->GetLength() * 0.5f);
    const int x = juce::roundToInt (lowest.x), y = (int) lowest.y;

    struct Case
    {
        bool threeD, shadows;
        std::vector<std::pair<int, juce::Colour>> pixels;   // dy from the lowest point -> colour
    };

    // The rim is the cable colour times 5/7, cut to whole numbers: 32, 160, 240 become 22, 114,
    // 171.
    const auto rim = juce::Colour ((juce::uint8) (0x20 * 0.71428573f), (juce::uint8) (0xa0 * 0.71428573f), (juce::uint8) (0xf0 * 0.71428573f));
    // Black at 38/255 over white gives a grey of about 217.
    const auto shadow = juce::Colour::greyLevel (1.0f).interpolatedWith (juce::Colours::black, 38.0f / 255.0f);

    const Case cases[] = {
        { true, true, { { 0, colour }, { 4, colour }, { -7, rim }, { 7, rim }, { 12, shadow }, { 20, juce::Colours::white } } },
        { false, true, { { 0, colour }, { 7, colour }, { -7, colour }, { 12, shadow } } },
        { true, false, { { 0, colour }, { 7, rim }, { 12, juce::Colours::white } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.threeD ? "3D" : "flat") + (c.shadows ? " shadow" : ""));
        // The same cable is drawn in each pass, so these switches must take effect at drawing
        // time.
        Settings().threeD = c.threeD;
        Settings().shadows = c.shadows;

        juce::Image image (juce::Image::RGB, 600, 300, true);
        {
            // The inner scope destroys the Graphics before pixels are read, so that all drawing
            // has reached the image.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            cable->DrawPath (g, 1.0f);
        }

        for (const auto& [dy, expected] : c.pixels)
        {
            const auto got = image.getPixelAt (x, y + dy);
            EXPECT_NEAR (got.getRed(), expected.getRed(), 2) << dy;
            EXPECT_NEAR (got.getGreen(), expected.getGreen(), 2) << dy;
            EXPECT_NEAR (got.getBlue(), expected.getBlue(), 2) << dy;
        }
    }

    // Half opacity blends the core over the background.
    Settings().threeD = false;
    Settings().shadows = false;
    juce::Image image (juce::Image::RGB, 600, 300, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        cable->DrawPath (g, 0.5f);
    }
    // Red goes from 255 about halfway to 32, giving roughly 143. Red is the channel to check
    // because it differs most between white and this colour.
    const auto blended = juce::Colours::white.interpolatedWith (colour, 128.0f / 255.0f);
    EXPECT_NEAR (image.getPixelAt (x, y).getRed(), blended.getRed(), 2);

    // Outside the clip nothing is drawn.
    juce::Image clipped (juce::Image::RGB, 600, 300, true);
    {
        juce::Graphics g (clipped);
        g.fillAll (juce::Colours::white);
        g.reduceClipRegion (0, 0, 20, 20);
        cable->DrawPath (g, 1.0f);
    }
    EXPECT_EQ (clipped.getPixelAt (x, y), juce::Colours::white);
}

TEST_F (Jacks, TheLayerDrawsTheHoveredJacksCableOpaqueOverTheOthers)
{
    PlainSettings();
    Settings().shadows = false;
    Settings().threeD = false;
    auto& a = MakeJack ("a", 1, 68, 68, 64);
    auto& b = MakeJack ("b", 0, 468, 68, 64);
    const juce::Colour colour (0xff2040f0);
    auto* cable = Mgr().ConnectJacks (a.GetControlId(), b.GetControlId(), false, &colour);
    Mgr().SetTransparency (0.5);
    const auto lowest = cable->GetPath().getPointAlongPath (cable->GetLength() * 0.5f).roundToInt();

    // The returned image is a shared handle to the pixels just painted, and g is gone before the
    // caller reads them.
    const auto render = [this]
    {
        juce::Image image (juce::Image::RGB, 800, 600, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        Mgr().GetCableDrawer().paint (g);
        return image;
    };

    // Any see-through blend with white lifts red above 0x20.
    EXPECT_NE (render().getPixelAt (lowest.x, lowest.y).getRed(), colour.getRed()) << "see-through";
    // Hovering one end is enough to make the whole cable opaque, although the transparency setting
    // stays at 0.5.
    Mgr().SetHoverJack (b.GetControlId());
    EXPECT_NEAR (render().getPixelAt (lowest.x, lowest.y).getRed(), colour.getRed(), 2) << "opaque";
}
}
}
