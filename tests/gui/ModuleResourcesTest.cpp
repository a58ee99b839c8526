// The engine's resources, skin names and themes from its resource tree.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"
#include "gui/ResourceManager.h"

namespace
{
// Properties are set without an undo manager. Children are appended by the caller, and since a
// ValueTree is a shared handle, an appended tree and the caller's variable remain the same node.
juce::ValueTree Tree (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree (type);

    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);

    return tree;
}

class ModuleResources : public ::testing::Test
{
protected:
    // Must stay declared before container, whose initialiser reads core; members are initialised
    // in declaration order.
    KxCore core { nullptr };
    KxContainer& container = *core.guiManager->GetContainer();
};
}

TEST_F (ModuleResources, ThemeNamesRunFromZeroUntilTheFirstMissingNumber)
{
    auto info = Tree ("info", {});
    // "name2" is left out on purpose: counting goes name0, name1 and then stops, so "Lost" under
    // name3 must not show up.
    info.appendChild (Tree ("themeNames", { { "name0", "Dark" }, { "name1", "Light" }, { "name3", "Lost" },
                                            { "default_theme", "Light" } }), nullptr);
    auto controlThemes = Tree ("controlThemes", {});
    // The "_MODULE_" child holds the panel's own skins, with the theme name as property name and
    // the skin name as value.
    controlThemes.appendChild (Tree ("_MODULE_", { { "Dark", "panelDark" }, { "Light", "" } }), nullptr);
    controlThemes.appendChild (Tree ("cutoff", { { "Dark", "knobDark" } }), nullptr);
    info.appendChild (controlThemes, nullptr);

    EXPECT_TRUE (container.ReadThemeInfo (info));

    EXPECT_EQ (container.GetThemeNames(), juce::StringArray ({ "Dark", "Light" }));
    EXPECT_EQ (container.GetDefaultTheme(), "Light");
    // ValueTree equality compares the underlying node, not the contents, so this holds only if the
    // container keeps the very tree it was given. An equal copy would fail.
    EXPECT_EQ (container.GetControlThemes(), controlThemes);
    EXPECT_EQ (container.GetPanelThemeSkin ("Dark"), "panelDark");
    EXPECT_EQ (container.GetPanelThemeSkin ("Light"), "");

    // Without number 0 the names are cleared; the control themes stay as they were.
    auto second = Tree ("info", {});
    second.appendChild (Tree ("themeNames", { { "name1", "Other" } }), nullptr);
    // An empty but different tree, so the check below would notice if it had replaced the first
    // one.
    second.appendChild (Tree ("controlThemes", {}), nullptr);
    container.ReadThemeInfo (second);

    EXPECT_TRUE (container.GetThemeNames().isEmpty());
    EXPECT_EQ (container.GetControlThemes(), controlThemes);

    // Without "themeNames" nothing changes.
    container.ReadThemeInfo (Tree ("info", {}));
    EXPECT_EQ (container.GetControlThemes(), controlThemes);
}

