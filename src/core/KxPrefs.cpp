/*
 * Keeps the process's one settings object and moves its values between public fields and a
 * per-product settings file. The calls need an order: the product identity first, then
 * SetupSettingsFile, which turns it into a path, then LoadPrefs, which fills the fields. LoadPrefs
 * reads through SettingsReader, which swaps damaged text for a default and logs it; it also starts
 * the session log and hands check times, access token and server addresses to the store client.
 * SavePrefs writes the fields back and fetches the check times from that client. While there is no
 * path GetSettingsFile gives null, and its callers do nothing or fall back to a default.
 */
#include "KxPrefs.h"

#include "DataFileFormat.h"

#include <cmath>
#include <limits>
#include "CheckedXml.h"
#include "SharedHelpers.h"
#include "StateValues.h"
#include "TimeStampLogger.h"
#include "gui/EditorLimits.h"
#include "online/AccessTokenFile.h"
#include "online/KxInternet.h"

namespace
{
// True when the trimmed text is one optional sign followed by digits alone and the value fits an
// int. "12" passes; "3.0", "1e3", "--5" and empty text do not.
bool IsIntegerText (const juce::String& text)
{
    auto t = text.trim();

    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
        t = t.substring (1);

    // More digits than an int64 holds would wrap inside JUCE's parser.
    if (t.isEmpty() || t.length() > 18 || ! t.containsOnly ("0123456789"))
        return false;

    // The length limit still lets through values wider than an int: "2147483648" has 10 digits but
    // is one above the int maximum, so it is refused here.
    const auto value = text.trim().getLargeIntValue();
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Walks the text once as sign, digits, optional point with more digits, optional exponent. "5.",
// ".5" and "-1e3" pass. "." has no digit, "1e" has no exponent digits and "1.5x" leaves a
// character over, so these fail; so do "nan" and "inf".
bool IsNumberText (const juce::String& text)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();
    // Counts digits on both sides of the point together, since either side alone may be empty.
    // Exponent digits are not counted.
    int digits = 0;

    if (*p == '-' || *p == '+')
        ++p;

    while (p.isDigit()) { ++p; ++digits; }

    if (*p == '.')
    {
        ++p;
        while (p.isDigit()) { ++p; ++digits; }
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        if (! p.isDigit())
            return false;

        while (p.isDigit())
            ++p;
    }

    // Reaching the end of the text proves that nothing trails the number. The finite test is still
    // needed because a well-formed number can have an exponent too large for a double.
    return p.isEmpty() && std::isfinite (ReadDouble (t));
}

/** Reads typed values the way JUCE stores them. A value whose text is not of the key's type
    gives the default and a log line, so one damaged entry never costs the others. */
class SettingsReader
{
public:
    explicit SettingsReader (const juce::PropertySet& s) : settings (s) {}

    /** The stored text, looking through the fallback set; false when the key is absent. */
    bool GetText (const juce::String& key, juce::String& text) const
    {
        // Asks each set for its own keys, nearest first, so a user value hides a fallback value.
        // An empty text that is stored counts as present, and the output argument stays untouched
        // when the key is absent.
        for (auto* set = &settings; set != nullptr; set = set->getFallbackPropertySet())
        {
            if (set->containsKey (key))
            {
                text = set->getValue (key);
                return true;
            }
        }

        return false;
    }

    // Any non-zero integer is true, so "2" reads as true. The word "true" is not an integer and
    // gives the default with a log line.
    bool Bool (const juce::String& key, bool defaultValue) const
    {
        juce::String text;

        if (! GetText (key, text))
            return defaultValue;

        if (! IsIntegerText (text))
        {
            Unreadable (key, text, defaultValue ? "true" : "false");
            return defaultValue;
        }

        return text.trim().getLargeIntValue() != 0;
    }

    int Int (const juce::String& key, int defaultValue) const
    {
        juce::String text;

        if (! GetText (key, text))
            return defaultValue;

        if (! IsIntegerText (text))
        {
            Unreadable (key, text, juce::String (defaultValue));
            return defaultValue;
        }

        // IsIntegerText has already checked the int range, so this conversion cannot overflow.
        return text.trim().getIntValue();
    }

