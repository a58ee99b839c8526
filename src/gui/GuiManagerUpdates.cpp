// The editor root's update prompts, its action messages and the replacement of a running engine
// by a downloaded build.
#include "GuiManager.h"
#include "standalone/KxStandaloneFilterApp.h"

#include <map>
#include <optional>

#include "DialogPresenter.h"
#include "KxContainer.h"
#include "KxLayout.h"
#include "KxHost.h"
#include "KxModule.h"
#include "core/AutoParameter.h"
#include "controls/CableMgr.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "core/ProductDataFile.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEAssignmentManager.h"
#include "online/KxInternet.h"
#include "online/SoftwareUpdater.h"
#include "presets/PresetManager.h"
#include "windows/KxToolbar.h"
#include "windows/WebStatusNoticeWindow.h"
#include "core/SharedHelpers.h"

namespace
{
/** The application's title names the engine build that runs. */
void RefreshApplicationTitle()
{
    if (IsApplication())
        if (auto* app = GetStandaloneApp())
            app->UpdateWindowTitle();
}

Catalog& GetCatalog() { return KxInternet::GetInstance()->GetCatalog(); }

// Without preferences the mode counts as 2, at which CheckForUpdates stops. Mode 1 puts the
// install question first, and mode 0 starts the download at once.
int UpdateMode()
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    return prefs != nullptr ? prefs->UpdateMode : 2;
}

}

// Created on first use and added invisible, so callers get a valid reference but still have to
// show something in it. PlaceStatusNotice does nothing until this has run once.
WebStatusNoticeWindow& GuiManager::GetStatusNotice()
{
    if (statusNotice == nullptr)
    {
        statusNotice = std::make_unique<WebStatusNoticeWindow> (this);
        addChildComponent (*statusNotice);
        PlaceStatusNotice();
    }

    return *statusNotice;
}

// The strip is cut from a temporary copy of the bounds, so nothing else moves: an 800 x 600 root
// gives a strip of 800 x 16 at y 584.
void GuiManager::PlaceStatusNotice()
{
    if (statusNotice == nullptr)
        return;

    // A strip along the bottom edge, in front of everything else.
    statusNotice->setBounds (getLocalBounds().removeFromBottom (juce::jmin (16, getHeight())));
    statusNotice->toFront (false);
}

//==============================================================================
bool GuiManager::AreUpdatesAvailable()
{
    // Three sources are asked in turn, and the first that reports an update settles the answer.
    auto& catalog = GetCatalog();

    if (catalog.CountProductsNeedingUpdate (false) > 0)
        return true;

    if (GetSoftwareUpdater().IsUpdateAvailable())
        return true;

    // Any difference counts, not just a lower number: revision 120 against compatible build 118 is
    // an update as much as 118 against 120.
    const auto plugin = catalog.GetPluginProduct();
    return plugin.revisionNumber != plugin.compatibleBuild;
}

void GuiManager::AskUpdateQuestion (bool installQuestion)
{
    if (installQuestion)
        ShowQuestion ("askToUpdate", "Install updates?", "Updates are available. Would you like to install them?", 1, false, {});
    else
        ShowQuestion ("askToUpdate", "Download software update?",
                      "A software update is available. Would you like to visit the Zembra Audio website to download it?",
                      1, false, {});
}

void GuiManager::CheckForUpdates()
{
    auto* prefs = KxPrefs::GetInstanceIfExists();
    const int mode = UpdateMode();

    if (prefs == nullptr || mode == 2)
        return;

    const bool available = AreUpdatesAvailable();
    // Set before the early return, so that a button left from an earlier check disappears once
    // nothing is available.
    toolbar->ShowUpdateButton (available && prefs->bShouldShowUpdatesOnToolbar);

    if (! available)
        return;

    auto& catalog = GetCatalog();
    const auto plugin = catalog.GetPluginProduct();
    const auto installer = catalog.GetInstallerProduct();

    if (IsQuestionShowing())
        return;

    if (mode == 1)
    {
        auto* internet = KxInternet::GetInstance();
        // Reads and clears the flag in one step, so each raising of it allows one question at
        // most. A question already on screen returns above and leaves the flag set for a later
        // check.
        const bool ask = std::exchange (internet->bAskAboutUpdates, false);

        if (ask && (prefs->lastPluginBuildNumWeAskedAbout != plugin.compatibleBuild
                    || prefs->lastInstallerBuildWeAskedAbout != installer.compatibleBuild))
            AskUpdateQuestion (true);

        return;
    }

    prefs->lastPluginBuildNumWeAskedAbout = plugin.compatibleBuild;
    prefs->lastInstallerBuildWeAskedAbout = installer.revisionNumberOnServer;

    if (prefs->lastInstallerBuildWeAskedAbout != installer.compatibleBuild)
        AskUpdateQuestion (false);

    catalog.DownloadUpdates (false, false);
}