TEST_F (ModuleResources, SkinLookupByTypeAndNameInAnyLetterCase)
{
    // Default construction makes a random id, so these three differ from each other and from null.
    const juce::Uuid knobSkin, sliderSkin, replaced;
    // Each child is named after a control type and maps skin names to resource ids. The cases
    // below show that an empty type searches across the types, while an unknown type finds
    // nothing.
    auto lookup = Tree ("resourceLookup", {});
    lookup.appendChild (Tree ("knob", { { "Big", knobSkin.toString() } }), nullptr);
    lookup.appendChild (Tree ("horiz-slider", { { "Thin", sliderSkin.toString() } }), nullptr);
    container.ReadSkinLookup (lookup);

    struct Case { const char* skin; const char* type; juce::Uuid expected; };
    const Case cases[] =
    {
        { "Big", "knob", knobSkin },
        { "bIG", "knob", knobSkin },
        { "Big", "horiz-slider", juce::Uuid::null() },
        { "Big", "no-such-type", juce::Uuid::null() },
        { "Missing", "knob", juce::Uuid::null() },
        { "Thin", "", sliderSkin },
        { "Missing", "", juce::Uuid::null() },
    };

    for (const auto& c : cases)
    {
        // Starts out as a random id, so a case that expects null passes only if the lookup itself
        // writes null on a miss.
        juce::Uuid id;
        container.LookupSkinId (id, c.skin, c.type);
        EXPECT_EQ (id, c.expected) << c.skin << " / " << c.type;
    }

    // The name differs from the stored "Big" only in letter case, so the new id must take the
    // place of the old one when "Big" is looked up.
    container.AddSkinLookup ("big", replaced.toString(), "knob");
    juce::Uuid id;
    container.LookupSkinId (id, "Big", "knob");
    EXPECT_EQ (id, replaced);

    // A new lookup replaces the old one whole.
    container.ReadSkinLookup (Tree ("resourceLookup", {}));
    // id still holds the replaced id from the lookup above, so null here again has to come from
    // the lookup.
    container.LookupSkinId (id, "Thin", "");
    EXPECT_EQ (id, juce::Uuid::null());
}

TEST (ModuleResourcesOfBoundEngines, ANewEngineGetsItsResourcesAndTheOldOnesAreGivenBack)
{
    const juce::Uuid first, shared, second;
    // Builds the smallest engine data that carries one resource per id, in the order given. The
    // five bytes of content are the same for each, so the resources differ only by id.
    const auto rezWith = [] (std::initializer_list<juce::Uuid> ids)
    {
        auto rez = DataFileFormat::MakeMinimalRez();
        juce::ValueTree resources ("resources");

        for (const auto& id : ids)
            resources.appendChild (Tree ("resource", { { "id", id.toString() }, { "type", 2 },
                                                       { "data", juce::MemoryBlock ("bytes", 5) } }), nullptr);

        rez.appendChild (resources, nullptr);
        return rez;
    };

    const auto file = TestSupport::GetTestRoot().getChildFile ("resources.datafile");
    // Both engines are written to the same path, so the second call loads new content from a file
    // name the container has already seen.
    const auto bind = [&] (KxContainer& container, const juce::ValueTree& rez)
    {
        const auto bytes = TestSupport::MakeDataFile (rez);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_TRUE (container.LoadCodeRezFile (file.getFullPathName())) << container.GetLastBindError();
    };

    // Asks the static lookup rather than a container, so it tells whether a resource is still
    // registered at all, not which engine brought it.
    const auto present = [] (const juce::Uuid& id) { return ResourceManager::FindResource (id, false) != nullptr; };

    {
        KxCore core { nullptr };
        auto& container = *core.guiManager->GetContainer();

        bind (container, rezWith ({ first, shared }));
        EXPECT_EQ (container.GetModuleResourceIds(), juce::Array<juce::Uuid> ({ first, shared }));
        EXPECT_TRUE (present (first));
        EXPECT_TRUE (present (shared));

        // There is no unload in between: binding over a running engine has to release the old
        // resources itself. Going from { first, shared } to { shared, second } drops first, keeps
        // shared and adds second.
        bind (container, rezWith ({ shared, second }));
        EXPECT_EQ (container.GetModuleResourceIds(), juce::Array<juce::Uuid> ({ shared, second }));
        EXPECT_FALSE (present (first)) << "the first engine's resources are given back";
        EXPECT_TRUE (present (shared)) << "the resource both engines use stays";
        EXPECT_TRUE (present (second));

        // Now no engine uses shared any more, so it goes together with second, although the
        // container is still alive.
        container.UnloadModule();
        EXPECT_FALSE (present (shared));
        EXPECT_FALSE (present (second));
    }

    // Deleted after the inner scope has ended, when the core that loaded the file is already
    // destroyed.
    file.deleteFile();
}
