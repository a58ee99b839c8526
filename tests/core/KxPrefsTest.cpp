/*
 * Checks how the settings object turns its XML file into members, what it writes back, and when
 * its shared instance is created and deleted. The fixture gives a test an empty settings folder
 * and an object that knows its product and file but has loaded nothing, so a file or feature flag
 * can still be put in place before LoadPrefs(). Helpers write and read the file with JUCE's XML
 * classes, independent of the code being tested. A table takes single keys through load and save,
 * and separate tests cover damaged files, key order, the online client and start-up.
 */
#include "core/KxPrefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/NorvaneGLManager.h"
#include "core/SharedHelpers.h"
#include "online/Catalog.h"
#include "online/KxInternet.h"
#include "presets/PresetDB.h"
#include "presets/PresetPaths.h"

namespace
{
using Entries = std::vector<std::pair<juce::String, juce::String>>;

/** A settings object on this process's temporary user data folder. A capturing logger keeps
    the run log from starting and collects what the settings report. */
class PrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (KxPrefs::GetInstanceIfExists(), nullptr);
        SettingsFolder().deleteRecursively();
        log = std::make_unique<TestSupport::CapturingLogger>();
        Restart();
    }

    void TearDown() override
    {
        // The log must outlive the settings: their destructor still writes its "Final exit" line,
        // which has to land in the capturing logger.
        KxPrefs::DeleteInstance();
        KxInternet::DeleteInstance();
        log.reset();
        SettingsFolder().deleteRecursively();
    }

    /** A new settings object set up the way the start-up does, on whatever file exists. */
    KxPrefs& Restart()
    {
        // The online client goes as well, because loading hands it the check times and saving
        // takes them back; a surviving client would carry values from one round into the next.
        // SetUp() calls this with no object present, so deleting must tolerate that. Pointers from
        // before the call are dead, and prefs is set anew.
        KxPrefs::DeleteInstance();
        KxInternet::DeleteInstance();
        prefs = KxPrefs::GetInstance();
        prefs->SetProductIdentity ("Velmar", "Velmar", "1.1.2", "7093", "7095", "7094");
        // The path contains the product name, so the identity has to be set first. Nothing is
        // loaded here: tests write a file after SetUp() and still see its values, so the file is
        // read when it is first needed.
        prefs->SetupSettingsFile();
        return *prefs;
    }

    static juce::File SettingsFolder()
    {
        return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Settings");
    }

    // Inside the fixture this hides the class of the same name, so tests write ::SettingsFile when
    // they mean the class.
    static juce::File SettingsFile() { return SettingsFolder().getChildFile ("Velmar.settings"); }

    /** Writes the file as JUCE does: one VALUE per key, XML values as a child element. */
    static void WriteSettings (const Entries& entries)
    {
        juce::XmlElement doc ("PROPERTIES");

        for (const auto& [key, text] : entries)
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);

            // Text that parses as XML, such as a DEVICESETUP element, becomes a child that the
            // parent takes over; plain text like "0.5" does not parse and goes into the val
            // attribute.
            if (auto xml = juce::parseXML (text))
                e->addChildElement (xml.release());
            else
                e->setAttribute ("val", text);
        }

        SettingsFolder().createDirectory();
        ASSERT_TRUE (doc.writeTo (SettingsFile()));
    }

    /** The key's text in the file on disk, read without the code under test. */
    static std::optional<juce::String> StoredText (const juce::String& key)
    {
        // A missing or unreadable file and a missing key both give nullopt, whereas a key that is
        // present gives its text. XML values come back on one line without a header, so that they
        // can be compared with the literal in the table.
        const auto doc = juce::parseXML (SettingsFile());

        if (doc == nullptr)
            return std::nullopt;

        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                return e->getFirstChildElement() != nullptr
                           ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                           : e->getStringAttribute ("val");

        return std::nullopt;
    }

    static juce::StringArray StoredKeys()
    {
        juce::StringArray keys;

        if (const auto doc = juce::parseXML (SettingsFile()))
            for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
                keys.add (e->getStringAttribute ("name"));

        return keys;
    }

    std::unique_ptr<TestSupport::CapturingLogger> log;
    KxPrefs* prefs = nullptr;
};

juce::String Text (bool b) { return b ? "true" : "false"; }
// Float members land here too, because widening to double is preferred to the conversion to bool.
// An int would fit both equally and not compile, so int members go through juce::String directly.
juce::String Text (double d) { return juce::String (d); }
juce::String Text (juce::Colour c) { return c.toDisplayString (true); }

