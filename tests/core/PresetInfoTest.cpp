/*
 * Checks that a PresetInfo survives being written to a JUCE properties file and read back under a
 * key prefix. The fixture owns a settings file in a temporary folder, and the tests write a
 * record, reopen the file from disk and compare the result with the record by equality. Targets
 * are usually filled with other values before the read, so a member that the read skips shows up.
 * The last test checks that equality itself takes each member into account, since the other
 * results depend on it.
 */
#include "core/PresetInfo.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <climits>
#include <functional>
#include <iterator>
#include <memory>

// Readable failure messages; internal linkage so other test files may have their own.
static void PrintTo (const PresetInfo& p, std::ostream* os)
{
    *os << "{ " << p.collection << " | " << p.category << " | " << p.name << " | " << p.displayName
        << " | " << p.location << " | " << p.keywords << " | " << p.presetID << " | " << p.presetType
        << " | " << p.bIsEditedFactoryPreset << " | " << p.bIsDeletedFactoryPreset << " }";
}

namespace
{
    // Put in front of each member name to form a key, as in "last-preset-name".
    const juce::String prefix ("last-preset-");

    // Gives a value to each of the ten members, with both flags true, so that anything left behind
    // by a read or dropped by a write is visible.
    PresetInfo makeFullRecord()
    {
        PresetInfo p;
        p.collection = "User Presets";
        p.category = "Pads";
        p.name = "Warm Glow";
        p.displayName = "Warm Glow (edited)";
        p.location = "/home/someone/Presets/User Presets/Pads/Warm Glow.preset";
        p.keywords = "warm soft evolving";
        p.presetID = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
        p.presetType = 2;
        p.bIsEditedFactoryPreset = true;
        p.bIsDeletedFactoryPreset = true;
        return p;
    }

    // A settings file in its own temporary folder, reopened from disk on demand.
    class PresetInfoFileTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
        // settings goes first: a PropertiesFile saves pending changes when destroyed, which would
        // write into the folder after its removal.
        void TearDown() override { settings.reset(); folder.deleteRecursively(); }

        // Destroys the old object before making the new one, so pending changes are on disk before
        // the file is read. References from earlier calls to open or reopen dangle afterwards.
        juce::PropertiesFile& open()
        {
            settings.reset();
            settings = std::make_unique<juce::PropertiesFile> (file, options());
            return *settings;
        }

        // Saves and reads the file back into a fresh object.
        juce::PropertiesFile& reopen()
        {
            // Saved explicitly so that a failed write is reported here, and not just as a
            // confusing mismatch later. Nothing to save if the file has not been opened yet.
            if (settings != nullptr)
            {
                EXPECT_TRUE (settings->save());
            }

            return open();
        }

        static juce::PropertiesFile::Options options()
        {
            juce::PropertiesFile::Options o;
            o.applicationName = "PresetInfoTest";
            o.storageFormat = juce::PropertiesFile::storeAsXML;
            // A negative delay turns off the timed save, so the file is written only by an
            // explicit save or when the object is destroyed.
            o.millisecondsBeforeSaving = -1;
            return o;
        }

