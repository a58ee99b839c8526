#pragma once

#include <juce_events/juce_events.h>
#include "KxInternet.h"

class KxCore;
class GuiManager;

/** Shows one server notification through the editor root's message dialog. It waits for the
    notification's picture when that is still downloading, until "downloaded_image_" with its id
    arrives. Message thread. */
class NotificationDialog : public juce::ActionListener
{
public:
    explicit NotificationDialog (KxCore& core);
    ~NotificationDialog() override;

    void SetNotification (const KxInternet::Notification& notification, GuiManager& owner);
    /** Opens the dialog and marks the notification read. */
    void ShowNotification();
    /** Shows the notification once its picture has arrived. */
    void WaitForImage();

    int GetShownCount() const noexcept { return shownCount; }

    void actionListenerCallback (const juce::String& message) override;

private:
    KxCore& core;
    KxInternet::Notification current;
    juce::Component::SafePointer<juce::Component> owner;
    bool listening = false;
    int shownCount = 0;
};