    // Guarantees a finite result if the default is finite, but no range. Callers that need limits
    // apply them afterwards, as ReadZoom does.
    double Double (const juce::String& key, double defaultValue) const
    {
        juce::String text;

        if (! GetText (key, text))
            return defaultValue;

        if (! IsNumberText (text))
        {
            Unreadable (key, text, juce::String (defaultValue));
            return defaultValue;
        }

        return ReadDouble (text.trim());
    }

    // The default stands in for an absent key only; a stored empty text is returned as it is.
    juce::String Text (const juce::String& key, const juce::String& defaultValue) const
    {
        juce::String text;
        return GetText (key, text) ? text : defaultValue;
    }

    // An absent key and an empty text both give time 0 without a log line, because neither is
    // damage.
    juce::Time TimeValue (const juce::String& key) const
    {
        juce::String text;

        if (! GetText (key, text) || text.isEmpty())
            return {};

        // Saved times are in local time with an offset, so time 0 can fall on either side of the
        // new year. Five hours behind UTC it is saved as text starting "19691231T19", which is why
        // both 1969 and 1970 pass below as a real time 0.
        const auto time = juce::Time::fromISO8601 (text);

        // Time 0 is what a never-made check is saved as; JUCE gives 0 for text it cannot parse too.
        if (time.toMilliseconds() == 0 && ! (text.startsWith ("1970") || text.startsWith ("1969")))
            Unreadable (key, text, "never");

        return time;
    }

    // Static, like OutOfRange, so LoadPrefs can report the values it parses itself in the same
    // wording.
    static void Unreadable (const juce::String& key, const juce::String& text, const juce::String& used)
    {
        juce::Logger::writeToLog ("Settings: \"" + key + "\" has the unreadable value \"" + text
                                  + "\"; using " + used);
    }

    static void OutOfRange (const juce::String& key, const juce::String& text, const juce::String& used)
    {
        juce::Logger::writeToLog ("Settings: \"" + key + "\" = \"" + text + "\" is out of range; using " + used);
    }

private:
    // A reference, not a copy: the set must outlive the reader. The readers in this code are
    // locals or temporaries used right after GetSettingsFile.
    const juce::PropertySet& settings;
};

// Reverse of the KnobStyle switch in LoadPrefs; the two tables must change together. A style
// without a number of its own is saved as 0 and comes back as RotaryVerticalDrag.
int KnobStyleToNumber (juce::Slider::SliderStyle style)
{
    switch (style)
    {
        case juce::Slider::RotaryHorizontalDrag: return 1;
        case juce::Slider::Rotary:               return 2;
        default:                                 return 0;
    }
}
}

KxPrefs* KxPrefs::instance = nullptr;
int KxPrefs::instanceCount = 0;

// Does not count the caller as a user, so a pointer from here is valid only until the last counted
// user leaves or DeleteInstance runs.
KxPrefs* KxPrefs::GetInstance()
{
    if (instance == nullptr)
        instance = new KxPrefs();

    return instance;
}

KxPrefs* KxPrefs::GetInstanceIfExists() noexcept
{
    return instance;
}

// Deletes whatever the count says. Resetting the count to 0 lets a new object start afresh, and
// with no object the call is harmless.
void KxPrefs::DeleteInstance()
{
    // Cleared first, so nothing reached from the destructor finds a half-destroyed object.
    auto* old = instance;
    instance = nullptr;
    instanceCount = 0;
    delete old;
}

// Pair each call with one RemoveInstance. Two calls make the count 2; the first removal leaves 1
// and the object stays, the second reaches 0 and deletes it.
KxPrefs* KxPrefs::AddInstance()
{
    auto* prefs = GetInstance();
    ++instanceCount;
    return prefs;
}

void KxPrefs::RemoveInstance()
{
    // The test is "at or below 0" so that a removal arriving after DeleteInstance, which takes the
    // count to -1, ends in a harmless second delete that sets it back to 0.
    if (--instanceCount <= 0)
        DeleteInstance();
}

int KxPrefs::GetInstanceCount() noexcept
{
    return instanceCount;
}

// Gives the keys their default here as well as in LoadPrefs, because LoadPrefs returns before
// reading them when there is no settings file.
KxPrefs::KxPrefs() : TrustedEngineKeys (DataFileFormat::releasePublicKeyHex) {}