// One row: the text put in the file, the member expected after loading and the text expected after
// saving. The last two can differ in form, as a tempo of 120 reads "120" from the member and
// "120.0" from the file.
struct LoadSaveCase
{
    const char* what;
    juce::String key;
    std::optional<juce::String> stored;                    // nullopt: key absent from the file
    std::function<juce::String (const KxPrefs&)> value;    // the member after LoadPrefs
    juce::String expectedValue;
    std::optional<juce::String> expectedSaved;             // nullopt: key absent after SavePrefs
    bool application = false;
    // Runs on the new object just before LoadPrefs(), to switch on a feature or to give the member
    // a value that loading must change or keep. Style 0 starts from Rotary, so ending at
    // RotaryVerticalDrag shows that the file was used.
    std::function<void (KxPrefs&)> prepare = {};
};

// JUCE counts months from 0, and the closing false means UTC, so the result does not depend on the
// machine's time zone.
const juce::Time someCheck (2024, 2, 5, 14, 3, 9, 0, false);

// Must stay below someCheck, since globals in one file are initialised in order and a row reads
// it. Bad values are treated in three ways: a tempo outside 1 to 450 falls back to 120, a
// transparency is clamped (1.7 to 1, -0.2 to 0), and a knob style of 7 or a non-numeric delay
// keeps the current value. Keys such as UseTestServer are loaded but not written, so an entry
// already in the file survives and an absent one stays absent.
const std::vector<LoadSaveCase> loadSaveCases
{
    { "tempo below 1", "LastStandaloneTempo", "0.5", [] (auto& p) { return Text (p.LastStandaloneTempo); }, "120", "120.0" },
    { "tempo above 450", "LastStandaloneTempo", "451", [] (auto& p) { return Text (p.LastStandaloneTempo); }, "120", "120.0" },
    { "tempo at 450", "LastStandaloneTempo", "450", [] (auto& p) { return Text (p.LastStandaloneTempo); }, "450", "450.0" },
    { "tempo at 1", "LastStandaloneTempo", "1", [] (auto& p) { return Text (p.LastStandaloneTempo); }, "1", "1.0" },
    { "tempo not a number", "LastStandaloneTempo", "fast", [] (auto& p) { return Text (p.LastStandaloneTempo); }, "120", "120.0" },
    { "tempo absent", "LastStandaloneTempo", std::nullopt, [] (auto& p) { return Text (p.LastStandaloneTempo); }, "120", "120.0" },

    { "transparency above 1", "TransparencyLevel", "1.7", [] (auto& p) { return Text (p.cableSettings.transparency); }, "1", "1.0" },
    { "transparency below 0", "TransparencyLevel", "-0.2", [] (auto& p) { return Text (p.cableSettings.transparency); }, "0", "0.0" },
    { "transparency inside", "TransparencyLevel", "0.5", [] (auto& p) { return Text (p.cableSettings.transparency); }, "0.5", "0.5" },

    { "knob style 0", "KnobStyle", "0", [] (auto& p) { return juce::String ((int) p.KnobStyle); },
      juce::String ((int) juce::Slider::RotaryVerticalDrag), "0",
      false, [] (KxPrefs& p) { p.KnobStyle = juce::Slider::Rotary; } },
    { "knob style 1", "KnobStyle", "1", [] (auto& p) { return juce::String ((int) p.KnobStyle); },
      juce::String ((int) juce::Slider::RotaryHorizontalDrag), "1" },
    { "knob style 2", "KnobStyle", "2", [] (auto& p) { return juce::String ((int) p.KnobStyle); },
      juce::String ((int) juce::Slider::Rotary), "2" },
    { "knob style 7 keeps the current one", "KnobStyle", "7", [] (auto& p) { return juce::String ((int) p.KnobStyle); },
      juce::String ((int) juce::Slider::RotaryHorizontalDrag), "1",
      false, [] (KxPrefs& p) { p.KnobStyle = juce::Slider::RotaryHorizontalDrag; } },

    { "colour as hex", "CableColor", "FF102030", [] (auto& p) { return Text (p.cableSettings.colour); }, "FF102030", "ff102030" },
    { "colour skips non-hex, saves without leading zeros", "CableColor", "0x00A0B0C0",
      [] (auto& p) { return Text (p.cableSettings.colour); }, "00A0B0C0", "a0b0c0" },
    { "colour absent keeps the default", "CableColor", std::nullopt, [] (auto& p) { return Text (p.cableSettings.colour); }, "FFF0EB26", "fff0eb26" },
    { "colour without hex digits keeps the current one", "CableColor", "pink",
      [] (auto& p) { return Text (p.cableSettings.colour); }, "FFF0EB26", "fff0eb26" },

    { "quality", "LastStandaloneQuality", "3", [] (auto& p) { return juce::String (p.LastStandaloneQuality); }, "3", "3" },
    { "quality by leading digits", "LastStandaloneQuality", "2x", [] (auto& p) { return juce::String (p.LastStandaloneQuality); }, "2", "2" },
    { "quality above 4", "LastStandaloneQuality", "9", [] (auto& p) { return juce::String (p.LastStandaloneQuality); }, "1", "1" },
    { "quality not a number", "LastStandaloneQuality", "high", [] (auto& p) { return juce::String (p.LastStandaloneQuality); }, "1", "1" },

    { "last-preset flag absent loads true", "LoadLastPresetStandalone", std::nullopt,
      [] (auto& p) { return Text (p.LoadLastPresetStandalone); }, "true", "1" },
    { "int of the wrong type keeps the current value", "tooltipDelayMils", "soon",
      [] (auto& p) { return juce::String (p.tooltipDelayMils); }, "700", "700" },
    { "bool of the wrong type keeps the current value", "bAskToSave", "maybe",
      [] (auto& p) { return Text (p.bAskToSave); }, "false", "0" },
    { "double of the wrong type keeps the current value", "lastPluginZoom", "large",
      [] (auto& p) { return Text (p.lastPluginZoom); }, "1", "1.0" },
    { "double", "lastPluginZoom", "1.5", [] (auto& p) { return Text (p.lastPluginZoom); }, "1.5", "1.5" },
    { "zoom too large for any editor keeps the current value", "lastPluginZoom", "1e300",
      [] (auto& p) { return Text (p.lastPluginZoom); }, "1", "1.0" },
    { "zoom of zero keeps the current value", "lastPluginZoom", "0",
      [] (auto& p) { return Text (p.lastPluginZoom); }, "1", "1.0" },

    { "engine build that would not bind", "failedPluginBuild", "2", [] (auto& p) { return juce::String (p.failedPluginBuild); }, "2", "2" },
    { "no engine build failed", "failedPluginBuild", std::nullopt, [] (auto& p) { return juce::String (p.failedPluginBuild); }, "0", "0" },

    { "test server is read, never written", "UseTestServer", "1", [] (auto& p) { return Text (p.UseTestServer); }, "true", "1" },
    { "test server absent stays absent", "UseTestServer", std::nullopt, [] (auto& p) { return Text (p.UseTestServer); }, "false", std::nullopt },
    { "local engine is read, never written", "LoadPluginLocally", "1", [] (auto& p) { return Text (p.LoadPluginLocally); }, "true", "1" },
    { "local engine absent stays absent", "LoadPluginLocally", std::nullopt, [] (auto& p) { return Text (p.LoadPluginLocally); }, "false", std::nullopt },

    { "window key untouched in a plug-in", "WindowWidth", "800", [] (auto& p) { return juce::String (p.WindowWidth); }, "-1", "800" },
    { "window key not written by a plug-in", "WindowZoom", std::nullopt, [] (auto& p) { return Text (p.WindowZoom); }, "1", std::nullopt },
    { "window key in the application", "WindowWidth", "800", [] (auto& p) { return juce::String (p.WindowWidth); }, "800", "800", true },
    { "window key written by the application", "WindowZoom", std::nullopt, [] (auto& p) { return Text (p.WindowZoom); }, "1", "1.0", true },

    { "MPE key untouched without the feature", "bMPEMode", "1", [] (auto& p) { return Text (p.bMPEMode); }, "false", "1" },
    { "MPE key not written without the feature", "bDisplayMPEWarning", std::nullopt, [] (auto& p) { return Text (p.bDisplayMPEWarning); }, "true", std::nullopt },
    { "MPE key with the feature", "bMPEMode", "1", [] (auto& p) { return Text (p.bMPEMode); }, "true", "1",
      false, [] (KxPrefs& p) { p.bMPEFeature = true; } },
    { "OpenGL key untouched without the feature", "UseOpenGL", "1", [] (auto& p) { return Text (p.UseOpenGL); }, "false", "1" },
    { "OpenGL key with the feature", "UseOpenGL", "1", [] (auto& p) { return Text (p.UseOpenGL); }, "true", "1",
      false, [] (KxPrefs& p) { p.bOpenGLFeature = true; } },

    { "check time", "lastCatalogCheck", someCheck.toISO8601 (true),
      [] (auto& p) { return juce::String (p.lastCatalogCheck.toMilliseconds()); },
      juce::String (someCheck.toMilliseconds()), someCheck.toISO8601 (false) },
    { "unreadable check time is never", "lastProductCheck", "yesterday",
      [] (auto& p) { return juce::String (p.lastProductCheck.toMilliseconds()); }, "0", juce::Time().toISO8601 (false) },
    { "audio device state", "audioDeviceSettings", "<DEVICESETUP deviceType=\"ALSA\"/>",
      [] (auto& p) { return p.GetStoredAudioDeviceSettings() != nullptr ? p.GetStoredAudioDeviceSettings()->getTagName() : juce::String(); },
      "DEVICESETUP", "<DEVICESETUP deviceType=\"ALSA\"/>" },
};

