// The plug-in properties as the engine reaches them: names are UTF-8, values JUCE's var.
#include "KxHost.h"

#include <cstring>

#include "KxCore.h"
#include "SharedHelpers.h"
#include "gui/GuiManager.h"
#include "gui/KxContainer.h"

namespace
{
/** The kinds a property keeps; any other value becomes void. */
juce::var StorableCopy (const juce::var& value)
{
    // Numbers and booleans pass with their type kept, so an int64 is not narrowed to an int.
    if (value.isInt() || value.isBool() || value.isDouble() || value.isInt64())
        return value;

    if (value.isString())
        return value.toString();

    // Arrays, objects and binary blocks end here; raw bytes go through SetPluginPropertyData
    // instead.
    return {};
}
}

bool KxHost::HasPluginProperty (const char* name)
{
    auto* panel = PanelOf (core);
    // Without a panel the answer is false, just as for an unknown name.
    return panel != nullptr && panel->HasPluginProperty (TextFromOutsideBytes (name));
}

bool KxHost::RemovePluginProperty (const char* name)
{
    auto* panel = PanelOf (core);
    return panel != nullptr && panel->RemovePluginProperty (TextFromOutsideBytes (name));
}

juce::var KxHost::GetPluginProperty (const char* name)
{
    auto* panel = PanelOf (core);
    return panel != nullptr ? panel->GetPluginProperty (TextFromOutsideBytes (name)) : juce::var();
}

int KxHost::GetPluginPropertySize (const char* name)
{
    auto* panel = PanelOf (core);
    return panel != nullptr ? panel->GetPluginPropertySize (TextFromOutsideBytes (name)) : 0;
}

// No buffer size is passed, so destination must have room for the whole block.
bool KxHost::GetPluginPropertyData (const char* name, void* destination)
{
    auto* panel = PanelOf (core);

    if (panel == nullptr || destination == nullptr)
        return false;

    // This local var keeps the block alive while its bytes are copied; getBinaryData points into
    // it.
    const auto value = panel->GetPluginProperty (TextFromOutsideBytes (name));
    const auto* block = value.getBinaryData();

    // A property of another kind, such as text or a number, has no block: destination stays
    // untouched.
    if (block == nullptr)
        return false;

    // An empty block copies nothing but still counts as success.
    if (! block->isEmpty())
        std::memcpy (destination, block->getData(), block->getSize());

    return true;
}

void KxHost::SetPluginPropertyData (const char* name, const void* data, int size)
{
    if (auto* panel = PanelOf (core))
        panel->SetPluginPropertyData (TextFromOutsideBytes (name), data, size);
}

void KxHost::SetPluginProperty (const char* name, const juce::var& value)
{
    // An unsupported value does not cancel the call: the panel receives void under that name.
    if (auto* panel = PanelOf (core))
        panel->SetPluginProperty (TextFromOutsideBytes (name), StorableCopy (value));
}
