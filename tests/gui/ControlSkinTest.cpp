// Skins: default size and item type rules, exact section and item names, and use counts that
// balance when one skin replaces another.
#include <gtest/gtest.h>

#include "GuiTestControls.h"
#include "TestSupport.h"
#include "gui/ControlSkin.h"
#include "gui/ResourceManager.h"

using namespace GuiTest;

namespace
{
// Builds a bare skin tree with the given properties and a fresh random ID. The ID is there because
// Load treats a tree without one differently, as a later test shows.
juce::ValueTree SkinWithProperties (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree skin ("skin", { { "ID", juce::Uuid().toString() } });

    for (const auto& [key, value] : properties)
        skin.setProperty (key, value, nullptr);

    return skin;
}

// Gives the store's reference count for a resource, or 0 when it holds none. The lookup with false
// takes no use itself, so calling this repeatedly does not disturb the counts being checked.
int Uses (const juce::Uuid& id)
{
    auto* resource = ResourceManager::FindResource (id, false);
    return resource != nullptr ? resource->getReferenceCount() : 0;
}
}

TEST (ControlSkin, DefaultSizeRules)
{
    struct Case
    {
        const char* name;
        // The list does not own its elements. They live as long as the cases array because they
        // are written directly in its initialiser; a list assigned later from a temporary would
        // dangle.
        std::initializer_list<std::pair<const char*, juce::var>> properties;
        int width, height;
    };

    // The size text comes first and needs exactly two tokens. Width and height are the fallback
    // when that text is empty or absent, and both must be plain digits: "320px" with "240" gives 0
    // by 0, not 0 by 240. The exact spelling defaultSize wins over DefaultSize when both are
    // there.
    const Case cases[] = {
        { "defaultSize", { { "defaultSize", "320,240" } }, 320, 240 },
        { "defaultSize wins over DefaultSize", { { "defaultSize", "320,240" }, { "DefaultSize", "1,1" } }, 320, 240 },
        { "DefaultSize", { { "DefaultSize", "100,50" } }, 100, 50 },
        { "defaultsize", { { "defaultsize", "7,8" } }, 7, 8 },
        { "width and height", { { "defaultSize", "" }, { "defaultWidth", "320" }, { "defaultHeight", "240" } }, 320, 240 },
        { "width with a unit", { { "defaultWidth", "320px" }, { "defaultHeight", "240" } }, 0, 0 },
        { "width with a sign", { { "defaultWidth", "-320" }, { "defaultHeight", "240" } }, 0, 0 },
        { "height missing", { { "defaultWidth", "320" } }, 0, 0 },
        { "one token", { { "defaultSize", "320" } }, 0, 0 },
        { "three tokens", { { "defaultSize", "1,2,3" } }, 0, 0 },
        { "text wins over width and height", { { "defaultSize", "1,2" }, { "defaultWidth", "320" }, { "defaultHeight", "240" } }, 1, 2 },
        { "nothing", {}, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new skin for each row, so a size from the row before cannot hide a failed parse.
        ControlSkin skin;
        skin.Load (SkinWithProperties (c.properties));
        EXPECT_EQ (skin.GetDefaultWidth(), c.width);
        EXPECT_EQ (skin.GetDefaultHeight(), c.height);
    }
}

TEST (ControlSkin, ItemTypes)
{
    // Names match in any letter case, and the numbers 1 to 4 are taken as integers or as text.
    // What is unknown or out of range becomes 0: 7, "7", -1, the empty text and the spelling
    // "colour".
    const std::pair<juce::var, int> cases[] = {
        { "image", 1 }, { "Image", 1 }, { 1, 1 }, { "1", 1 }, { "color", 2 }, { "COLOR", 2 }, { "data", 3 },
        { "audio", 4 }, { 4, 4 }, { "3", 3 }, { 7, 0 }, { "7", 0 }, { -1, 0 }, { "", 0 }, { "colour", 0 },
    };

    for (const auto& [type, expected] : cases)
    {
        SCOPED_TRACE (type.toString());
        auto tree = SkinTree (juce::Uuid(), "s", { juce::Uuid() });
        // Overwrites the type of the first item in the first section, which is the one looked up
        // as "knob" and "item0" below.
        tree.getChildWithName ("Sections").getChild (0).getChild (0).setProperty ("Type", type, nullptr);

        ControlSkin skin;
        skin.Load (tree);
        EXPECT_EQ (skin.GetItemType ("knob", "item0"), expected);
    }

    // An item that does not exist gives the same 0 as an item with an unknown type.
    ControlSkin skin;
    skin.Load (SkinTree (juce::Uuid(), "s", {}));
    EXPECT_EQ (skin.GetItemType ("knob", "missing"), 0);
}

TEST (ControlSkin, SectionsAndItemsAreFoundByExactName)
{
    // A default-constructed juce::Uuid is random, not null, so this id can be told apart from the
    // null id that failed lookups return.
    const juce::Uuid imageId;
    auto tree = SkinTree (juce::Uuid(), "Chrome", { imageId });
    tree.getChildWithName ("Sections").getChild (0).getChild (0).setProperty ("Data", "knob.png", nullptr);

    ControlSkin skin;
    ASSERT_TRUE (skin.Load (tree));

    EXPECT_EQ (skin.GetName(), "Chrome");
    EXPECT_EQ (skin.GetSectionCount(), 1);
    EXPECT_EQ (skin.GetSectionName (0), "knob");
    // A failed lookup gives an empty value of its kind instead of an error: an empty name, index
    // -1, a count of 0, a null id or void data. Names differing in letter case, such as "Knob",
    // count as not found.
    EXPECT_EQ (skin.GetSectionName (1), "");
    EXPECT_EQ (skin.FindSection ("knob"), 0);
    EXPECT_EQ (skin.FindSection ("Knob"), -1);
    EXPECT_EQ (skin.GetItemCount (0), 1);
    EXPECT_EQ (skin.GetItemCount (3), 0);
    EXPECT_EQ (skin.GetItemId ("knob", "item0"), imageId);
    EXPECT_TRUE (skin.GetItemId ("knob", "Item0").isNull());
    EXPECT_EQ (skin.GetImageId (0, 0), imageId);
    EXPECT_TRUE (skin.GetImageId (0, 1).isNull());
    EXPECT_EQ (skin.GetItemData ("knob", "item0").toString(), "knob.png");
    EXPECT_TRUE (skin.GetItemData ("back", "item0").isVoid());
}

TEST (ControlSkin, ATreeWithoutAnIdTakesNameAndSizeButNoUses)
{
    // The store is static and shared between tests, so AddUser is paired with RemoveUser at the
    // end and the resources are released in between.
    ResourceManager::AddUser();
    const juce::Uuid imageId;
    juce::ValueTree resources ("resources");
    resources.appendChild (ResourceChild (imageId, 1, PngBytes (2, 2)), nullptr);
    ResourceManager::AddModuleResources (resources);

    auto tree = SkinTree (juce::Uuid::null(), "No id", { imageId });
    // Takes the property away altogether, so the tree has no ID rather than a null one.
    tree.removeProperty ("ID", nullptr);
    tree.setProperty ("defaultSize", "10,20", nullptr);

    {
        ControlSkin skin;
        // Load reports failure, yet the name and the size of 10 by 20 have been read by then. The
        // image's count stays at 1, the store's own use.
        EXPECT_FALSE (skin.Load (tree));
        EXPECT_FALSE (skin.HasId());
        EXPECT_EQ (skin.GetName(), "No id");
        EXPECT_EQ (skin.GetDefaultWidth(), 10);
        EXPECT_EQ (Uses (imageId), 1);
    }

    // Still 1 after the destructor: the skin took no use, so it must not give one back.
    EXPECT_EQ (Uses (imageId), 1);
    ResourceManager::ReleaseResource (imageId);
    ResourceManager::RemoveUser();
}

TEST (ControlSkin, LoadingSkinBAfterSkinABalancesUseCounts)
{
    ResourceManager::AddUser();
    const juce::Uuid shared, onlyA, onlyB, skinA, skinB;
    juce::ValueTree resources ("resources");

    for (const auto& id : { shared, onlyA, onlyB })
        resources.appendChild (ResourceChild (id, 1, PngBytes (2, 2)), nullptr);

    // Skins are resources too, so a loaded skin holds a use of itself as well as of its items. The
    // two lists overlap in shared to show what happens to an item both skins need.
    resources.appendChild (SkinResource (skinA, { shared, onlyA }), nullptr);
    resources.appendChild (SkinResource (skinB, { shared, onlyB }), nullptr);
    ResourceManager::AddModuleResources (resources);

    {
        ControlSkin skin;
        // Each count is the store's 1 plus 1 for the loaded skin.
        ASSERT_TRUE (skin.LoadFromResource (skinA));
        EXPECT_EQ (Uses (skinA), 2);
        EXPECT_EQ (Uses (shared), 2);
        EXPECT_EQ (Uses (onlyA), 2);

        ASSERT_TRUE (skin.LoadFromResource (skinB));
        EXPECT_EQ (Uses (skinA), 1);
        EXPECT_EQ (Uses (onlyA), 1);
        EXPECT_EQ (Uses (skinB), 2);
        EXPECT_EQ (Uses (onlyB), 2);
        EXPECT_EQ (Uses (shared), 2) << "A's use was given back before B took one";

        // Even a load that fails first lets go of the skin held before: B and the shared image
        // drop from 2 to 1.
        EXPECT_FALSE (skin.LoadFromResource (juce::Uuid())) << "an id the store lacks loads nothing";
        EXPECT_EQ (Uses (skinB), 1);
        EXPECT_EQ (Uses (shared), 1);

        // Loads A once more so that the destructor has uses to give back; after the failed load it
        // would have had none.
        skin.LoadFromResource (skinA);
    }

    for (const auto& id : { shared, onlyA, onlyB, skinA, skinB })
    {
        EXPECT_EQ (Uses (id), 1) << "the destructor gave every use back";
        // Gives up the store's own use, the last one, and the resource must then be gone.
        ResourceManager::ReleaseResource (id);
        EXPECT_EQ (ResourceManager::FindResource (id, false), nullptr);
    }

    ResourceManager::RemoveUser();
}

TEST (ControlSkin, AnItemResourceThatArrivesAfterTheLoadIsNotReleasedByTheSkin)
{
    ResourceManager::AddUser();
    const juce::Uuid skinId, lateImage;
    // Picks a name not yet taken, so files left by another run cannot be found in place of this
    // one.
    const auto folder = TestSupport::GetTestRoot().getNonexistentChildFile ("skin-folder", "");
    folder.createDirectory();
    const auto png = PngBytes (2, 2);
    folder.getChildFile ("late.png").replaceWithData (png.getData(), png.getSize());
    ResourceManager::SetResourceFolders ({ folder });

    juce::ValueTree resources ("resources");
    // The skin is registered without its image, so at load time the store has nothing under
    // lateImage for the skin to take a use of.
    resources.appendChild (SkinResource (skinId, { lateImage }), nullptr);
    ResourceManager::AddModuleResources (resources);

    {
        ControlSkin skin;
        ASSERT_TRUE (skin.LoadFromResource (skinId));

        // An image set falls back to the item's file and loads it under the item's id.
        ASSERT_NE (ResourceManager::FindImageFile ("late.png", lateImage), nullptr);
        // The one use comes from loading the file. The skin must remember that it took none, or
        // its destructor would drop the count to 0 and remove an image others may hold.
        EXPECT_EQ (Uses (lateImage), 1);
    }

    EXPECT_EQ (Uses (lateImage), 1) << "the skin gave back only what it took";

    ResourceManager::ReleaseResource (lateImage);
    ResourceManager::ReleaseResource (skinId);
    // The folder list is static as well, so it is emptied before the folder is deleted and the
    // next test does not search there.
    ResourceManager::SetResourceFolders ({});
    ResourceManager::RemoveUser();
    folder.deleteRecursively();
}
