// The cable colour and transparency items in the toolbar of an instance with patch cables: opening
// and closing their popups, what a choice does to the cable manager, and the refresh that writes
// the manager's values back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "controls/CableMgr.h"
#include "controls/ControlFixture.h"
#include "controls/KxSlider.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "windows/CableToolbarItems.h"
#include "windows/ColorSquare.h"
#include "windows/KxToolbar.h"

using ControlTest::MouseAt;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

class CableItemsTest : public ::testing::Test
{
protected:
    // The engine must be installed before the processor is created. The two raw pointers belong to
    // the processor's core and are valid until TearDown resets it.
    void SetUp() override
    {
        TestSupport::InstallDemoEngine();
        processor = TestSupport::CreateProcessor();
        root = processor->GetCore()->guiManager.get();
        cables = root->GetContainer()->GetCableMgr();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use this pointer without checking it.
        ASSERT_NE (cables, nullptr);
        // Fixed sizes make the expected item and popup bounds exact; 37 is also the toolbar depth
        // used in the size checks.
        root->setBounds (0, 0, 1200, 700);
        Toolbar().setSize (1200, 37);
    }

    void TearDown() override
    {
        // The processor goes before the engine it was created with.
        processor.reset();
        TestSupport::RemoveDemoEngine();
    }

    KxToolbar& Toolbar() { return root->GetToolbar(); }
    CustomToolbarColorPicker& ColourItem() { return *dynamic_cast<CustomToolbarColorPicker*> (Toolbar().FindItem (18)); }
    CustomTransparencyButton& TransparencyItem() { return *dynamic_cast<CustomTransparencyButton*> (Toolbar().FindItem (17)); }

    /** A press and release on an item, as the display delivers them: the press also reaches an open
        popup through the desktop's global listeners. */
    void ClickColourItem()
    {
        auto& item = ColourItem();
        const auto event = MouseAt (item, { 20, 18 }, left, { 20, 18 });
        // The call goes through the base class because JUCE's Button keeps its own mouseDown
        // protected.
        static_cast<juce::Component&> (item).mouseDown (event);

        // The second delivery happens only while the palette is open, since a closed one does not
        // listen to the desktop. It comes after the item's own press, so the item sees the press
        // while the palette is still open.
        if (ColourItem().IsPaletteOpen())
            ColourItem().GetSwatch().GetPicker().mouseDown (event);

        // triggerClick only posts a message, so the click takes effect while the messages are
        // pumped.
        item.triggerClick();
        TestSupport::PumpMessages (30);
    }

    void ClickTransparencyItem()
    {
        auto& item = TransparencyItem();
        const auto event = MouseAt (item, { 20, 18 }, left, { 20, 18 });
        item.mouseDown (event);

        // A popup that has a parent component counts as open. The press then goes to the item
        // first and to the popup second, as for the colour item.
        if (item.GetPopup().getParentComponent() != nullptr)
            item.GetPopup().mouseDown (event);

        item.mouseUp (event);
        TestSupport::PumpMessages (30);
    }

    // As a member it is constructed before SetUp runs, so the feature is already on when the
    // processor is created. Being declared first, it is also destroyed last.
    const TestSupport::ScopedCablesFeature cablesOn;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    GuiManager* root = nullptr;
    CableMgr* cables = nullptr;
};
}

TEST_F (CableItemsTest, TheCableItemsStandInTheDefaultToolbar)
{
    for (int id : { 17, 18, 19 })
        EXPECT_GE (Toolbar().IndexOfItem (id), 0) << id;

    int preferred = 0, minimum = 0, maximum = 0;
    EXPECT_TRUE (ColourItem().getToolbarItemSizes (37, false, preferred, minimum, maximum));
    // Preferred, minimum and maximum are equal, so the toolbar can neither stretch nor shrink the
    // item.
    EXPECT_EQ (std::vector<int> ({ preferred, minimum, maximum }), std::vector<int> ({ 40, 40, 40 }));
    EXPECT_FALSE (ColourItem().getToolbarItemSizes (37, true, preferred, minimum, maximum)) << "vertical";
    // In an item of 40 by 37, (40 - 16) / 2 = 12 less 1 gives x 11, and (37 - 16) / 2 rounds down
    // to y 10.
    EXPECT_EQ (ColourItem().GetSwatch().getBounds(), juce::Rectangle<int> (11, 10, 16, 16)) << "centred, 1 pixel left";
    EXPECT_EQ (ColourItem().getTooltip(), "Cable Color");
}

TEST_F (CableItemsTest, ThePaletteOpensUnderTheItemAndAClickWhileOpenOnlyClosesIt)
{
    ClickColourItem();
    auto& picker = ColourItem().GetSwatch().GetPicker();
    ASSERT_TRUE (ColourItem().IsPaletteOpen());
    EXPECT_EQ (picker.getParentComponent(), root) << "inside the editor";
    // The palette's top left corner sits at the item's bottom left corner, converted into the
    // editor root's coordinates.
    EXPECT_EQ (picker.getPosition(), root->getLocalPoint (&ColourItem(), juce::Point<int> (0, ColourItem().getHeight())));

    // The press closes the palette, and the release that follows must not open it again. The third
    // click shows that this holds for one click only.
    ClickColourItem();
    EXPECT_FALSE (ColourItem().IsPaletteOpen()) << "the click only closed it";
    ClickColourItem();
    EXPECT_TRUE (ColourItem().IsPaletteOpen()) << "the next click opens it again";
    // A press far outside closes the palette, so it is no longer open when the fixture is torn
    // down.
    picker.mouseDown (MouseAt (*root, { 1100, 600 }, left, { 1100, 600 }));
    TestSupport::PumpMessages (30);
}

