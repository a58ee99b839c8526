#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>
#include "PresetInfo.h"
#include "SettingsFile.h"
#include "controls/CableSettings.h"

/** The process-wide settings object. Created on first use, deleted with the last
    processor instance. Holds the product identity and feature flags that the
    product start-up writes, and the settings that the rest of the system reads.
    Listeners hear "Prefs_Changed" when the preferences panel closes. */
class KxPrefs : public juce::ActionBroadcaster
{
public:
    static constexpr const char* prefsChangedMessage = "Prefs_Changed";
    /** The maker's documentation site. */
    static constexpr const char* defaultHelpAddress = "https://www.zembraaudio.com/docs";

    static KxPrefs* GetInstance();          // creates it on first use
    static KxPrefs* GetInstanceIfExists() noexcept;
    static void DeleteInstance();

    /** Counted users of the object; the last RemoveInstance deletes it. */
    static KxPrefs* AddInstance();
    static void RemoveInstance();
    static int GetInstanceCount() noexcept;

    ~KxPrefs() override;

    void SetProductIdentity (const juce::String& productName, const juce::String& productFolderName,
                             const juce::String& version, const juce::String& pluginProductId,
                             const juce::String& macInstallerProductId,
                             const juce::String& winInstallerProductId);

    /** Points the settings store at this product's file. Needs the product identity. */
    void SetupSettingsFile();

    /** Reads every setting from the settings file. */
    void LoadPrefs();
    /** Writes every setting to the settings file. */
    void SavePrefs();
    /** Remembers the engine data build that would not bind and writes it at once: the process
        may not live to the next SavePrefs. */
    void RememberFailedPluginBuild (int build);

    void NotifyPrefsChanged();

    /** The stored audio device state read from the file; null when there is none. */
    std::unique_ptr<juce::XmlElement> GetAudioDeviceSettings();
    /** The audio device state that SavePrefs writes; null clears it. */
    void SetAudioDeviceSettings (std::unique_ptr<juce::XmlElement> state);
    const juce::XmlElement* GetStoredAudioDeviceSettings() const noexcept { return audioDeviceSettings.get(); }

    bool IsUsingOpenGL (bool reread);
    bool IsLoggingOn();

    juce::String GetUserPresetFolder();
    void SetUserPresetFolder (const juce::String& path);

    /** The maker's folder in the user's application data. */
    juce::String GetMakerFolder() const;
    /** The product's folder under the maker's folder, with an optional sub-folder. */
    juce::String GetUserFolder (const juce::String& subFolder, bool shared) const;

    /** Deletes this product's run logs and starts a new one when logging is on; false (with a
        log line) when something could not be deleted. */
    bool ClearLogs();

    /** The user settings file, opened on first use; null before SetupSettingsFile. */
    SettingsFile* GetSettingsFile();

    // Product identity
    juce::String productName, productFolderName, productVersion;
    juce::String pluginProductId, macInstallerProductId, winInstallerProductId;
    juce::String storeProductId, ecosystemId;
    juce::String presetFileExtension { "preset" };

    // Feature flags: set by the start-up, never saved.
    bool bCablesFeature = false;
    bool bMPEFeature = false;
    bool bPanicFeature = true;
    bool bOpenGLFeature = false;
    bool bQwertyKeyboardFeature = true;
    bool bPresetFeature = true;
    bool bUndoFeature = true;
    bool bZoomFeature = true;
    bool bTempoFeature = true;
    bool bMidiLearnFeature = true;
    bool bOversamplingFeature = true;

    // Settings, named after their keys.
    bool LoadPluginLocally = false;            // read, never written
    int WindowWidth = -1;                      // application only
    int WindowHeight = -1;                     // application only
    int WindowX = -1;                          // application only
    int WindowY = -1;                          // application only
    double WindowZoom = 1.0;                   // application only
    // Also read by plug-in state saves on a host thread.
    std::atomic<bool> bShowingTab { false };
    std::atomic<int> lastTabShowing { 0 };
    float LastStandaloneTempo = 120.0f;
    int LastStandaloneQuality = 1;
    CableSettings cableSettings;
    bool AddUndoForControls = true;
    bool DoubleClickToEdit = true;
    bool LoggingOn = true;
    bool UseOpenGL = false;
    bool bShowTooltipsOnMouseDown = true;
    int tooltipDelayMils = 700;
    bool bMouseWheelingOverControlsAdjustsValue = false;
    bool UseTestServer = false;                // read, never written
    juce::String StoreServerAddress, TestServerAddress;   // read, never written; the store client's defaults when absent
    juce::String HelpAddress { defaultHelpAddress };   // read, never written; the Help item's page when the catalog names none
    juce::String TrustedEngineKeys;            // hex public keys; default: the release key. Read, never written
    bool bPinPresetDrop = false;
    bool bProgramChangesChangePresets = true;  // also read by the audio thread
    bool bShowTooltipsWhenAdjustingAControl = false;
    bool bAllowDraggingOfModulesFromAnySpot = false;
    bool LoadLastPresetStandalone = false;
    juce::String LastPresetLoadedForStandalone;
    PresetInfo lastPresetInfo;                 // keys "last-preset-" + member
    int UpdateMode = 0;                        // 0 automatic, 1 ask, 2 never
    bool bShouldShowUpdatesOnToolbar = true;
    int lastInstallerBuildWeAskedAbout = -1;
    int lastPluginBuildNumWeAskedAbout = -1;
    int failedPluginBuild = 0;                 // engine data build installed once that would not bind; 0 none
    bool bLastStandaloneShowTab = false;
    bool bMPEMode = false;
    bool bShowMPEHighlitedControls = true;
    bool bDisplayMPEWarning = true;
    bool bAskToSave = false;
    bool bLocalWantsNotifications = true;
    bool bAwaitingMessageFromServer = false;
    juce::String lastPrefPage;
    double lastPluginZoom = 1.0;
    bool bRememberLastPluginControllerInfo = true;
    juce::String activeTheme;
    juce::Slider::SliderStyle KnobStyle = juce::Slider::RotaryVerticalDrag;
    bool bDoOpenGLCheck = true;
    juce::String pluginFileLocation, pluginResourceFileLocation;
    juce::Time lastCatalogCheck, lastProductCheck;
    bool bNewMappingsAreGlobal = true;
    bool bUnloadSkinsWhenControlsAreHidden = true;

private:
    KxPrefs();

    bool HasSettingsFile() const;

    static KxPrefs* instance;
    static int instanceCount;

    // Both sets read the one file; only the user set is ever written.
    juce::File settingsFilePath;
    std::unique_ptr<SettingsFile> userSettings, commonSettings;
    std::unique_ptr<juce::XmlElement> audioDeviceSettings;

    JUCE_DECLARE_NON_COPYABLE (KxPrefs)
};

/** Parses a feature-flag constant the way the start-up does: an integer equal to 1. */
bool ParseFeatureFlag (const char* text);
