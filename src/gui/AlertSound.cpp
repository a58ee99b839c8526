/*
 * Runs the hook when one is set and otherwise plays the default look and feel's alert; Hook holds
 * the shared state.
 */
#include "AlertSound.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
std::function<void()>& Hook()
{
    static std::function<void()> hook;
    return hook;
}
}

void AlertSound::Play()
{
    if (auto& hook = Hook())
        hook();
    else
        juce::LookAndFeel::getDefaultLookAndFeel().playAlertSound();
}

void AlertSound::SetHook (std::function<void()> hook)
{
    Hook() = std::move (hook);
}
