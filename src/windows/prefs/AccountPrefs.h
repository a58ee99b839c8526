#pragma once

#include "PrefPage.h"
#include "online/SoftwareUpdater.h"

class KxCore;
class GuiManager;

/** The "Account" page: how updates are installed and whether the toolbar announces them, a
    "Check For Update" button with its status line, the notification wish, and the account's web
    page. It listens to the store client and to the software updater while they exist, and
    refreshes its status line on a timer after a check and while an installer downloads. Message
    thread only. */
class AccountPrefs : public juce::ActionListener,
                     public PrefPage,
                     public juce::Timer,
                     public juce::Button::Listener
{
public:
    AccountPrefs (GuiManager* guiManager, KxCore* core, SoftwareUpdater* updater);
    ~AccountPrefs() override;

    void PageShowing() override;
    void PageClosing() override;

    /** The status line and the buttons that follow it. */
    void UpdateStatus();
    juce::String GetStatusText() const;

    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    void ShowUpdateItem (bool show);

    juce::Component::SafePointer<GuiManager> guiManager;
    KxCore* core;
    bool checkRequested = false;
    juce::WeakReference<SoftwareUpdater> updater;
    // The controls, declared in the order they are made, so they go in reverse.
    std::unique_ptr<juce::GroupComponent> updateGroup;
    std::unique_ptr<juce::ToggleButton> askBeforeUpdating;
    std::unique_ptr<juce::TextButton> viewAccount, checkForUpdate;
    std::unique_ptr<juce::Label> status, statusLabel;
    std::unique_ptr<juce::ToggleButton> showNotifications, autoInstall, neverInstall, showOnToolbar;

    JUCE_DECLARE_NON_COPYABLE (AccountPrefs)
};