TEST_F (PrefsTest, EachKeyLoadsAndSavesAsTheTableSays)
{
    for (const auto& c : loadSaveCases)
    {
        SCOPED_TRACE (c.what);
        // Without this the keys saved by the row before would still be in the file.
        SettingsFolder().deleteRecursively();

        if (c.stored.has_value())
            WriteSettings ({ { c.key, *c.stored } });

        // The optional lives to the end of the loop body, so the application is in place from
        // before the object is made until after it has saved.
        std::optional<TestSupport::ScopedApplication> application;

        if (c.application)
            application.emplace();

        auto& p = Restart();

        if (c.prepare)
            c.prepare (p);

        p.LoadPrefs();
        EXPECT_EQ (c.value (p), c.expectedValue);

        p.SavePrefs();
        EXPECT_EQ (StoredText (c.key), c.expectedSaved);
    }
}

TEST_F (PrefsTest, BadValuesAreLoggedAndCostNoOtherKey)
{
    // Four entries are bad in different ways (wrong type twice, out of range, not XML) and four
    // are good, so a loader that stopped at the first bad one would fail on UpdateMode.
    WriteSettings ({ { "tooltipDelayMils", "soon" },
                     { "bAskToSave", "maybe" },
                     { "LastStandaloneTempo", "999" },
                     { "audioDeviceSettings", "speakers" },
                     { "UpdateMode", "2" },
                     { "activeTheme", "Dark" },
                     { "bAwaitingMessageFromServer", "1" },
                     { "someKeyOfALaterVersion", "kept" } });

    prefs->LoadPrefs();

    EXPECT_EQ (prefs->tooltipDelayMils, 700);
    EXPECT_FALSE (prefs->bAskToSave);
    EXPECT_EQ (prefs->LastStandaloneTempo, 120.0f);
    EXPECT_EQ (prefs->GetStoredAudioDeviceSettings(), nullptr);
    EXPECT_EQ (prefs->UpdateMode, 2);
    EXPECT_EQ (prefs->activeTheme, "Dark");
    EXPECT_TRUE (prefs->bAwaitingMessageFromServer);

    for (const auto* key : { "\"tooltipDelayMils\"", "\"bAskToSave\"", "\"LastStandaloneTempo\"", "\"audioDeviceSettings\"" })
        EXPECT_EQ (log->Count (key), 1) << key << "\n" << log->GetLines().joinIntoString ("\n");

    prefs->SavePrefs();
    EXPECT_EQ (StoredText ("UpdateMode"), juce::String ("2"));
    EXPECT_EQ (StoredText ("activeTheme"), juce::String ("Dark"));
    // Entries that the settings object has no member for stay in the file, while the bad "soon" is
    // replaced by the value in use.
    EXPECT_EQ (StoredText ("someKeyOfALaterVersion"), juce::String ("kept"));
    EXPECT_EQ (StoredText ("tooltipDelayMils"), juce::String ("700"));
}

