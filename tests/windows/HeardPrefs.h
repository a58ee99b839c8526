#pragma once

#include "core/KxPrefs.h"

/** The settings' broadcasts ("Prefs_Changed"), as a listener on the message thread hears them. */
struct HeardPrefs : public juce::ActionListener
{
    HeardPrefs() { KxPrefs::GetInstance()->addActionListener (this); }
    ~HeardPrefs() override
    {
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            prefs->removeActionListener (this);
    }

    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
