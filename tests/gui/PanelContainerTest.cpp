// The panel as a control and as a component: lookups by name, themes, MPE mode, its background
// from the skin, and the decoration it shows until an engine's code file has been read.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DemoEngineProbe.h"
#include "GuiTestControls.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/EightiesAnimation.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/ResourceManager.h"

using namespace GuiTest;

namespace
{
class PanelContainer : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, the engine before the core, so the core is unbound
    // from the engine first.
    void TearDown() override { BindInProcess (core, nullptr); }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }

    // Makes a control that the fixture owns and the panel merely has registered. Name and id are
    // set before RegisterControl, so the panel first sees the control complete.
    TestControl& Add (const juce::String& name, int id)
    {
        controls.push_back (std::make_unique<TestControl> (&core));
        auto& control = *controls.back();
        control.SetName (name);
        control.SetControlId (id, true);
        Panel().RegisterControl (&control);
        return control;
    }

    KxCore core { nullptr };
    FakeEngine engine;
    // Held by pointer, so the references Add returns stay valid when the vector grows.
    std::vector<std::unique_ptr<TestControl>> controls;
};

/** A panel skin whose "background" section has an image item for each given (item, id). */
juce::ValueTree PanelSkinResource (const juce::Uuid& skinId, std::initializer_list<std::pair<const char*, juce::Uuid>> items)
{
    juce::ValueTree skin ("skin", { { "ID", skinId.toString() }, { "Name", "panel" } });
    juce::ValueTree sections ("Sections"), background ("background");

    for (const auto& [item, id] : items)
        background.appendChild (juce::ValueTree (item, { { "ID", id.toString() }, { "Type", 1 } }), nullptr);

    sections.appendChild (background, nullptr);
    skin.appendChild (sections, nullptr);
    return ResourceChild (skinId, 4, ToBinary (skin));
}

// Calls paint directly, so child components such as the decoration are not drawn. The canvas
// starts transparent, and what the panel leaves unpainted reads as transparent black. The size is
// set first because the choice of background depends on it.
juce::Image Render (KxContainer& panel, int width, int height)
{
    panel.setSize (width, height);
    juce::Image canvas (juce::Image::ARGB, width, height, true);
    juce::Graphics g (canvas);
    panel.paint (g);
    return canvas;
}
}

TEST_F (PanelContainer, FindsControlsByExactNameInIdOrder)
{
    Add ("cutoff", 9);
    Add ("resonance", 6);
    // Registered last but with the lowest id: 4 comes before 9, so this one is found and not the
    // first "cutoff" added.
    auto& lower = Add ("cutoff", 4);

    EXPECT_EQ (Panel().FindControlByName ("cutoff").get(), &lower);
    EXPECT_EQ (Panel().FindControlByName ("Cutoff"), nullptr) << "names are case-sensitive";
    EXPECT_EQ (Panel().FindControlByName ("missing"), nullptr);
}

