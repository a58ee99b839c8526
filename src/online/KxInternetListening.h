#pragma once

#include <juce_events/juce_events.h>

/** Keeps a listener registered with the store client while switched on. Switching off, and
    going, removes it again while the client still exists; the client may have gone first.
    Message thread. */
class KxInternetListening
{
public:
    explicit KxInternetListening (juce::ActionListener& listenerToRegister) : listener (listenerToRegister) {}
    ~KxInternetListening() { Set (false); }

    /** On makes the client when there is none yet. */
    void Set (bool on);
    bool IsOn() const noexcept { return listening; }

private:
    juce::ActionListener& listener;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (KxInternetListening)
};
