#pragma once

// The settings panel opened on one of its pages, as a user finds it who left it there last time.

#include "TestSupport.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "windows/prefs/KxPreferencePanel.h"

namespace TestSupport
{
/** Shows root's settings panel on the page of that name; returns that page, or null when the
    panel shows another one or none. */
inline juce::Component* ShowSettingsPage (GuiManager& root, const juce::String& name)
{
    KxPrefs::GetInstance()->lastPrefPage = name;
    root.GetPreferencePanel()->Show();
    PumpMessages (100);
    auto* page = root.GetPreferencePanel()->GetCurrentPage();
    return page != nullptr && page->getName() == name ? page : nullptr;
}
}