TEST_F (CableItemsTest, ChoosingRandomThenASwatchSwitchesTheCableManager)
{
    // A known starting state, neither random nor the swatch's colour; UpdateItems carries it from
    // the manager into the toolbar.
    cables->SetCableColour (false, juce::Colours::orange);
    Toolbar().UpdateItems();
    ClickColourItem();
    auto& picker = ColourItem().GetSwatch().GetPicker();
    ASSERT_TRUE (ColourItem().IsPaletteOpen());

    picker.GetRandomButton().triggerClick();
    TestSupport::PumpMessages (50);
    EXPECT_FALSE (ColourItem().IsPaletteOpen());
    EXPECT_TRUE (ColourItem().IsRandom());
    EXPECT_TRUE (cables->IsRandomColour());

    // Swatch (column 14, row 2) of the palette.
    ClickColourItem();
    // The point is x 5 + 252 + 8 = 265, y 4 + 36 + 8 = 48. The event belongs to the picker itself,
    // so these are palette coordinates.
    picker.mouseDown (MouseAt (picker, { 5 + 18 * 14 + 8, 4 + 18 * 2 + 8 }, left, { 5 + 18 * 14 + 8, 4 + 18 * 2 + 8 }));
    TestSupport::PumpMessages (50);
    EXPECT_FALSE (cables->IsRandomColour());
    EXPECT_EQ (cables->GetNewCableColour().getARGB(), 0xffeb098eu);

    // The refresh writes the manager's colour back into the swatch.
    cables->SetCableColour (false, juce::Colour (0xff123456));
    Toolbar().UpdateItems();
    EXPECT_EQ (ColourItem().GetColour().getARGB(), 0xff123456u);
    EXPECT_FALSE (ColourItem().IsRandom());
}

TEST_F (CableItemsTest, TheTransparencySliderDrivesTheCableManager)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display: the popup counts as open while it shows";

    // The editor root on screen, as in an open editor.
    root->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    root->setVisible (true);
    // The guard takes the root off the desktop on every way out, including a failed ASSERT, and
    // before TearDown destroys it.
    const juce::ScopeGuard offScreen { [this] { root->removeFromDesktop(); } };
    cables->SetTransparency (0.3);
    Toolbar().UpdateItems();
    auto& item = TransparencyItem();
    EXPECT_EQ (item.getTooltip(), "Transparency (30%)");

    ClickTransparencyItem();
    auto& popup = item.GetPopup();
    ASSERT_EQ (popup.getParentComponent(), root);
    EXPECT_EQ (popup.getBounds(),
               juce::Rectangle<int> (121, 33).withPosition (root->getLocalPoint (&item, juce::Point<int> (0, item.getHeight()))));

    // Dragging steps the slider; each step reaches the manager.
    for (double value : { 0.4, 0.5 })
    {
        // The synchronous notification calls the slider's listeners before setValue returns;
        // pumping afterwards lets anything posted by them arrive as well.
        popup.GetSlider().setValue (value, juce::sendNotificationSync);
        TestSupport::PumpMessages (30);
    }

    EXPECT_FLOAT_EQ (cables->GetTransparency(), 0.5f);
    EXPECT_EQ (item.getTooltip(), "Transparency (50%)");
    EXPECT_FALSE (root->GetUndoManager().canUndo()) << "no engine control: nothing to undo";

    // A click on the item while the slider shows only closes it, without a change.
    ClickTransparencyItem();
    EXPECT_EQ (popup.getParentComponent(), nullptr);
    ClickTransparencyItem();
    EXPECT_EQ (popup.getParentComponent(), root);
    // The position is far from the popup in the root's coordinates. No pumping follows, so the
    // popup has to close during the press itself.
    popup.mouseDown (MouseAt (*root, { 1100, 600 }, left, { 1100, 600 }));
    EXPECT_EQ (popup.getParentComponent(), nullptr) << "a press outside closes it";
    EXPECT_FLOAT_EQ (cables->GetTransparency(), 0.5f);

    // Now the other direction: the refresh must reach the popup's slider even while the popup is
    // closed.
    cables->SetTransparency (0.8);
    Toolbar().UpdateItems();
    EXPECT_DOUBLE_EQ (popup.GetValue(), 0.8);
}

TEST_F (CableItemsTest, TheCablesToggleHidesAndShowsThem)
{
    auto* toggle = dynamic_cast<CustomToolbarToggle*> (Toolbar().FindItem (19));
    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->IsOn());
    // The handler is called directly, without a mouse event. After each call the manager and the
    // toggle must agree, first both off and then both on again.
    Toolbar().HandleItemClicked (toggle);
    EXPECT_FALSE (cables->IsShowingCables());
    EXPECT_FALSE (toggle->IsOn());
    Toolbar().HandleItemClicked (toggle);
    EXPECT_TRUE (cables->IsShowingCables());
    EXPECT_TRUE (toggle->IsOn());
}

TEST (CableItemsWithoutCables, TheTransparencyItemStartsAtTheStoredLevel)
{
    // This runs outside the fixture, without the cables feature switched on and with nothing
    // setting a transparency, so the item has to find its starting level by itself.
    KxCore core (nullptr);
    CustomTransparencyButton item (&core, 17, "Transparency");
    EXPECT_NEAR (item.GetPopup().GetValue(), 0.3, 1e-9);
    EXPECT_EQ (item.getTooltip(), "Transparency (30%)");
}