TEST_F (PanelContainer, ThemesSwitchThePanelAndEveryControlAndTellTheEngine)
{
    BindInProcess (core, &engine);
    // A default-constructed Uuid is a fresh random one, so these ids are distinct and do not
    // collide with resources of other tests.
    const juce::Uuid panelSkin, knobSkin, image;
    juce::ValueTree resources ("resources");
    resources.appendChild (ResourceChild (image, 1, SolidPng (10, 10, juce::Colours::red)), nullptr);
    resources.appendChild (PanelSkinResource (panelSkin, { { "back", image } }), nullptr);
    resources.appendChild (SkinResource (knobSkin, {}), nullptr);
    ResourceManager::AddModuleResources (resources);

    auto info = juce::ValueTree ("info");
    info.appendChild (juce::ValueTree ("themeNames", { { "name0", "Dark" }, { "name1", "Light" } }), nullptr);
    juce::ValueTree controlThemes ("controlThemes");
    // The "_MODULE_" row is for the panel itself and gives a skin id, whereas a control's row
    // gives a skin name that the control resolves.
    controlThemes.appendChild (juce::ValueTree ("_MODULE_", { { "Dark", panelSkin.toString() } }), nullptr);
    controlThemes.appendChild (juce::ValueTree ("cutoff", { { "Dark", "knobDark" }, { "Light", "" } }), nullptr);
    info.appendChild (controlThemes, nullptr);
    Panel().ReadThemeInfo (info);

    EXPECT_EQ (Panel().GetThemeCount(), 2);
    EXPECT_EQ (Panel().GetThemeName (1), "Light");
    // The two names have the indexes 0 and 1; an index past the end or below zero gives an empty
    // string.
    EXPECT_EQ (Panel().GetThemeName (2), "");
    EXPECT_EQ (Panel().GetThemeName (-1), "");

    // This control is added after the theme info was read, so ApplyControlThemes has to hand it
    // its row.
    auto& cutoff = Add ("cutoff", 12);
    cutoff.skinIds["knobDark"] = knobSkin;
    Panel().ApplyControlThemes();
    EXPECT_EQ (cutoff.GetThemeSkin ("Dark"), "knobDark");
    EXPECT_EQ (cutoff.GetThemeSkin ("Light"), "") << "an empty skin name is not recorded";

    Panel().SetTheme ({});
    EXPECT_TRUE (engine.journal.isEmpty()) << "an empty theme sends nothing";
    EXPECT_EQ (Panel().GetCurrentTheme(), "");

    Panel().SetTheme ("Dark");
    EXPECT_EQ (engine.journal, juce::StringArray ({ "47 Dark" }));
    EXPECT_EQ (Panel().GetCurrentTheme(), "Dark");
    EXPECT_EQ (Panel().GetSkin().GetId(), panelSkin) << "the panel's skin names are ids";
    EXPECT_TRUE (Panel().GetBackgroundImages().HasLowQuality());
    EXPECT_EQ (cutoff.GetCurrentSkinName(), "knobDark");

    // The settings' active theme reaches the panel only while an engine is bound, and only
    // when it differs from the current one.
    auto* prefs = KxPrefs::GetInstance();
    // The preferences are one shared instance, so the old theme is put back for the tests that
    // follow.
    const auto previousTheme = prefs->activeTheme;
    prefs->activeTheme = "Light";
    BindInProcess (core, nullptr);
    Panel().OnPrefsChanged();
    BindInProcess (core, &engine);
    Panel().OnPrefsChanged();
    Panel().OnPrefsChanged();
    prefs->activeTheme = previousTheme;

    // Of the three OnPrefsChanged calls only the second adds an entry: at the first no engine is
    // bound, and at the third "Light" is already the current theme.
    EXPECT_EQ (engine.journal, juce::StringArray ({ "47 Dark", "47 Light" }));

    // The panel lets go of its skin before the test releases the uses that adding the resources
    // left.
    Panel().UnloadModule();
    EXPECT_FALSE (Panel().HasSkin());
    ResourceManager::ReleaseResource (image);
    ResourceManager::ReleaseResource (panelSkin);
    ResourceManager::ReleaseResource (knobSkin);
}

TEST_F (PanelContainer, MpeModeReachesTheEngine)
{
    BindInProcess (core, &engine);
    Panel().SetMpeMode (true);
    Panel().SetMpeMode (false);
    // Each switch sends two calls, 44 with the new value and then 46, so on and off make four
    // entries.
    EXPECT_EQ (engine.journal, juce::StringArray ({ "44 v=1", "46", "44 v=0", "46" }));

    BindInProcess (core, nullptr);
    Panel().SetMpeMode (true);
    // With no engine bound the call is harmless and the journal keeps its four entries.
    EXPECT_EQ (engine.journal.size(), 4);
}