        // Must stay declared before file, which is initialised from it.
        juce::File folder = juce::File::createTempFile ("preset-info-test");
        juce::File file = folder.getChildFile ("settings.xml");
        std::unique_ptr<juce::PropertiesFile> settings;
    };

    TEST_F (PresetInfoFileTest, FileWithoutTheKeysReadsBackADefaultRecord)
    {
        auto& s = open();
        s.setValue ("LoadLastPresetStandalone", true);
        // Ends in a member's name under another prefix, so a read that ignored the prefix would
        // pick it up.
        s.setValue ("other-collection", "Factory");

        // Start from a full record: nothing of it may survive the read.
        auto p = makeFullRecord();
        p.ReadFromSettings (reopen(), prefix);
        EXPECT_EQ (p, PresetInfo());
    }

    TEST_F (PresetInfoFileTest, RoundTripsThroughTheFile)
    {
        auto unusual = makeFullRecord();
        // The literal is split because c is a hex digit: unsplit, "\xbcck" would be read as one
        // longer escape. The &, < and quotes need escaping in the XML.
        unusual.name = juce::String (juce::CharPointer_UTF8 ("Gl\xc3\xbc" "ck & <\"Quotes\">"));
        // Text that looks like a flag must still come back as text.
        unusual.keywords = "true";
        unusual.location = {};
        unusual.presetType = INT_MAX;
        unusual.bIsDeletedFactoryPreset = false;

        auto negative = PresetInfo();
        negative.presetType = -3;
        negative.bIsEditedFactoryPreset = true;

        for (const auto& original : { makeFullRecord(), unusual, negative, PresetInfo() })
        {
            // The cases share one file, so the previous record's keys are cleared before the next
            // is written.
            auto& s = open();
            s.clear();
            original.WriteToSettings (s, prefix);

            PresetInfo back = makeFullRecord();
            // 99 is used by none of the records, so a type that was not read cannot match by
            // chance, as the 2 of the full record could.
            back.presetType = 99;
            back.ReadFromSettings (reopen(), prefix);
            EXPECT_EQ (back, original) << original.name;
        }
    }

    TEST_F (PresetInfoFileTest, WritesOneKeyPerMemberUnderThePrefix)
    {
        auto& s = open();
        makeFullRecord().WriteToSettings (s, prefix);

        auto keys = reopen().getAllProperties().getAllKeys();
        // Both lists are sorted the same way because the order in which keys come back is not what
        // is tested.
        keys.sort (false);

        juce::StringArray expected;
        for (const auto* member : { "collection", "category", "name", "displayName", "location", "keywords",
                                    "presetID", "bIsEditedFactoryPreset", "bIsDeletedFactoryPreset", "presetType" })
            expected.add (prefix + member);
        expected.sort (false);

        // Compares the whole lists, so an extra key fails as surely as a missing one, and the
        // message shows both.
        EXPECT_EQ (keys.joinIntoString (","), expected.joinIntoString (","));
    }

    TEST_F (PresetInfoFileTest, PrefixesKeepRecordsApartAndPartialKeysGiveDefaults)
    {
        auto& s = open();
        makeFullRecord().WriteToSettings (s, prefix);
        // Three of the ten members are stored under this prefix. The other seven have to come back
        // as defaults, although the target starts out full.
        s.setValue ("partial-name", "Only A Name");
        s.setValue ("partial-presetType", 1);
        s.setValue ("partial-bIsDeletedFactoryPreset", true);

        auto& file = reopen();

        PresetInfo expectedPartial;
        expectedPartial.name = "Only A Name";
        expectedPartial.presetType = 1;
        expectedPartial.bIsDeletedFactoryPreset = true;

        auto partial = makeFullRecord();
        partial.ReadFromSettings (file, "partial-");
        EXPECT_EQ (partial, expectedPartial);

        // The complete record under the other prefix must be unaffected by the partial one in the
        // same file.
        PresetInfo full;
        full.ReadFromSettings (file, prefix);
        EXPECT_EQ (full, makeFullRecord());
    }

    //==========================================================================
    // The tests above lean on equality; each member must take part in it.
    TEST (PresetInfoEquality, EveryMemberCounts)
    {
        // One change per member, each applied to a fresh default record. A member added to
        // PresetInfo needs a row here, or a comparison that forgets it goes unnoticed.
        const std::function<void (PresetInfo&)> changes[] =
        {
            [] (PresetInfo& p) { p.collection = "x"; },
            [] (PresetInfo& p) { p.category = "x"; },
            [] (PresetInfo& p) { p.name = "x"; },
            [] (PresetInfo& p) { p.displayName = "x"; },
            [] (PresetInfo& p) { p.location = "x"; },
            [] (PresetInfo& p) { p.keywords = "x"; },
            [] (PresetInfo& p) { p.presetID = "x"; },
            [] (PresetInfo& p) { p.presetType = 1; },
            [] (PresetInfo& p) { p.bIsEditedFactoryPreset = true; },
            [] (PresetInfo& p) { p.bIsDeletedFactoryPreset = true; },
        };

        const PresetInfo base;
        EXPECT_TRUE (base == PresetInfo());

        for (size_t i = 0; i < std::size (changes); ++i)
        {
            PresetInfo changed;
            changes[i] (changed);
            // Both operators are checked, as they could be defined separately and disagree.
            EXPECT_TRUE (changed != base) << "member " << i;
            EXPECT_FALSE (changed == base) << "member " << i;
        }
    }
}