TEST_F (PrefsTest, AnUnreadableFileGivesDefaultsAndIsReplacedByAGoodOne)
{
    // Each content must be refused as a whole: even the cut-off file with a complete
    // tooltipDelayMils entry of 250 gives the default 700. Some rows are well-formed but exceed a
    // limit: 60,000 entries of 25 characters make 1.5 million, and maxEntries + 1 is one past the
    // entry cap. The binary row passes its length of 10, and the deeply nested ones would cost a
    // recursive reader one stack level per open tag.
    const std::vector<std::pair<const char*, juce::String>> files
    {
        { "not XML", "this is not a settings file" },
        { "cut off", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"tooltipDelayMils\" val=\"250\"/>\n  <VALUE name=\"bAsk" },
        { "empty", "" },
        { "another document", "<?xml version=\"1.0\"?>\n<SOMETHINGELSE><VALUE name=\"tooltipDelayMils\" val=\"250\"/></SOMETHINGELSE>" },
        { "binary noise", juce::String ("\x01\x02\x7f<<<>>>\x1b", 10) },
        { "nested 200,000 deep", "<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 200000) },
        { "a recursive entity", "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;&a;\">]><PROPERTIES><VALUE name=\"x\" val=\"&a;\"/></PROPERTIES>" },
        { "a file JUCE's XML reader would fetch", "<!DOCTYPE PROPERTIES SYSTEM \"/etc/passwd\"><PROPERTIES/>" },
        { "an unknown entity hiding elements", "<PROPERTIES>&<VALUE name=\";" + juce::String::repeatedString ("<VALUE>", 200000) + "\"/>" },
        { "a processing instruction inside the document", "<PROPERTIES> <?p?>text</PROPERTIES>" },
        { "JUCE's binary properties form", "PROP\x01\x01\x01\x01tooltipDelayMils\x01" "250" },
        { "larger than the cap", "<PROPERTIES>" + juce::String::repeatedString ("<VALUE name=\"a\" val=\"b\"/>", 60000) + "</PROPERTIES>" },
        { "more entries than the cap", "<PROPERTIES>" + juce::String::repeatedString ("<VALUE/>", ::SettingsFile::maxEntries + 1) + "</PROPERTIES>" },
    };

    for (const auto& [what, content] : files)
    {
        SCOPED_TRACE (what);
        SettingsFolder().createDirectory();
        ASSERT_TRUE (SettingsFile().replaceWithText (content, false, false, nullptr));

        auto& p = Restart();
        // The log runs on across the rows, so the later count is compared with this one. It is
        // taken after Restart(), which means the single new report has to come from LoadPrefs().
        const int reportsBefore = log->Count ("cannot be read");
        p.LoadPrefs();

        EXPECT_EQ (p.tooltipDelayMils, 700);
        EXPECT_TRUE (p.LoadLastPresetStandalone);
        EXPECT_EQ (p.cableSettings.colour, juce::Colour (0xFFF0EB26));
        EXPECT_EQ (log->Count ("cannot be read"), reportsBefore + 1);

        p.tooltipDelayMils = 333;
        p.SavePrefs();

        auto& reloaded = Restart();
        reloaded.LoadPrefs();
        EXPECT_EQ (reloaded.tooltipDelayMils, 333);
    }
}

TEST_F (PrefsTest, TextThatIsNotUtf8IsReadByteByByteAndCostsNoOtherKey)
{
    // The bytes e9 f0 in activeTheme are not valid UTF-8, whereas c3 a9 in lastPrefPage is. The
    // device entry is escaped text that turns into XML with a document type and an entity that
    // refers to itself once the attribute is read.
    const char file[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                        "  <VALUE name=\"activeTheme\" val=\"Nacht\xe9\xf0\"/>\n"
                        "  <VALUE name=\"lastPrefPage\" val=\"\xc3\xa9t\xc3\xa9\"/>\n"
                        "  <VALUE name=\"tooltipDelayMils\" val=\"250\"/>\n"
                        "  <VALUE name=\"audioDeviceSettings\" val=\"" "&lt;a&gt;" "&lt;a&gt;&lt;a&gt;&lt;a&gt;&lt;a&gt;&lt;a&gt;&lt;a&gt;&lt;a&gt;"
                        "&lt;!DOCTYPE a [&lt;!ENTITY e &quot;&amp;e;&quot;&gt;]&gt;&lt;a&gt;&amp;e;&lt;/a&gt;\"/>\n"
                        "</PROPERTIES>\n";
    SettingsFolder().createDirectory();
    // Raw bytes, because going through a juce::String could change the invalid ones; the - 1
    // leaves out the literal's terminator.
    ASSERT_TRUE (SettingsFile().replaceWithData (file, sizeof (file) - 1));

    auto& p = Restart();
    p.LoadPrefs();

    // Each invalid byte becomes the character with the same number, e9 to U+00E9. The fallback
    // does not spread to the next value: c3 a9 there still reads as one character, not two.
    EXPECT_EQ (p.activeTheme, juce::String ("Nacht") + juce::String::charToString (0xe9) + juce::String::charToString (0xf0));
    EXPECT_EQ (p.lastPrefPage, juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ (p.tooltipDelayMils, 250);
    EXPECT_EQ (p.GetStoredAudioDeviceSettings(), nullptr) << "XML with a document type is never parsed";
    EXPECT_EQ (p.GetAudioDeviceSettings(), nullptr);
    EXPECT_EQ (log->Count ("not UTF-8"), 1);
    EXPECT_EQ (log->Count ("\"audioDeviceSettings\" has the unreadable value"), 1);
    EXPECT_EQ (log->Count ("cannot be read"), 0);

    p.SavePrefs();
    EXPECT_EQ (StoredText ("activeTheme"), p.activeTheme) << "written back as valid UTF-8";
    EXPECT_EQ (StoredText ("tooltipDelayMils"), juce::String ("250"));
}

TEST_F (PrefsTest, FirstStartWritesTheFileOnlyWhenSaving)
{
    prefs->LoadPrefs();
    EXPECT_FALSE (SettingsFile().exists());
    EXPECT_TRUE (prefs->LoadLastPresetStandalone) << "the load default differs from the constructor's";
    EXPECT_EQ (prefs->cableSettings.colour, juce::Colour (0xFFF0EB26));

    prefs->SavePrefs();
    ASSERT_TRUE (SettingsFile().existsAsFile());
    EXPECT_EQ (juce::parseXML (SettingsFile())->getTagName(), "PROPERTIES");

    // Both property sets sit on the one file; only the user set is ever written.
    auto* fallback = dynamic_cast<::SettingsFile*> (prefs->GetSettingsFile()->getFallbackPropertySet());
    ASSERT_NE (fallback, nullptr);
    EXPECT_EQ (fallback->getFile(), SettingsFile());
}

TEST_F (PrefsTest, SavingReplacesTheFileInsteadOfRewritingIt)
{
    prefs->SavePrefs();
    const auto before = SettingsFile().getFileIdentifier();

    prefs->activeTheme = "Night";
    prefs->SavePrefs();

    // A new inode: the file was written beside the old one and renamed over it.
    EXPECT_NE (SettingsFile().getFileIdentifier(), before);
    EXPECT_EQ (SettingsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (StoredText ("activeTheme"), juce::String ("Night"));

    const auto unchanged = SettingsFile().getFileIdentifier();
    prefs->SavePrefs();
    EXPECT_EQ (SettingsFile().getFileIdentifier(), unchanged) << "nothing changed, nothing written";
}

TEST_F (PrefsTest, KeysAreSavedInTheFixedOrder)
{
    prefs->SavePrefs();

    // Saved by a plug-in with the MPE and OpenGL features off, so the window, MPE and UseOpenGL
    // keys are missing here, as are the keys that are read but not written. A new key has to be
    // entered at its place in this list, since both order and content are compared.
    const juce::StringArray expected {
        "bShowingTab", "lastTabShowing", "LastStandaloneTempo", "LastStandaloneQuality", "TransparencyLevel",
        "Antensity", "3DCables", "CableShadows", "TransButCurJack", "CablesMoveAway", "CableColor",
        "AnimateCables", "RandomCableColor", "CableThickness", "bDoJackPlatterAnimations", "ShowingCables",
        "AddUndoForControls", "DoubleClickToEdit", "LoggingOn", "tooltipDelayMils",
        "bMouseWheelingOverControlsAdjustsValue", "bProgramChangesChangePresets", "LoadLastPresetStandalone",
        "LastPresetLoadedForStandalone",
        "last-preset-collection", "last-preset-category", "last-preset-name", "last-preset-displayName",
        "last-preset-location", "last-preset-keywords", "last-preset-presetID",
        "last-preset-bIsEditedFactoryPreset", "last-preset-bIsDeletedFactoryPreset", "last-preset-presetType",
        "bLastStandaloneShowTab", "UpdateMode", "bShouldShowUpdatesOnToolbar", "lastInstallerBuildWeAskedAbout",
        "lastPluginBuildNumWeAskedAbout", "failedPluginBuild", "lastPrefPage", "lastPluginZoom", "bRememberLastPluginControllerInfo",
        "activeTheme", "bAskToSave", "bLocalWantsNotifications", "bAwaitingMessageFromServer",
        "bShowTooltipsWhenAdjustingAControl", "bAllowDraggingOfModulesFromAnySpot", "bShowTooltipsOnMouseDown",
        "bPinPresetDrop", "KnobStyle", "bDoOpenGLCheck", "pluginFileLocation", "pluginResourceFileLocation",
        "lastCatalogCheck", "lastProductCheck", "bNewMappingsAreGlobal", "bUnloadSkinsWhenControlsAreHidden"
    };

    EXPECT_EQ (StoredKeys(), expected);
}

TEST_F (PrefsTest, CheckTimesTravelThroughTheOnlineClient)
{
    WriteSettings ({ { "lastCatalogCheck", someCheck.toISO8601 (false) } });
    prefs->LoadPrefs();

    auto& client = *KxInternet::GetInstance();
    EXPECT_EQ (client.GetAccountInfo().lastCatalogCheck, someCheck);
    EXPECT_EQ (client.GetAccountInfo().lastProductCheck, juce::Time());

    auto account = client.GetAccountInfo();
    account.lastProductCheck = someCheck + juce::RelativeTime::hours (1);
    client.SetAccountInfo (account);
    client.SetUseTestServer (true);
    // Saving first takes the check times and the server choice from the client. The times go into
    // the file, the server choice only into the member.
    prefs->SavePrefs();

    EXPECT_EQ (juce::Time::fromISO8601 (StoredText ("lastProductCheck").value_or ("")), someCheck + juce::RelativeTime::hours (1));
    EXPECT_TRUE (prefs->UseTestServer) << "taken from the client in memory";
    EXPECT_EQ (StoredText ("UseTestServer"), std::nullopt);
}

TEST_F (PrefsTest, AccessorsReadTheFileAndDoNothingWithoutOne)
{
    WriteSettings ({ { "LoggingOn", "0" }, { "UseOpenGL", "1" }, { "UserPresetFolder", "/music/presets" } });

    EXPECT_FALSE (prefs->IsLoggingOn());
    EXPECT_FALSE (prefs->LoggingOn);
    EXPECT_FALSE (prefs->IsUsingOpenGL (true)) << "no OpenGL feature in this product";
    prefs->bOpenGLFeature = true;
    EXPECT_TRUE (prefs->IsUsingOpenGL (true));
    EXPECT_EQ (prefs->GetUserPresetFolder(), "/music/presets");
    prefs->SetUserPresetFolder ("/elsewhere");
    EXPECT_EQ (StoredText ("UserPresetFolder"), juce::String ("/elsewhere")) << "written at once";

    // Before SetupSettingsFile there is no file: nothing is read or written.
    KxPrefs::DeleteInstance();
    auto& bare = *KxPrefs::GetInstance();
    bare.bOpenGLFeature = true;
    bare.LoadPrefs();
    // The older file on disk has no entry for this key, so if the save below reached that file,
    // StoredText() would find the 1.
    bare.tooltipDelayMils = 1;
    bare.SavePrefs();
    EXPECT_TRUE (bare.IsLoggingOn());
    EXPECT_FALSE (bare.IsUsingOpenGL (true));
    EXPECT_EQ (bare.GetUserPresetFolder(), "");
    // No file was set up, so LoadPrefs() does not apply its load defaults and the constructor's
    // value stays; with a file set up the same member loads as true.
    EXPECT_FALSE (bare.LoadLastPresetStandalone);
    EXPECT_EQ (StoredText ("tooltipDelayMils"), std::nullopt);
}

TEST_F (PrefsTest, TheOpenGLSettingMakesATextureManagerOnlyWithTheFeature)
{
    WriteSettings ({ { "UseOpenGL", "1" } });

    {
        // The choice is made while the core is constructed, so each state needs a core of its own;
        // the scope ends this one before the flag changes.
        KxCore core { nullptr };
        EXPECT_EQ (core.glManager, nullptr) << "the product's flag is off: the setting has no effect";
    }

    prefs->bOpenGLFeature = true;

    {
        KxCore core { nullptr };
        EXPECT_NE (core.glManager, nullptr);
    }

    WriteSettings ({ { "UseOpenGL", "0" } });
    // A new object is needed for the changed file to be read, and the feature flag starts off
    // again with it.
    Restart().bOpenGLFeature = true;
    KxCore core { nullptr };
    EXPECT_EQ (core.glManager, nullptr);
}

TEST_F (PrefsTest, FoldersLieUnderTheMakerFolder)
{
    const juce::File maker (GetMakerDataFolder (false, true));
    const juce::File sharedMaker (GetMakerDataFolder (true, true));

    EXPECT_EQ (prefs->GetMakerFolder(), maker.getFullPathName());
    // The product folder comes between the maker folder and the name; the flag picks the shared
    // maker folder, and with no name the product folder itself is returned.
    EXPECT_EQ (prefs->GetUserFolder ("Presets", false), maker.getChildFile ("Velmar/Presets").getFullPathName());
    EXPECT_EQ (prefs->GetUserFolder ({}, true), sharedMaker.getChildFile ("Velmar").getFullPathName());
}

TEST_F (PrefsTest, ListenersHearPrefsChanged)
{
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } listener;

    prefs->addActionListener (&listener);
    prefs->NotifyPrefsChanged();
    // Action messages are delivered through the message queue, so the listener hears nothing until
    // it is pumped; it is removed before it goes out of scope.
    TestSupport::PumpMessages (50);
    prefs->removeActionListener (&listener);

    EXPECT_EQ (listener.messages, juce::StringArray ("Prefs_Changed"));
}

TEST_F (PrefsTest, TheLastCountedUserDeletesTheObject)
{
    // The fixture's object came from GetInstance(), so it is deleted to start the count from
    // nothing. Its own exit line is already in the log when exits is read. From here on prefs is a
    // dead pointer.
    KxPrefs::DeleteInstance();
    const int exits = log->Count ("~KxPrefs() Final exit");

    auto* first = KxPrefs::AddInstance();
    EXPECT_EQ (KxPrefs::AddInstance(), first);
    EXPECT_EQ (KxPrefs::GetInstanceCount(), 2);

    KxPrefs::RemoveInstance();
    EXPECT_EQ (KxPrefs::GetInstanceIfExists(), first);
    EXPECT_EQ (log->Count ("~KxPrefs() Final exit"), exits);

    KxPrefs::RemoveInstance();
    EXPECT_EQ (KxPrefs::GetInstanceIfExists(), nullptr);
    EXPECT_EQ (KxPrefs::GetInstanceCount(), 0);
    EXPECT_EQ (log->Count ("~KxPrefs() Final exit"), exits + 1);
}

TEST_F (PrefsTest, StartUpTakesTheUserPresetFolderFromTheFile)
{
    // The start-up has to create and fill the settings on its own, so the fixture's prepared
    // object must not be there when the processor is made.
    KxPrefs::DeleteInstance();
    WriteSettings ({ { "UserPresetFolder", "/music/my presets" }, { "tooltipDelayMils", "250" } });
    TestSupport::RemoveDemoEngine();

    auto processor = TestSupport::CreateProcessor();
    EXPECT_EQ (PresetDB::GetInstance()->GetUserPresetFolder(), GetPresetRootFolder()) << "a missing folder gives the default";
    EXPECT_EQ (KxPrefs::GetInstance()->tooltipDelayMils, 250);

    KxPrefs::GetInstance()->tooltipDelayMils = 400;
    // Destroying the processor saves the changed delay; the preset folder entry keeps its text
    // although that folder was not used.
    processor.reset();
    EXPECT_EQ (StoredText ("tooltipDelayMils"), juce::String ("400")) << "the processor saves on the way out";
    EXPECT_EQ (StoredText ("UserPresetFolder"), juce::String ("/music/my presets"));
}
}

// Each new instance sets the product's identity again while the threads of the instances
// before it build folder paths from it.
TEST (PrefsThreads, SettingTheSameIdentityAgainWhileAnotherThreadReadsItIsSafe)
{
    // The fixture's SetUp() insists on there being no object, so one made here is deleted again at
    // the end, while one that was there before is left alone.
    const bool existed = KxPrefs::GetInstanceIfExists() != nullptr;
    auto* prefs = KxPrefs::GetInstance();
    prefs->SetProductIdentity ("Velmar", "Velmar", "1.1.2", "7093", "7095", "7094");
    const auto expected = Catalog::GetProductDataFolder ("Settings", false);

    std::atomic<bool> stop { false };
    // Written by the reader alone and read here only after join(), so it needs no lock.
    juce::File seen;

    std::thread reader ([&]
    {
        while (! stop.load())
            seen = Catalog::GetProductDataFolder ("Settings", false);
    });

    // The texts are the same each time, so a path built at any moment must equal expected; a
    // partly replaced identity would give another one or break the read.
    for (int i = 0; i < 2000; ++i)
        prefs->SetProductIdentity ("Velmar", "Velmar", "1.1.2", "7093", "7095", "7094");

    stop = true;
    reader.join();
    EXPECT_EQ (seen, expected);

    if (! existed)
        KxPrefs::DeleteInstance();
}
