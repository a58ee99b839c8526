/*
 * Brings one instance of the product up and tries to bind an engine to it. StartProduct fills the
 * preferences with identity and feature flags, builds the core, loads the engine, and then applies
 * stored zoom, tempo and quality. The instance that raises the count to 1 also sets up the
 * settings file, the log, the preset scanner and the online services. Order matters: the core must
 * exist before the GUI manager is used, and placeholder parameters wait until it is known whether
 * an engine is bound.
 */
#include "StartProduct.h"

#include <utility>

#include "KxHost.h"
#include "KxPrefs.h"
#include "KxpluginAudioProcessor.h"
#include "Platform.h"
#include "TimeStampLogger.h"
#include "gui/GuiManager.h"
#include "gui/KxToolTip.h"
#include "gui/KxContainer.h"
#include "online/KxInternet.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

namespace
{
// This product's identity.
constexpr const char* productName = "Velmar";
constexpr const char* productFolderName = "Velmar";
constexpr const char* productVersion = "1.1.2";
constexpr const char* pluginProductId = "7093";
constexpr const char* winInstallerProductId = "7094";
constexpr const char* macInstallerProductId = "7095";
constexpr const char* storeProductId = "7097";
constexpr const char* ecosystemId = "47";
constexpr const char* presetExtension = "velmarpreset";

void SetFeatureFlags (KxPrefs& prefs)
{
    // Each start assigns all these flags again, so a lasting change has to come through the
    // override, which runs afterwards.
    prefs.bCablesFeature = ParseFeatureFlag ("0");
    prefs.bMPEFeature = ParseFeatureFlag ("0");
    prefs.bPanicFeature = ParseFeatureFlag ("1");
    prefs.bOpenGLFeature = ParseFeatureFlag ("0");
    prefs.bQwertyKeyboardFeature = ParseFeatureFlag ("1");
    prefs.bPresetFeature = ParseFeatureFlag ("1");
    prefs.bUndoFeature = ParseFeatureFlag ("1");
    prefs.bZoomFeature = ParseFeatureFlag ("1");
    prefs.bTempoFeature = ParseFeatureFlag ("1");
    prefs.bMidiLearnFeature = ParseFeatureFlag ("1");
    prefs.bOversamplingFeature = ParseFeatureFlag ("1");
}

std::function<void (KxPrefs&)>& FeatureFlagsOverride()
{
    // Built on first use, so an override can be set even while other statics are being
    // initialised. The reference lets the setter replace what StartProduct reads.
    static std::function<void (KxPrefs&)> change;
    return change;
}

/** Only a bad data file is fetched again, and at most once per start; a file whose engine failed
    to bind is kept. The bad file is put aside, not deleted, until a good one replaces it. */
void NoteBadDataFile()
{
    static bool noted = false;

    // The first call sees false and goes on; later calls see true and return. The flag is not
    // reset while the process runs.
    if (std::exchange (noted, true))
        return;

    juce::Logger::writeToLog ("Failed to load module. Deleting and attempting redownload.");
    KxInternet::GetInstance()->GetCatalog().RedownloadPluginDataFile (true);
}
}

void SetFeatureFlagsOverride (std::function<void (KxPrefs&)> change)
{
    // Takes effect for instances started after this call; an empty function removes the override.
    FeatureFlagsOverride() = std::move (change);
}

