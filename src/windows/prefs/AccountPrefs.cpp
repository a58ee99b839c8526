/*
 * Connects the update and notification controls to the preferences, the store client and the
 * software updater. UpdateStatus is the centre: showing the page, client or updater messages,
 * timer ticks and the check button all lead to it, and it rebuilds the status line from the
 * current state. It also starts and stops the polling timer, so callers that want a later refresh
 * must start the timer after calling it. Clicks write the preference first and then act on the
 * toolbar or the client.
 */
#include "AccountPrefs.h"

#include "PrefPageParts.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "gui/GuiManager.h"
#include "gui/WebPage.h"
#include "online/KxInternet.h"
#include "online/SoftwareUpdater.h"
#include "windows/KxToolbar.h"

using namespace PrefPageParts;

AccountPrefs::AccountPrefs (GuiManager* root, KxCore* owner, SoftwareUpdater* softwareUpdater)
    : guiManager (root), core (owner), updater (softwareUpdater)
{
    updateGroup = MakeGroup (*this, "new group", "Software Update", { 16, 80, 384, 192 });
    // The three update choices share group 1, so switching one on switches the others off.
    askBeforeUpdating = MakeButton<juce::ToggleButton> (*this, *this, "Ask Before Updating", "Ask Before Installing Updates",
                                                        { 40, 184, 256, 24 }, 1);
    viewAccount = MakeButton<juce::TextButton> (*this, *this, "viewAccount", "View Account Settings", { 248, 48, 152, 24 });
    checkForUpdate = MakeButton<juce::TextButton> (*this, *this, "check for update", "Check For Update", { 43, 104, 150, 24 });
    status = MakeCaption (*this, "update status", "Update Not Found", { 88, 132, 208, 24 }, juce::Justification::centredLeft);
    status->setFont (juce::Font (15.0f, juce::Font::bold).withTypefaceStyle ("Bold"));
    statusLabel = MakeCaption (*this, "Status Label", "Status:", { 32, 132, 62, 24 });
    showNotifications = MakeButton<juce::ToggleButton> (*this, *this, "Show Notifications", "Show Notifications From Zembra Audio",
                                                        { 16, 280, 432, 24 });
    autoInstall = MakeButton<juce::ToggleButton> (*this, *this, "Auto Install Updates", "Automatically Install Updates",
                                                  { 40, 160, 256, 24 }, 1);
    neverInstall = MakeButton<juce::ToggleButton> (*this, *this, "Do Not Install Updates", "Never Install Updates",
                                                   { 40, 208, 256, 24 }, 1);
    showOnToolbar = MakeButton<juce::ToggleButton> (*this, *this, "Show Updates On Toolbar", "Show Updates On Toolbar",
                                                    { 40, 234, 328, 24 });
    setSize (450, 370);

    // The updater is held weakly and may be absent, so it is fetched and tested at each use.
    if (auto* u = updater.get())
        u->addActionListener (this);

    UpdateStatus();
    KxInternet::GetInstance()->addActionListener (this);

    // The stored values are set without notification. Otherwise opening the page would run
    // buttonClicked, which writes preferences and starts an update check. UpdateMode 1 selects
    // asking, 0 automatic installation, and any other value never installing.
    const auto& prefs = *KxPrefs::GetInstance();
    showNotifications->setToggleState (prefs.bLocalWantsNotifications, juce::dontSendNotification);
    showOnToolbar->setToggleState (prefs.bShouldShowUpdatesOnToolbar, juce::dontSendNotification);
    (prefs.UpdateMode == 1 ? askBeforeUpdating : prefs.UpdateMode == 0 ? autoInstall : neverInstall)
        ->setToggleState (true, juce::dontSendNotification);
}

AccountPrefs::~AccountPrefs()
{
    // Takes the client only if it still exists, so closing the page late does not create one.
    if (auto* client = KxInternet::GetInstanceIfExists())
        client->removeActionListener (this);

    if (auto* u = updater.get())
        u->removeActionListener (this);

    stopTimer();
}

void AccountPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageColour));
}

void AccountPrefs::PageShowing()
{
    UpdateStatus();
}

void AccountPrefs::PageClosing()
{
    // Stops polling while the page is closed; PageShowing refreshes the line when it returns.
    stopTimer();
}

void AccountPrefs::timerCallback()
{
    UpdateStatus();
}

juce::String AccountPrefs::GetStatusText() const
{
    return status->getText();
}

void AccountPrefs::actionListenerCallback (const juce::String& message)
{
    // A hidden page ignores these messages, since PageShowing brings the line up to date anyway.
    if (isShowing() && (message == "no_internet" || message == "update_downloaded"))
        UpdateStatus();
}