TEST_F (PanelContainer, TheBackgroundIsTheSkinsImageForTheSizeOnScreenElseTheTile)
{
    const juce::Uuid low, high, broken, lowOnly, both, brokenSkin;
    juce::ValueTree resources ("resources");
    resources.appendChild (ResourceChild (low, 1, SolidPng (100, 60, juce::Colours::red)), nullptr);
    resources.appendChild (ResourceChild (high, 1, SolidPng (200, 120, juce::Colours::blue)), nullptr);
    // Eight bytes of plain text, the terminator left out, which no image format can decode.
    resources.appendChild (ResourceChild (broken, 1, juce::MemoryBlock ("no image", 8)), nullptr);
    resources.appendChild (PanelSkinResource (lowOnly, { { "back", low } }), nullptr);
    resources.appendChild (PanelSkinResource (both, { { "back", low }, { "back hi-res", high } }), nullptr);
    resources.appendChild (PanelSkinResource (brokenSkin, { { "back", broken } }), nullptr);
    ResourceManager::AddModuleResources (resources);

    const auto tileImage = KxContainer::GetBuiltInTile();
    // The built-in tile repeats across the panel: x = 105 falls 5 pixels into a later repeat and
    // so matches the tile's own (5, 5).
    EXPECT_EQ (Render (Panel(), 150, 100).getPixelAt (105, 5), tileImage.getPixelAt (5, 5)) << "without a skin";

    struct Case
    {
        const char* what;
        juce::Uuid skin;
        int width, height;
        juce::Colour inside, outside;   // at (10, 10), and at (120, 80) beyond a 100 x 60 image
    };

    // A panel of 150 x 60 is wider than the 100 x 60 "back" but no higher, and still gets it. At
    // 150 x 100 it is larger both ways and gets the 200 x 120 image, which at half size covers 100
    // x 60 again, so (120, 80) stays transparent. An undecodable "back" falls back to the tile,
    // which does reach that point.
    const Case cases[] =
    {
        { "only back: drawn 1:1", lowOnly, 150, 100, juce::Colours::red, juce::Colours::transparentBlack },
        { "both, not larger than back", both, 90, 50, juce::Colours::red, juce::Colours::transparentBlack },
        { "both, as high as back", both, 150, 60, juce::Colours::red, juce::Colours::transparentBlack },
        { "both, larger than back: hi-res at half size", both, 150, 100, juce::Colours::blue, juce::Colours::transparentBlack },
        { "back that is no image", brokenSkin, 150, 100, tileImage.getPixelAt (10, 10), tileImage.getPixelAt (20, 80) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One panel goes through all the cases, so a background kept from the previous skin would
        // show up as a wrong colour.
        Panel().SetSkinId (c.skin);
        const auto picture = Render (Panel(), c.width, c.height);

        EXPECT_EQ (picture.getPixelAt (10, 10), c.inside);

        // In the 90 x 50 and 150 x 60 pictures this point lies outside. JUCE answers transparent
        // black there, so the check would pass without proving anything.
        if (c.width > 120 && c.height > 80)
            EXPECT_EQ (picture.getPixelAt (120, 80), c.outside);
    }

    // A background that cannot be drawn keeps no use of its resource: only the skin holds one.
    auto* brokenResource = ResourceManager::FindResource (broken, false);
    ASSERT_NE (brokenResource, nullptr);
    // The broken skin came last and is still set: one use is from adding the resources, the other
    // is the skin's. A third would mean that the failed background kept its own.
    EXPECT_EQ (brokenResource->getReferenceCount(), 2);

    Panel().UnloadModule();
    // The remaining use keeps the resource alive, so the pointer is still good after the unload.
    // The loop below gives that last use back.
    EXPECT_EQ (brokenResource->getReferenceCount(), 1);
    EXPECT_EQ (ResourceManager::FindResource (low, false)->getReferenceCount(), 1) << "the images' uses are given back";

    for (const auto& id : { low, high, broken, lowOnly, both, brokenSkin })
        ResourceManager::ReleaseResource (id);
}

TEST_F (PanelContainer, TheDecorationCoversThePanelUntilACodeFileHasBeenRead)
{
    auto* decoration = Panel().GetDecoration();
    ASSERT_NE (decoration, nullptr);
    EXPECT_TRUE (decoration->isVisible());
    EXPECT_EQ (decoration->getParentComponent(), &Panel());
    EXPECT_TRUE (decoration->IsArtworkLoaded());
    EXPECT_TRUE (decoration->isTimerRunning (EightiesAnimation::timerId));

    // Resizing the panel has to resize the decoration with it, or part of the panel would show
    // uncovered.
    Panel().setSize (300, 200);
    EXPECT_EQ (decoration->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    // A file that cannot be read leaves it.
    EXPECT_FALSE (Panel().LoadCodeRezFile (TestSupport::GetTestRoot().getChildFile ("missing.datafile").getFullPathName()));
    EXPECT_NE (Panel().GetDecoration(), nullptr);

    // The developer path's resource file.
    const auto rezFile = TestSupport::GetTestRoot().getChildFile ("panel.resource");
    // The smallest resource tree, in binary form, is enough: it is a successful read that counts,
    // not the content.
    const auto rez = ToBinary (DataFileFormat::MakeMinimalRez());
    ASSERT_TRUE (rezFile.replaceWithData (rez.getData(), rez.getSize()));
    EXPECT_TRUE (Panel().LoadRezFile (rezFile.getFullPathName()));
    // Asked for anew, because the pointer taken at the start must not be used once the load has
    // removed the decoration.
    EXPECT_EQ (Panel().GetDecoration(), nullptr);
    rezFile.deleteFile();
}

class PanelWithEngine : public TestSupport::EngineTest {};

TEST_F (PanelWithEngine, BindingTheEngineRemovesTheDecorationAndSnapshotsTheDefaultState)
{
    auto* core = processor->GetCore();
    auto* panel = core->guiManager->GetContainer();
    // The fixture has already bound a real engine by now, so there is no earlier moment to look
    // at, only the result.
    EXPECT_EQ (panel->GetDecoration(), nullptr);

    const auto counters = TestSupport::ReadEngineCounters (*processor);
    // The counts are indexed by opcode. One begin and one end show a single complete load; a
    // repeated or unfinished one would make a count differ from 1.
    EXPECT_EQ (counters.dispatchCounts[(int) KxModuleOpcode::BeginStateLoad], 1) << "the engine hears its own initial state once";
    EXPECT_EQ (counters.dispatchCounts[(int) KxModuleOpcode::EndStateLoad], 1);

    int size = 0;
    // GetState returns the data and writes its length through the pointer, so size is valid only
    // after this call.
    const void* state = core->module->GetState (&size);
    const auto* blob = panel->GetDefaultState().getProperty ("ModuleStateData").getBinaryData();
    // getBinaryData gives null when the property is absent or not binary, so this has to stop the
    // test before the dereference below.
    ASSERT_NE (blob, nullptr);
    // Compares length and bytes with the engine's present state, which therefore must not have
    // changed since the snapshot.
    EXPECT_EQ (*blob, juce::MemoryBlock (state, (size_t) size));
}