KxPrefs::~KxPrefs()
{
    // The user set holds a plain pointer to the common set as its fallback, so it has to go first.
    // SavePrefs is not called here: field changes that should survive must be saved before the
    // object is deleted.
    userSettings.reset();
    commonSettings.reset();
    juce::Logger::writeToLog ("~KxPrefs() Final exit");
    StartSessionLog (*this, false, false);
}

// Has to run before SetupSettingsFile, which builds the path from the folder name and product
// name. Changing the identity later does not move a path already built.
void KxPrefs::SetProductIdentity (const juce::String& name, const juce::String& folderName,
                                  const juce::String& version, const juce::String& pluginId,
                                  const juce::String& macInstallerId, const juce::String& winInstallerId)
{
    // Every new instance sets the same identity while other instances' threads read it: a text
    // that does not change is not written, so no reader sees one being replaced.
    const auto set = [] (juce::String& field, const juce::String& value)
    {
        if (field != value)
            field = value;
    };

    set (productName, name);
    set (productFolderName, folderName);
    set (productVersion, version);
    set (pluginProductId, pluginId);
    set (macInstallerProductId, macInstallerId);
    set (winInstallerProductId, winInstallerId);
}

// Closes any open sets, so the next GetSettingsFile call opens the new path; pointers it returned
// earlier become invalid. The file is the product name with the extension .settings, in the
// Settings folder under the product's folder. Without a maker folder or a product name the path
// stays empty, which turns storage off.
void KxPrefs::SetupSettingsFile()
{
    userSettings.reset();
    commonSettings.reset();
    settingsFilePath = juce::File();

    const auto maker = GetMakerDataFolder (false, true);

    if (maker.isEmpty())
        juce::Logger::writeToLog ("Settings: there is no user data folder; settings are not stored");
    else if (productName.isNotEmpty())
        settingsFilePath = juce::File (maker).getChildFile (productFolderName).getChildFile ("Settings")
                                             .getChildFile (productName).withFileExtension (".settings");
}

bool KxPrefs::HasSettingsFile() const
{
    return settingsFilePath != juce::File();
}

// The returned pointer stays owned by this object and is valid until SetupSettingsFile runs again
// or the object is destroyed.
SettingsFile* KxPrefs::GetSettingsFile()
{
    if (! HasSettingsFile())
        return nullptr;

    if (userSettings == nullptr)
    {
        // The common set must exist before it can be linked as the fallback of the user set.
        commonSettings = std::make_unique<SettingsFile> (settingsFilePath);
        userSettings = std::make_unique<SettingsFile> (settingsFilePath);
        userSettings->setFallbackPropertySet (commonSettings.get());
    }

    return userSettings.get();
}

namespace
{
// A zoom sizes every editor window: anything not positive, not finite or far beyond the
// largest zoom offered would collapse the editor or overflow its size.
double ReadZoom (const SettingsReader& r, const char* key, double fallback)
{
    // Text that is no number has already become the fallback inside Double, with its own log line.
    // The fallback is returned without a limit test of its own, so the caller must pass a usable
    // zoom.
    const double zoom = r.Double (key, fallback);

    if (EditorLimits::IsZoomAccepted (zoom))
        return zoom;

    SettingsReader::OutOfRange (key, juce::String (zoom), juce::String (fallback));
    return fallback;
}
}