// Outside mode 0 the download waits for the answer to the question. In mode 0 it starts here in
// any case, and the website question is only an addition when no other question is showing.
void GuiManager::AskToUpdate()
{
    if (UpdateMode() != 0)
    {
        AskUpdateQuestion (true);
        return;
    }

    if (GetSoftwareUpdater().IsUpdateAvailable() && ! IsQuestionShowing())
        AskUpdateQuestion (false);

    GetCatalog().DownloadUpdates (false, true);
}

void GuiManager::AnswerUpdateQuestion (int result)
{
    auto& catalog = GetCatalog();
    // Both products are read before a download can start, so the build numbers stored below are
    // those known when the answer came.
    const auto installer = catalog.GetInstallerProduct();
    const auto plugin = catalog.GetPluginProduct();

    if (result == DialogPresenter::yes)
    {
        // GetSoftwareUpdater creates the object on demand, which is why the pointer can be used
        // directly in the next statement.
        if (GetSoftwareUpdater().IsUpdateAvailable())
            softwareUpdater->OpenDownloadPage();

        catalog.DownloadUpdates (false, true);
    }

    // Stored for every answer, not just yes: after a refusal at plugin build 212, that build
    // number alone no longer makes CheckForUpdates ask again.
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
    {
        prefs->lastPluginBuildNumWeAskedAbout = plugin.compatibleBuild;
        prefs->lastInstallerBuildWeAskedAbout = installer.revisionNumberOnServer;
    }
}

void GuiManager::CheckForUpdatesNow()
{
    if (! AreUpdatesAvailable())
        return;

    const int mode = UpdateMode();

    if (mode == 0)
    {
        GetCatalog().DownloadUpdates (false, true);
        return;
    }

    RefreshUpdateButton();

    if (mode == 1)
        KxInternet::GetInstance()->RequestUserProducts (this, {}, {});
}

void GuiManager::RefreshUpdateButton()
{
    // Any downloaded build still waiting to be installed is deleted here, whether or not the
    // button is hidden afterwards.
    GetCatalog().GetPluginDataFileUpdate().deleteFile();

    if (auto* prefs = KxPrefs::GetInstanceIfExists(); prefs != nullptr && ! prefs->bShouldShowUpdatesOnToolbar)
        toolbar->ShowUpdateButton (false);
}

//==============================================================================
void GuiManager::actionListenerCallback (const juce::String& message)
{
    if (message == "Showing_Modal_Dialog" || message == "Closing Modal Dialog")
    {
        sendActionMessage (message);
    }
    else if (message == "plugin_downloaded")
    {
        ReceiveFirstEngineData();
    }
    else if (message == "all_product_downloads_done")
    {
        if (GetCatalog().CountProductsNeedingUpdate (false) == 0)
            toolbar->ShowUpdateButton (false);
    }
    else if (message == KxPrefs::prefsChangedMessage)
    {
        if (auto* cables = GetCableMgr (&core))
            cables->ApplyPrefs();

        if (container != nullptr)
            container->OnPrefsChanged();
    }
    else if (message == "notifications_received")
    {
        if (isShowing())
            ShowServerNotification();
    }
    else if (message == "full_user_catalog_received")
    {
        RefreshApplicationTitle();
        CheckForUpdates();
    }
    else if (message == "full_catalog_received")
    {
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            if (CatalogProduct store; GetCatalog().GetProduct (prefs->storeProductId, store) < 0)
                KxInternet::GetInstance()->RequestCatalog (this, prefs->storeProductId);
    }
    else if (message == "plugin_updated")
    {
        InstallModuleUpdate (true);
    }
    else if (message == "APP_NEW_COMMAND_LINE")
    {
        // The flag has to be set before the update is triggered, because the asynchronous callback
        // has no other argument. Several triggers before it runs are merged into one.
        bLoadCommandLinePreset = true;
        triggerAsyncUpdate();
    }
}

