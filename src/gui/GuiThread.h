#pragma once

#include <juce_events/juce_events.h>

/** Where widgets may be touched at once: the message thread, or a thread holding the message
    manager's lock. Plug-in wrappers open and close instances on such threads, so an engine that
    builds its panel while it is bound there builds it at once. */
inline bool IsGuiThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}
