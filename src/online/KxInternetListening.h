#pragma once

#include <juce_events/juce_events.h>

/** Keeps a listener registered with the store client, and with its catalog when asked, while
    switched on. Switching off, and going, removes it again while the client still exists; the
    client may have gone first. Message thread. */
class KxInternetListening
{
public:
    enum class Sources { client, clientAndCatalog };

    explicit KxInternetListening (juce::ActionListener& listenerToRegister, Sources heard = Sources::client)
        : listener (listenerToRegister), sources (heard) {}
    ~KxInternetListening() { Set (false); }

    /** On makes the client when there is none yet. */
    void Set (bool on);
    bool IsOn() const noexcept { return listening; }

private:
    juce::ActionListener& listener;
    const Sources sources;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (KxInternetListening)
};