// Most reads pass the field's current value as the default, so an absent key leaves the field
// alone. Those that pass a constant, such as UpdateMode with 0, go back to it on a reload. The
// feature flags must be set before this call because they decide whether the OpenGL and MPE keys
// are read.
void KxPrefs::LoadPrefs()
{
    auto* settings = GetSettingsFile();

    if (settings == nullptr)
        return;

    // The first write replaces such a file with a good one.
    if (! settings->isValidFile())
        juce::Logger::writeToLog ("Settings: " + settings->getFile().getFullPathName() + " cannot be read ("
                                  + settings->getReadProblem() + "); every setting starts from its default");
    else if (settings->getReadProblem().isNotEmpty())
        juce::Logger::writeToLog ("Settings: " + settings->getFile().getFullPathName() + ": " + settings->getReadProblem());

    const SettingsReader r (*settings);
    auto& cables = cableSettings;

    LoadPluginLocally = r.Bool ("LoadPluginLocally", false);

    if (IsApplication())
    {
        WindowWidth = r.Int ("WindowWidth", -1);
        WindowHeight = r.Int ("WindowHeight", -1);
        WindowX = r.Int ("WindowX", -1);
        WindowY = r.Int ("WindowY", -1);
        WindowZoom = ReadZoom (r, "WindowZoom", 1.0);
    }

    bShowingTab = r.Bool ("bShowingTab", bShowingTab);
    lastTabShowing = r.Int ("lastTabShowing", lastTabShowing);

    // Out-of-range values are pulled to the nearest limit instead of the default: 1.5 becomes 1.0.
    // The unclamped value is kept so that the test below can tell that clamping took place.
    const auto transparency = r.Double ("TransparencyLevel", cables.transparency);
    cables.transparency = (float) juce::jlimit (0.0, 1.0, transparency);

    if (transparency < 0.0 || transparency > 1.0)
        SettingsReader::OutOfRange ("TransparencyLevel", juce::String (transparency), juce::String (cables.transparency));

    cables.animationSpeed = r.Double ("Antensity", cables.animationSpeed);
    cables.threeD = r.Bool ("3DCables", cables.threeD);
    cables.shadows = r.Bool ("CableShadows", cables.shadows);
    cables.transButCurJack = r.Bool ("TransButCurJack", cables.transButCurJack);
    cables.animateCables = r.Bool ("AnimateCables", cables.animateCables);
    cables.movesAway = r.Bool ("CablesMoveAway", cables.movesAway);

    // The colour is stored as hexadecimal ARGB, so it cannot go through Int. "ff336699" reads as
    // alpha ff, red 33, green 66 and blue 99. An absent key keeps the current colour.
    if (juce::String colourText; r.GetText ("CableColor", colourText))
    {
        // JUCE's hex parser skips other characters; text without any hex digit is no colour.
        if (colourText.containsAnyOf ("0123456789abcdefABCDEF"))
            cables.colour = juce::Colour ((juce::uint32) colourText.getHexValue32());
        else
            SettingsReader::Unreadable ("CableColor", colourText, cables.colour.toDisplayString (true));
    }

    cables.randomColour = r.Bool ("RandomCableColor", cables.randomColour);
    cables.platterAnimations = r.Bool ("bDoJackPlatterAnimations", cables.platterAnimations);
    cables.thickness = r.Double ("CableThickness", cables.thickness);
    cables.showCables = r.Bool ("ShowingCables", cables.showCables);

    {
        // Text that is no number reads as 0, which is out of range like any other bad tempo.
        const auto text = r.Text ("LastStandaloneTempo", "120.0");
        const auto tempo = ReadDouble (text);
        // Set before the test so that a bad value gives 120 and not the tempo of an earlier load.
        // The test asks for "in range", so a NaN would also fail it and be logged.
        LastStandaloneTempo = 120.0f;

        if (tempo >= 1.0 && tempo <= 450.0)
            LastStandaloneTempo = (float) tempo;
        else
            SettingsReader::OutOfRange ("LastStandaloneTempo", text, "120");
    }

    {
        // Leading digits count ("2x" reads 2); the quality multiplies the engine's work, so
        // only the four qualities the application offers are taken.
        const auto text = r.Text ("LastStandaloneQuality", "1");
        const auto trimmed = text.trimStart();
        // Looks at the first character after an optional sign. Without this, "abc" would parse as
        // 0 and be logged as out of range instead of unreadable. "-3" has a digit, so it goes on
        // to the range test; either way the quality ends up as 1.
        const bool hasDigits = juce::CharacterFunctions::isDigit (trimmed[trimmed[0] == '-' || trimmed[0] == '+' ? 1 : 0]);
        const auto quality = trimmed.getIntValue();
        LastStandaloneQuality = 1;

        if (! hasDigits)
            SettingsReader::Unreadable ("LastStandaloneQuality", text, "1");
        else if (quality < 1 || quality > 4)
            SettingsReader::OutOfRange ("LastStandaloneQuality", text, "1");
        else
            LastStandaloneQuality = quality;
    }

    AddUndoForControls = r.Bool ("AddUndoForControls", AddUndoForControls);
    DoubleClickToEdit = r.Bool ("DoubleClickToEdit", DoubleClickToEdit);
    LoggingOn = r.Bool ("LoggingOn", LoggingOn);

    // With the feature off the key is neither read here nor written by SavePrefs, so a choice
    // already stored in the file survives.
    if (bOpenGLFeature)
        UseOpenGL = r.Bool ("UseOpenGL", UseOpenGL);

    bShowTooltipsOnMouseDown = r.Bool ("bShowTooltipsOnMouseDown", bShowTooltipsOnMouseDown);
    tooltipDelayMils = r.Int ("tooltipDelayMils", tooltipDelayMils);
    bMouseWheelingOverControlsAdjustsValue = r.Bool ("bMouseWheelingOverControlsAdjustsValue", bMouseWheelingOverControlsAdjustsValue);
    UseTestServer = r.Bool ("UseTestServer", false);
    StoreServerAddress = r.Text ("StoreServerAddress", KxInternet::defaultStoreServerAddress);
    TestServerAddress = r.Text ("TestServerAddress", KxInternet::defaultTestServerAddress);
    HelpAddress = r.Text ("HelpAddress", defaultHelpAddress);
    TrustedEngineKeys = r.Text ("TrustedEngineKeys", DataFileFormat::releasePublicKeyHex);
    bPinPresetDrop = r.Bool ("bPinPresetDrop", false);
    bProgramChangesChangePresets = r.Bool ("bProgramChangesChangePresets", bProgramChangesChangePresets);
    bShowTooltipsWhenAdjustingAControl = r.Bool ("bShowTooltipsWhenAdjustingAControl", bShowTooltipsWhenAdjustingAControl);
    bAllowDraggingOfModulesFromAnySpot = r.Bool ("bAllowDraggingOfModulesFromAnySpot", bAllowDraggingOfModulesFromAnySpot);
    LoadLastPresetStandalone = r.Bool ("LoadLastPresetStandalone", true);
    LastPresetLoadedForStandalone = r.Text ("LastPresetLoadedForStandalone", {});
    // The prefix must match the one in SavePrefs, or the preset details are not found again.
    lastPresetInfo.ReadFromSettings (*settings, "last-preset-");
    UpdateMode = r.Int ("UpdateMode", 0);
    bShouldShowUpdatesOnToolbar = r.Bool ("bShouldShowUpdatesOnToolbar", bShouldShowUpdatesOnToolbar);
    lastInstallerBuildWeAskedAbout = r.Int ("lastInstallerBuildWeAskedAbout", lastInstallerBuildWeAskedAbout);
    lastPluginBuildNumWeAskedAbout = r.Int ("lastPluginBuildNumWeAskedAbout", lastPluginBuildNumWeAskedAbout);
    failedPluginBuild = r.Int ("failedPluginBuild", failedPluginBuild);
    bLastStandaloneShowTab = r.Bool ("bLastStandaloneShowTab", bLastStandaloneShowTab);

    if (bMPEFeature)
    {
        bMPEMode = r.Bool ("bMPEMode", bMPEMode);
        bShowMPEHighlitedControls = r.Bool ("bShowMPEHighlitedControls", bShowMPEHighlitedControls);
        bDisplayMPEWarning = r.Bool ("bDisplayMPEWarning", bDisplayMPEWarning);
    }

    bAskToSave = r.Bool ("bAskToSave", bAskToSave);
    bLocalWantsNotifications = r.Bool ("bLocalWantsNotifications", bLocalWantsNotifications);
    bAwaitingMessageFromServer = r.Bool ("bAwaitingMessageFromServer", bAwaitingMessageFromServer);
    lastPrefPage = r.Text ("lastPrefPage", lastPrefPage);
    lastPluginZoom = ReadZoom (r, "lastPluginZoom", lastPluginZoom);
    bRememberLastPluginControllerInfo = r.Bool ("bRememberLastPluginControllerInfo", bRememberLastPluginControllerInfo);
    activeTheme = r.Text ("activeTheme", activeTheme);

    // These numbers are the ones KnobStyleToNumber writes. An unknown number, such as 7, is logged
    // and leaves the style as it was.
    switch (const auto style = r.Int ("KnobStyle", 0))
    {
        case 0:  KnobStyle = juce::Slider::RotaryVerticalDrag; break;
        case 1:  KnobStyle = juce::Slider::RotaryHorizontalDrag; break;
        case 2:  KnobStyle = juce::Slider::Rotary; break;
        default: SettingsReader::OutOfRange ("KnobStyle", juce::String (style), "the current style"); break;
    }

    bDoOpenGLCheck = r.Bool ("bDoOpenGLCheck", bDoOpenGLCheck);

    // Reads the raw text to tell an absent state from a damaged one. Both leave the member null,
    // but only the damaged one is logged.
    if (juce::String deviceText; r.GetText ("audioDeviceSettings", deviceText))
    {
        audioDeviceSettings = ParseCheckedXml (deviceText);

        if (audioDeviceSettings == nullptr)
            SettingsReader::Unreadable ("audioDeviceSettings", deviceText, "none");
    }
    else
    {
        audioDeviceSettings.reset();
    }

    pluginFileLocation = r.Text ("pluginFileLocation", {});
    pluginResourceFileLocation = r.Text ("pluginResourceFileLocation", {});

    // Depends on LoggingOn, so it must stay below the line that reads it.
    StartSessionLog (*this, LoggingOn, false);

    lastCatalogCheck = r.TimeValue ("lastCatalogCheck");
    lastProductCheck = r.TimeValue ("lastProductCheck");

    auto& client = *KxInternet::GetInstance();
    // A copy of the client's account: three members are replaced and the whole is handed back, so
    // the other members keep the client's values.
    auto account = client.GetAccountInfo();
    account.lastCatalogCheck = lastCatalogCheck;
    account.lastProductCheck = lastProductCheck;
    // The token has a file of its own, readable by the user only; the settings never hold it.
    account.accessToken = AccessTokenFile::Read (AccessTokenFile::GetFileFor (settingsFilePath));
    client.SetAccountInfo (account);
    client.SetServerAddresses (StoreServerAddress, TestServerAddress);

    bNewMappingsAreGlobal = r.Bool ("bNewMappingsAreGlobal", bNewMappingsAreGlobal);
    bUnloadSkinsWhenControlsAreHidden = r.Bool ("bUnloadSkinsWhenControlsAreHidden", bUnloadSkinsWhenControlsAreHidden);
}

