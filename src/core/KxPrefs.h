#pragma once

#include <juce_core/juce_core.h>

/** The process-wide settings object. Created on first use, deleted with the last
    processor instance. Holds the product identity and feature flags that the
    product start-up writes, and the settings that the rest of the system reads. */
class KxPrefs
{
public:
    static KxPrefs* GetInstance();          // creates it on first use
    static KxPrefs* GetInstanceIfExists() noexcept;
    static void DeleteInstance();

    void SetProductIdentity (const juce::String& productName, const juce::String& productFolderName,
                             const juce::String& version, const juce::String& pluginProductId,
                             const juce::String& macInstallerProductId,
                             const juce::String& winInstallerProductId);

    /** Reads every setting from the settings file. */
    void LoadPrefs();
    /** Writes every setting to the settings file. */
    void SavePrefs();

    // Product identity
    juce::String productName, productFolderName, productVersion;
    juce::String pluginProductId, macInstallerProductId, winInstallerProductId;
    juce::String ecosystemId, storeProductId;
    juce::String presetFileExtension;

    // Feature flags: set by the start-up, never saved.
    bool bCablesFeature = false;
    bool bMPEFeature = false;
    bool bPanicFeature = false;
    bool bOpenGLFeature = false;
    bool bQwertyKeyboardFeature = false;
    bool bPresetFeature = false;
    bool bUndoFeature = false;
    bool bZoomFeature = false;
    bool bTempoFeature = false;
    bool bMidiLearnFeature = false;
    bool bOversamplingFeature = false;

    // Settings read by the processor and the start-up.
    bool LoggingOn = true;
    bool LoadPluginLocally = false;
    bool UseTestServer = false;
    bool UseOpenGL = false;
    bool bProgramChangesChangePresets = true;
    bool LoadLastPresetStandalone = true;
    juce::String LastPresetLoadedForStandalone;
    juce::String pluginFileLocation, pluginResourceFileLocation;
    int LastStandaloneQuality = 0;
    double lastPluginZoom = 1.0;

private:
    KxPrefs() = default;
    static KxPrefs* instance;

    JUCE_DECLARE_NON_COPYABLE (KxPrefs)
};

/** Parses a feature-flag constant the way the start-up does: an integer equal to 1. */
bool ParseFeatureFlag (const char* text);