bool StartProduct (KxpluginAudioProcessor& processor)
{
    auto& prefs = *KxPrefs::AddInstance();
    // This call changes the count, so it belongs here once per start.
    const bool firstInstance = KxpluginAudioProcessor::RaiseInstanceCount() == 1;
    const bool isApplication = juce::JUCEApplicationBase::isStandaloneApp();

    prefs.SetProductIdentity (productName, productFolderName, productVersion, pluginProductId,
                              macInstallerProductId, winInstallerProductId);
    prefs.ecosystemId = ecosystemId;
    prefs.storeProductId = storeProductId;
    SetFeatureFlags (prefs);

    // Calling an empty std::function throws, hence the test. presetFileExtension is assigned after
    // this, so an override cannot change it.
    if (const auto& change = FeatureFlagsOverride())
        change (prefs);

    prefs.presetFileExtension = presetExtension;

    if (firstInstance)
    {
        // The settings file is set up before IsLoggingOn is asked, and the log is started before
        // the first line below is written.
        prefs.SetupSettingsFile();
        StartSessionLog (prefs, prefs.IsLoggingOn(), true);
    }

    juce::Logger::writeToLog ("Instance type = " + juce::String (juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType)));

    const juce::PluginHostType hostType;

    // JUCE describes a host it does not recognise as "Unknown", which is not worth a log line.
    if (const auto* hostDescription = hostType.getHostDescription(); hostDescription != nullptr
                                                                      && juce::String (hostDescription) != "Unknown")
        juce::Logger::writeToLog ("Host = " + juce::String (hostDescription));

    juce::Logger::writeToLog ("Host Path =" + Platform::getProcessExecutable().getFullPathName());
    juce::Logger::writeToLog ("Executable Path = " + Platform::getModuleFile().getFullPathName());

    // The core is handed over here; core and gui below are references into it and must not outlive
    // it.
    processor.SetCore (std::make_unique<KxCore> (&processor));
    auto& core = *processor.GetCore();
    auto& gui = *core.guiManager;

    if (firstInstance)
    {
        // Loaded first, because the server choice and the preset folder below come from these
        // preferences.
        prefs.LoadPrefs();

        auto& internet = *KxInternet::GetInstance();
        internet.SetUseTestServer (prefs.UseTestServer);
        juce::Logger::writeToLog ("Zembra Audio Server -> " + internet.GetServerURL());

        // The stored folder is kept even when it is missing now (a drive not yet mounted).
        PresetDB::GetInstance()->SetUserPresetFolder (prefs.GetUserPresetFolder(), PresetDB::FolderSource::storedSetting);
        PresetDB::GetInstance()->StartScanner();

        internet.GetCatalog().Init();
        internet.SetUseTestServer (prefs.UseTestServer);
        internet.Start (&gui, true, true, true);
    }

    gui.GetToolTipManager().SetHoverDelay (prefs.tooltipDelayMils);

    if (auto* presets = gui.GetPresetManager())
        presets->HidePresetTypeControls();

    // Only the local-files path assigns this. A start whose data file is missing or does not load
    // still returns true.
    bool result = true;

    if (prefs.LoadPluginLocally)
    {
        // The developer path loads the engine from loose files named in the settings.
        result = processor.LoadModuleFromFiles();
    }
    else if (IsCodeFilePresent())
    {
        auto* container = gui.GetContainer();
        auto& catalog = KxInternet::GetInstance()->GetCatalog();
        // The second load happens only if this one fails and a backup could be put back.
        bool loaded = container->LoadModuleFromCodeFile();

        // An update installed at start-up that will not run gives way to the build it replaced.
        if (! loaded && catalog.RestorePluginDataFileBackup())
        {
            loaded = container->LoadModuleFromCodeFile();

            // The build that runs is no start-up error.
            if (loaded)
            {
                gui.startupErrorTitle.clear();
                gui.startupErrorText.clear();
            }
        }

        // Dropped whatever the outcome, but only after the fallback above has had its chance to
        // use it.
        catalog.DiscardPluginDataFileBackup();

        // Judged after the last try, so a restored build that loads is announced like any other
        // and no new download is asked for.
        if (loaded)
            gui.OnModuleLoaded();
        else if (container->WasDataFileBad())
            NoteBadDataFile();
    }
    else
    {
        // Without it the instance runs without an engine: the log says where it was looked for.
        const auto path = KxInternet::GetInstance()->GetCatalog().GetPluginDataFile();
        juce::Logger::writeToLog (path.isEmpty() ? juce::String ("No product data file: the product's data folder is unknown; no engine is bound")
                                                 : "No product data file at " + path + "; no engine is bound");
    }

    // The host sees the same 512 parameters until an engine arrives and takes them over.
    if (! isApplication && core.module == nullptr)
        gui.GetContainer()->CreatePlaceholderParameters (processor);

    // Comes after the engine step, so the session is restored onto whatever engine was bound.
    if (isApplication && firstInstance)
        gui.RestoreStandaloneSession();

    // A failed load from loose files skips this, so neither tab state nor zoom is left pending.
    if (! isApplication && result)
    {
        gui.SetPendingTabState (false, 0);
        gui.SetPendingZoom (prefs.lastPluginZoom);
    }

    core.leftSections = processor.GetLeftSections();
    core.rightSections = processor.GetRightSections();

    if (isApplication)
        core.SetTempo (prefs.LastStandaloneTempo);

    // A stored quality of 0 or less is not applied. Otherwise processor and core get the same
    // value before the toolbar is refreshed.
    if (isApplication && prefs.LastStandaloneQuality > 0)
    {
        processor.SetOversamplingQuality (prefs.LastStandaloneQuality);
        core.quality = prefs.LastStandaloneQuality;
        gui.UpdateToolbarItems();
    }

    return result;
}