// Key names must match those in LoadPrefs letter for letter. As the values are written one by one,
// a process that ends halfway leaves new values beside old ones.
void KxPrefs::SavePrefs()
{
    auto* settings = GetSettingsFile();

    if (settings == nullptr)
        return;

    // Each set writes the file at once, and only when the value changed.
    auto& s = *settings;
    const auto& cables = cableSettings;

    // A plug-in skips the window keys in LoadPrefs, so its fields may still be -1; writing them
    // would wipe the application's saved window.
    if (IsApplication())
    {
        s.setValue ("WindowWidth", WindowWidth);
        s.setValue ("WindowHeight", WindowHeight);
        s.setValue ("WindowX", WindowX);
        s.setValue ("WindowY", WindowY);
        s.setValue ("WindowZoom", WindowZoom);
    }

    // The explicit load is needed because an atomic does not convert to the value type that
    // setValue takes.
    s.setValue ("bShowingTab", bShowingTab.load());
    s.setValue ("lastTabShowing", lastTabShowing.load());
    s.setValue ("LastStandaloneTempo", (double) LastStandaloneTempo);
    s.setValue ("LastStandaloneQuality", LastStandaloneQuality);
    s.setValue ("TransparencyLevel", (double) cables.transparency);
    s.setValue ("Antensity", cables.animationSpeed);
    s.setValue ("3DCables", cables.threeD);
    s.setValue ("CableShadows", cables.shadows);
    s.setValue ("TransButCurJack", cables.transButCurJack);
    s.setValue ("CablesMoveAway", cables.movesAway);
    // An opaque colour is negative as an int, but the hexadecimal text carries the same 32 bits,
    // which LoadPrefs turns back into the colour.
    s.setValue ("CableColor", juce::String::toHexString ((int) cables.colour.getARGB()));
    s.setValue ("AnimateCables", cables.animateCables);
    s.setValue ("RandomCableColor", cables.randomColour);
    s.setValue ("CableThickness", cables.thickness);
    s.setValue ("bDoJackPlatterAnimations", cables.platterAnimations);
    s.setValue ("ShowingCables", cables.showCables);
    s.setValue ("AddUndoForControls", AddUndoForControls);
    s.setValue ("DoubleClickToEdit", DoubleClickToEdit);
    s.setValue ("LoggingOn", LoggingOn);
    s.setValue ("tooltipDelayMils", tooltipDelayMils);
    s.setValue ("bMouseWheelingOverControlsAdjustsValue", bMouseWheelingOverControlsAdjustsValue);

    if (bOpenGLFeature)
        s.setValue ("UseOpenGL", UseOpenGL);

    s.setValue ("bProgramChangesChangePresets", bProgramChangesChangePresets);
    s.setValue ("LoadLastPresetStandalone", LoadLastPresetStandalone);
    s.setValue ("LastPresetLoadedForStandalone", LastPresetLoadedForStandalone);
    lastPresetInfo.WriteToSettings (s, "last-preset-");
    s.setValue ("bLastStandaloneShowTab", bLastStandaloneShowTab);
    s.setValue ("UpdateMode", UpdateMode);
    s.setValue ("bShouldShowUpdatesOnToolbar", bShouldShowUpdatesOnToolbar);
    s.setValue ("lastInstallerBuildWeAskedAbout", lastInstallerBuildWeAskedAbout);
    s.setValue ("lastPluginBuildNumWeAskedAbout", lastPluginBuildNumWeAskedAbout);
    s.setValue ("failedPluginBuild", failedPluginBuild);
    s.setValue ("lastPrefPage", lastPrefPage);
    s.setValue ("lastPluginZoom", lastPluginZoom);
    s.setValue ("bRememberLastPluginControllerInfo", bRememberLastPluginControllerInfo);
    s.setValue ("activeTheme", activeTheme);

    if (bMPEFeature)
    {
        s.setValue ("bMPEMode", bMPEMode);
        s.setValue ("bShowMPEHighlitedControls", bShowMPEHighlitedControls);
        s.setValue ("bDisplayMPEWarning", bDisplayMPEWarning);
    }

    s.setValue ("bAskToSave", bAskToSave);
    s.setValue ("bLocalWantsNotifications", bLocalWantsNotifications);
    s.setValue ("bAwaitingMessageFromServer", bAwaitingMessageFromServer);
    s.setValue ("bShowTooltipsWhenAdjustingAControl", bShowTooltipsWhenAdjustingAControl);
    s.setValue ("bAllowDraggingOfModulesFromAnySpot", bAllowDraggingOfModulesFromAnySpot);
    s.setValue ("bShowTooltipsOnMouseDown", bShowTooltipsOnMouseDown);
    s.setValue ("bPinPresetDrop", bPinPresetDrop);
    s.setValue ("KnobStyle", KnobStyleToNumber (KnobStyle));
    s.setValue ("bDoOpenGLCheck", bDoOpenGLCheck);

    if (audioDeviceSettings != nullptr)
        s.setValue ("audioDeviceSettings", audioDeviceSettings.get());

    s.setValue ("pluginFileLocation", pluginFileLocation);
    s.setValue ("pluginResourceFileLocation", pluginResourceFileLocation);

    // The client keeps the check times while it runs; without one the loaded times stay.
    if (auto* client = KxInternet::GetInstanceIfExists())
    {
        // Updates the field alone; the key is not written, so a switch made in the client does not
        // reach the file.
        UseTestServer = client->IsUsingTestServer();
        lastCatalogCheck = client->GetAccountInfo().lastCatalogCheck;
        lastProductCheck = client->GetAccountInfo().lastProductCheck;
    }

    // TimeValue reads this form back. Its test for time 0 relies on the text starting with the
    // year.
    s.setValue ("lastCatalogCheck", lastCatalogCheck.toISO8601 (false));
    s.setValue ("lastProductCheck", lastProductCheck.toISO8601 (false));
    s.setValue ("bNewMappingsAreGlobal", bNewMappingsAreGlobal);
    s.setValue ("bUnloadSkinsWhenControlsAreHidden", bUnloadSkinsWhenControlsAreHidden);
}

