// The engine's resources, skin names and themes, read from its resource tree.
#include "KxContainer.h"

#include "gui/ResourceManager.h"

bool KxContainer::ReadModuleResources (const juce::ValueTree& resources)
{
    // Must come before the flag is reset: with the flag already false, ids that had been marked as
    // bound would be released here too. Ids still unbound from the last read are given back before
    // the list is replaced.
    ReleaseUnboundResources();
    resourceIds.clear();
    resourceIdsBound = false;

    ResourceManager::AddModuleResources (resources);

    // An id that occurs twice in the tree is listed once, so ReleaseUnboundResources makes one
    // release call for it.
    for (const auto& child : resources)
        resourceIds.addIfNotAlreadyThere (juce::Uuid (child.getProperty ("id").toString()));

    return true;
}

void KxContainer::ReleaseModuleResources()
{
    for (const auto& id : boundResourceIds)
        ResourceManager::ReleaseResource (id);

    // Given back once per unbinding.
    boundResourceIds.clear();
}

void KxContainer::ReleaseUnboundResources()
{
    if (resourceIdsBound)
        return;

    for (const auto& id : resourceIds)
        ResourceManager::ReleaseResource (id);

    resourceIds.clear();
    // Makes a second call do nothing until ReadModuleResources has filled a new list.
    resourceIdsBound = true;
}

void KxContainer::ReadSkinLookup (const juce::ValueTree& lookup)
{
    {
        const juce::ScopedLock sl (skinLookupLock);
        skinLookup.clear();
    }

    // Each child's type name is the outer key, and its properties pair a skin name with an id. A
    // child "Knob" with the property Blue="x" becomes skinLookup["Knob"]["Blue"] = "x".
    for (const auto& type : lookup)
        for (int i = 0; i < type.getNumProperties(); ++i)
        {
            const auto skinName = type.getPropertyName (i);
            AddSkinLookup (skinName.toString(), type.getProperty (skinName).toString(), type.getType().toString());
        }
}

void KxContainer::AddSkinLookup (const juce::String& skinName, const juce::String& idText, const juce::String& typeName)
{
    const juce::ScopedLock sl (skinLookupLock);
    // getReference adds an empty set for a type seen for the first time. A skin name set again for
    // the same type replaces the earlier id; StringPairArray ignores case in its keys by default.
    skinLookup.getReference (typeName).set (skinName, idText);
}

// Leaves the null id when nothing matches. With a type name the search stays within that type and
// does not fall back to others. Without one, the first type holding a non-empty id for the skin
// wins, in the hash map's order and not in the order of adding.
void KxContainer::LookupSkinId (juce::Uuid& id, const juce::String& skinName, const juce::String& typeName) const
{
    id = juce::Uuid::null();
    const juce::ScopedLock sl (skinLookupLock);

    if (typeName.isNotEmpty())
    {
        if (skinLookup.contains (typeName))
            if (const auto text = skinLookup[typeName][skinName]; text.isNotEmpty())
                id = juce::Uuid (text);

        return;
    }

    for (juce::HashMap<juce::String, juce::StringPairArray>::Iterator entry (skinLookup); entry.next();)
        if (const auto text = entry.getValue()[skinName]; text.isNotEmpty())
        {
            id = juce::Uuid (text);
            return;
        }
}

bool KxContainer::ReadThemeInfo (const juce::ValueTree& info)
{
    const auto names = info.getChildWithName ("themeNames");

    // Without a themeNames child the themes read earlier stay as they are.
    if (! names.isValid())
        return true;

    themeNames.clear();

    // Counts up from name0 and stops at the first gap: name0, name1 and name3 give two themes.
    for (int i = 0; names.hasProperty ("name" + juce::String (i)); ++i)
        themeNames.add (names.getProperty ("name" + juce::String (i)).toString());

    defaultTheme = names.getProperty ("default_theme").toString();

    if (themeNames.isEmpty())
        return true;

    controlThemes = info.getChildWithName ("controlThemes");

    if (controlThemes.isValid())
    {
        const auto panel = controlThemes.getChildWithName ("_MODULE_");

        // A theme with no skin name for the panel is passed over, which leaves any skin set for it
        // before.
        for (const auto& theme : themeNames)
            if (const auto skinName = panel.getProperty (theme).toString(); skinName.isNotEmpty())
                SetThemeSkin (theme, skinName);
    }

    return true;
}

juce::String KxContainer::GetPanelThemeSkin (const juce::String& themeName) const
{
    return GetThemeSkin (themeName);
}