void GuiManager::ReceiveFirstEngineData()
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (prefs == nullptr || prefs->LoadPluginLocally)
        return;

    const auto path = GetCatalog().GetPluginDataFile();

    if (path.isEmpty())
        return;

    // With an engine running, the new data goes through the checked, deferred replacement. Without
    // one there is no state to keep, so the container loads the file directly.
    if (IsModuleLoaded())
    {
        InstallModuleUpdate (true);
    }
    else if (container != nullptr)
    {
        if (! container->LoadCodeRezFile (path))
        {
            juce::Logger::writeToLog ("Problem loading code rez " + path);
        }
        else
        {
            OnModuleLoaded();

            // The application's window is fitted to the new panel once.
            if (IsApplication())
                if (auto* window = FindParentDocumentWindow())
                {
                    auto& displays = juce::Desktop::getInstance().getDisplays();
                    const auto* display = displays.getDisplayForRect (window->getScreenBounds());

                    if (display == nullptr)
                        display = displays.getPrimaryDisplay();

                    if (display != nullptr)
                    {
                        const int uw = display->userArea.getWidth(), uh = display->userArea.getHeight();
                        int w = container->contentSize.getWidth(), h = container->contentSize.getHeight();
                        const int t = tabWindow != nullptr ? tabWindowWidth : 0;

                        // Example: a 1920 x 1040 user area, content of 2000 x 1000, no tab window
                        // and a ratio of 2.0. Fitting the height gives h 1010 and w 2020. The
                        // width allows only h2 = 1910 / 2.0 = 955, so the result is 1910 x 955.
                        // With a ratio of 0.8 and content too tall, h stays 1010 and w becomes
                        // 808.
                        if (w - t > uw || h - 30 > uh)
                        {
                            const double r = GetAspectRatio();

                            if (r > 0.0)
                            {
                                h = uh - 30;
                                w = (int) (h * r);
                                const int h2 = (int) ((uw - 10) / r);

                                if (h >= h2)
                                {
                                    w = uw - 10;
                                    h = h2;
                                }
                            }
                        }

                        window->setSize (w, h);
                    }
                }

            RefreshApplicationTitle();
        }
    }

    if (GetCatalog().CountProductsNeedingUpdate (false) == 0)
        toolbar->ShowUpdateButton (false);
}

//==============================================================================
void GuiManager::CloseMenusAndDialogsForUpdate()
{
    juce::PopupMenu::dismissAllActiveMenus();

    {
        // The flag is true only while CloseAll runs and then returns to its former value, even if
        // that call is left early. Code reached from there can tell this closing from a user's
        // answer.
        const juce::ScopedValueSetter<bool> closing (closingDialogs, true);
        GetDialogPresenter().CloseAll();
    }

    questionShowing = false;
    toolbar->RemoveGenericItems();
    // The engine that comes up registers its own.
    ClearModuleFileTypes();
}

// With deferred set, true means only that the download passed its check and the timer was started;
// the outcome of the replacement is not known yet. Otherwise the result is that of ReplaceModule.
bool GuiManager::InstallModuleUpdate (bool deferred)
{
    auto* prefs = KxPrefs::GetInstanceIfExists();

    if (prefs == nullptr || prefs->LoadPluginLocally || container == nullptr || presetManager == nullptr)
        return false;

    // A download that fails its check never replaces the running engine: nothing is unloaded.
    const auto update = GetCatalog().GetPluginDataFileUpdate();

    // This comes before any dialog is closed, so a bad download leaves the interface as it is. The
    // file is deleted so that the same fault is not met again.
    if (const auto fault = GetCatalog().CheckPluginDataFileUpdate(); fault != ProductDataFile::Fault::none)
    {
        juce::Logger::writeToLog (ProductDataFile::DescribeFault (fault, update.getFullPathName())
                                  + " The update is dropped; the running engine stays.");
        update.deleteFile();
        return false;
    }

    CloseMenusAndDialogsForUpdate();

    if (deferred)
    {
        // Another deferred request within this second restarts the same timer, so it does not lead
        // to a second replacement.
        startTimer (installUpdateTimer, 1000);
        return true;
    }

    return ReplaceModule();
}