// Sets the field as well as the file; otherwise the next SavePrefs would write the old number over
// the new one.
void KxPrefs::RememberFailedPluginBuild (int build)
{
    failedPluginBuild = build;

    if (auto* settings = GetSettingsFile())
        settings->setValue ("failedPluginBuild", build);
}

void KxPrefs::NotifyPrefsChanged()
{
    // Delivery is asynchronous: listeners are called later on the message thread, not before this
    // returns.
    sendActionMessage (prefsChangedMessage);
}

// Reads the stored text again instead of returning the member. On success the member gets its own
// copy and the caller owns the returned one, so a state set but not yet saved is replaced. If
// parsing fails the caller gets null and the member is unchanged.
std::unique_ptr<juce::XmlElement> KxPrefs::GetAudioDeviceSettings()
{
    auto* settings = GetSettingsFile();

    if (settings == nullptr)
        return {};

    auto state = ParseCheckedXml (settings->getValue ("audioDeviceSettings"));

    if (state != nullptr)
        audioDeviceSettings = std::make_unique<juce::XmlElement> (*state);

    return state;
}

// Takes ownership and changes memory only; the file follows at the next SavePrefs.
void KxPrefs::SetAudioDeviceSettings (std::unique_ptr<juce::XmlElement> state)
{
    audioDeviceSettings = std::move (state);
}