void AccountPrefs::UpdateStatus()
{
    auto* client = KxInternet::GetInstance();
    // Done before the updater test, so the account button follows the client even without an
    // updater.
    viewAccount->setEnabled (client->IsReady());

    auto* u = updater.get();

    if (u == nullptr)
        return;

    // The catalog's plug-in product is a second sign of an update: if its compatible build differs
    // from its revision, "Update Found!" appears even when the updater reports nothing newer.
    const auto product = client->GetCatalog().GetPluginProduct();
    const bool ready = u->IsInstallerDownloaded();
    const bool newer = u->IsUpdateAvailable();
    const auto installerId = u->GetInstallerProductId();
    // Only an installer that is ready to run makes the status line appear enabled.
    bool enabledLine = false;
    juce::String text;

    // A running installer download takes precedence over the other states.
    if (installerId.isNotEmpty() && client->IsProductDownloading (installerId))
    {
        // At 40 percent this reads "Downloading...(40%)".
        text = "Downloading...(" + juce::String (client->GetDownloadProgress (installerId)) + "%)";

        // Starts the polling once; each tick then calls this method again and moves the percent
        // on. The check button is off until the download branch is left.
        if (! isTimerRunning())
        {
            checkForUpdate->setEnabled (false);
            startTimer (250);
        }
    }
    else
    {
        // A downloaded installer is always a newer one, so it is told before "Update Found!",
        // which would otherwise hide it for good.
        if (ready)
        {
            text = "Update Ready To Install.";
            enabledLine = true;
        }
        else if (newer || product.compatibleBuild != product.revisionNumber)
            text = "Update Found!";
        else if (checkRequested)
            text = "No Update Found.";

        // Nothing is left to follow outside a download, so a timer started by a check gives just
        // one delayed refresh.
        if (isTimerRunning())
            stopTimer();

        checkForUpdate->setEnabled (true);
    }

    status->setEnabled (enabledLine);
    // The text is empty when no installer is ready, no update is known and no check was requested.
    status->setText (juce::translate (text), juce::dontSendNotification);
}

void AccountPrefs::ShowUpdateItem (bool show)
{
    // The main component is held by a safe pointer, so a page that outlives it skips the toolbar.
    if (auto* root = guiManager.getComponent())
        root->GetToolbar().ShowUpdateButton (show);
}

void AccountPrefs::buttonClicked (juce::Button* button)
{
    auto& prefs = *KxPrefs::GetInstance();
    auto* root = guiManager.getComponent();
    // Without the main component, updates count as unavailable.
    const bool available = root != nullptr && root->AreUpdatesAvailable();
    const bool on = button->getToggleState();

    // A radio button switched off by its group does nothing.
    if (button == askBeforeUpdating.get() || button == autoInstall.get() || button == neverInstall.get())
    {
        // Switching modes makes two buttons change state; only the one now on may write, or the
        // one going off would store its own mode.
        if (! on)
            return;

        prefs.UpdateMode = button == askBeforeUpdating.get() ? 1 : button == autoInstall.get() ? 0 : 2;

        if (prefs.UpdateMode != 2)
            ShowUpdateItem (prefs.bShouldShowUpdatesOnToolbar && available);

        // The new mode is already stored when the check starts, so the check can go by it.
        if (root != nullptr)
            root->CheckForUpdatesNow();
    }
    else if (button == showOnToolbar.get())
    {
        prefs.bShouldShowUpdatesOnToolbar = on;
        // Here the item appears only if updates are available and the mode is to ask; switching
        // the option off hides it.
        ShowUpdateItem (on && available && prefs.UpdateMode == 1);
    }
    else if (button == showNotifications.get())
    {
        prefs.bLocalWantsNotifications = on;
        prefs.bAwaitingMessageFromServer = true;
        KxInternet::GetInstance()->SetShowNotifications (on);
    }
    else if (button == viewAccount.get())
    {
        OpenWebPage (KxInternet::GetInstance()->GetServerURL() + "/my/settings");
    }
    else if (button == checkForUpdate.get())
    {
        // The weak reference to the main component lets the request outlast it.
        KxInternet::GetInstance()->RequestUserProducts (juce::WeakReference<juce::Component> (root), {}, {});
        // The order counts: when nothing is downloading this call stops the timer, so the timer
        // starts after it. The flag is set last, so "No Update Found." appears on the tick half a
        // second later rather than at the click.
        UpdateStatus();
        startTimer (500);
        checkRequested = true;
    }
}