bool GuiManager::ReplaceModule()
{
    // Read while the old engine's size still applies; SizeAfterReplacement needs it once the new
    // one is up.
    const double zoomBefore = GetZoom();
    const bool plugin = ! IsApplication();
    auto* processor = core.processor;

    // The host's parameter objects stay the same: each is handed to the control of the same name
    // in the new engine.
    std::map<juce::String, AutoParameter*> parameters;

    if (plugin)
    {
        for (auto* control : container->CopyControlTable())
        {
            auto* parameter = control != nullptr ? control->GetAutoParameter() : nullptr;

            if (parameter == nullptr || ! parameter->IsOwnedByProcessor())
                continue;

            // The parameter outlives the control, so its pointer is cleared before the engine
            // goes. The map keeps it under the control's name, the only link to the new engine;
            // with two controls of one name the later parameter takes the entry.
            parameter->SetControl (nullptr);
            parameters[control->GetName()] = parameter;
        }
    }

    // What a host saves while no engine runs is the state as it was, never an empty one.
    juce::ValueTree hostState ("savedState");
    SavePluginStateToValueTree (hostState);

    juce::ValueTree curState ("curState");
    const auto presetInfo = presetManager->GetCurrentPreset();
    presetManager->WritePresetToValueTree (curState, presetInfo, true, false);

    // The assignments name the going engine's controls; the preset tree brings them back.
    if (core.mpeManager != nullptr)
        core.mpeManager->ClearAll (false);

    // Must be in place before the engine shuts down. The lock is needed because a host may save
    // from another thread.
    if (hostState.isValid())
    {
        const juce::ScopedLock sl (failedStateLock);
        failedState = hostState;
    }

    // Stays off through both possible loads and is turned on again whatever their outcome, before
    // the window is sized.
    container->bInitialSizeEnabled = false;

    // A host thread's restore waits for the whole replacement and then finds the new engine; no
    // block reaches an engine until its state is back.
    std::optional<EngineLifetime::ScopedLoad> replacing (std::in_place, core.lifetime);
    core.ShutDownModule();

    // The theme is asked for before UnloadModule and applied again at the end, after sizing.
    const auto theme = container->GetCurrentTheme();
    container->UnloadModule();

    auto& catalog = GetCatalog();
    const auto install = catalog.InstallPluginDataFileUpdate();
    const bool installed = install == Catalog::UpdateInstall::installed;
    // An update that never took the data file's place leaves the build before it to load again.
    const bool refused = install == Catalog::UpdateInstall::moveFailed || install == Catalog::UpdateInstall::emptyDropped;
    juce::ImageCache::releaseUnusedImages();

    // From here ok tells whether the first load worked, and running whether any engine is up. New
    // build loads: both true. New build fails and the backup loads: ok false, running true. The
    // move was refused and the old build loads: both true, but refused makes the result a failure.
    const bool ok = container->LoadModuleFromCodeFile();
    bool running = ok;

    if (ok && installed)
    {
        catalog.DiscardPluginDataFileBackup();
    }
    else if (! ok && installed && catalog.RestorePluginDataFileBackup())
    {
        // The build that ran before comes back; its start-up error would be no news.
        running = container->LoadModuleFromCodeFile();

        if (running)
        {
            startupErrorTitle.clear();
            startupErrorText.clear();
        }
    }

    if (running)
    {
        // The preset is named as current only if its values were really loaded.
        if (presetManager->LoadPreset (curState, false))
            presetManager->SetCurrentPreset (presetInfo);

        if (core.mpeManager != nullptr)
            core.mpeManager->SendSettingsToModule();

        if (plugin && processor != nullptr)
        {
            // Controls are matched by name alone. A parameter whose control is gone from the new
            // engine keeps its null control, and a new control without a match gets none of the
            // kept parameters.
            for (auto* control : container->CopyControlTable())
                if (control != nullptr)
                    if (const auto found = parameters.find (control->GetName()); found != parameters.end())
                        found->second->SetControl (control);

            // The host is told after the parameters are bound, so that what it reads in response
            // comes from the new controls.
            processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}
                                              .withLatencyChanged (true)
                                              .withParameterInfoChanged (true)
                                              .withProgramChanged (true));
        }

        // The state is applied: hosts save the engine's own again.
        TakeFailedState();

        // The build that runs is named in the title, and a build that would not bind is news too.
        RefreshApplicationTitle();

        if (auto* prefs = KxPrefs::GetInstanceIfExists())
            GetStatusNotice().ShowMessage (ok && ! refused ? "A new update of " + prefs->productName + " has been installed."
                                                           : "The update of " + prefs->productName
                                                                 + " could not be installed; the version before it runs on.",
                                           10000);
    }

    // Ends the load explicitly, since the sizing and rebinding below should not keep a waiting
    // host thread blocked. It also happens when no engine came up.
    replacing.reset();
    container->bInitialSizeEnabled = true;
    SizeAfterReplacement (zoomBefore);

    if (running)
    {
        container->SetTheme (theme);

        if (core.mappingManager != nullptr)
            core.mappingManager->RebindControlIds (*container);

        // The assignments stay across the replacement and find their controls again by name.
        if (core.mpeManager != nullptr)
            core.mpeManager->RebindControls();

        toolbar->ShowUpdateButton (AreUpdatesAvailable());
    }

    // False can therefore also mean that the earlier build is running again.
    return ok && ! refused;
}

// The container's size is set from the layout before the layout is applied. Without a host, a
// layout or a match for the selected name, the size stays as it is.
void GuiManager::SizeAfterReplacement (double zoomBefore)
{
    if (container->GetNumLayouts() == 0 || core.host == nullptr)
        return;

    auto* layout = container->FindLayout (core.host->GetSelectedLayoutName());

    if (layout == nullptr)
        return;

    if (zoomBefore > 0.0)
        SetEditorSize (layout->GetWidth(), layout->GetHeight(), zoomBefore);

    layout->Apply();
}

SoftwareUpdater& GuiManager::GetSoftwareUpdater()
{
    if (softwareUpdater == nullptr)
        softwareUpdater = std::make_unique<SoftwareUpdater> (core);

    return *softwareUpdater;
}