// With reread the stored value overwrites the field, and an absent key counts as false. Without it
// the field is returned as it stands.
bool KxPrefs::IsUsingOpenGL (bool reread)
{
    if (! bOpenGLFeature)
        return false;

    if (reread)
    {
        auto* settings = GetSettingsFile();

        if (settings == nullptr)
            return false;

        UseOpenGL = SettingsReader (*settings).Bool ("UseOpenGL", false);
    }

    return UseOpenGL;
}

// Refreshes the field from the file on each call, so a stored value wins over a field change that
// has not been saved.
bool KxPrefs::IsLoggingOn()
{
    if (auto* settings = GetSettingsFile())
        LoggingOn = SettingsReader (*settings).Bool ("LoggingOn", LoggingOn);

    return LoggingOn;
}

// The preset folder has no field and takes no part in LoadPrefs or SavePrefs; it is read from and
// written to the settings directly.
juce::String KxPrefs::GetUserPresetFolder()
{
    auto* settings = GetSettingsFile();
    return settings != nullptr ? settings->getValue ("UserPresetFolder", {}) : juce::String();
}

void KxPrefs::SetUserPresetFolder (const juce::String& path)
{
    if (auto* settings = GetSettingsFile())
        settings->setValue ("UserPresetFolder", path);
}

