#pragma once

#include <juce_core/juce_core.h>

class KxCore;
class KxMidiMessageListener;

/** The typing-keyboard window: plays notes from the computer keyboard. */
class MTK
{
public:
    explicit MTK (KxCore& core);
    ~MTK();

    void Show();
    void Hide();
    bool IsShowing() const noexcept { return showing; }

    /** Where the notes played go; null disconnects the keyboard. */
    void SetMidiListener (KxMidiMessageListener* listener) noexcept { midiListener = listener; }
    KxMidiMessageListener* GetMidiListener() const noexcept { return midiListener; }

private:
    KxCore& core;
    KxMidiMessageListener* midiListener = nullptr;
    bool showing = false;
};