juce::String KxPrefs::GetMakerFolder() const
{
    return GetMakerDataFolder (false, true);
}

// Builds a path and does not create the product folder or sub-folder. With "Presets" the result is
// the maker folder, then the product folder, then Presets.
juce::String KxPrefs::GetUserFolder (const juce::String& subFolder, bool shared) const
{
    const auto maker = GetMakerDataFolder (shared, true);

    // Joining onto an empty base would point at the root of the file system.
    if (maker.isEmpty())
        return {};

    auto folder = juce::File (maker).getChildFile (productFolderName);

    if (subFolder.isNotEmpty())
        folder = folder.getChildFile (subFolder);

    return folder.getFullPathName();
}

// Logging is switched off before the deletion because the current log lies in the folder, and some
// systems refuse to delete an open file. The setting is remembered first and restored afterwards.
// A folder that does not exist counts as success.
bool KxPrefs::ClearLogs()
{
    const bool wasOn = LoggingOn;
    StartSessionLog (*this, false, true);
    bool deleted = true;

    if (const auto folder = GetLogsFolder (*this); folder != juce::File() && folder.exists())
        deleted = folder.deleteRecursively();

    StartSessionLog (*this, wasOn, true);

    // Written after the restart, so with logging on the message goes to the new log.
    if (! deleted)
        juce::Logger::writeToLog ("Could not delete every run log in " + GetLogsFolder (*this).getFullPathName());

    return deleted;
}

// Parsing stops at the first character that is not a digit: "1" and "1x" are true, while "10",
// "0", "true" and empty text are false.
bool ParseFeatureFlag (const char* text)
{
    return juce::String (text).getIntValue() == 1;
}
