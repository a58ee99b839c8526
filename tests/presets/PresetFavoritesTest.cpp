// The favourites and the recently used presets, and the file that keeps them.
#include "PresetTestFixture.h"

#include "presets/PresetDBFiles.h"

TEST_F (PresetFixture, TheFavouritesFileKeepsListPositionsAndEndsWithAZeroByte)
{
    Db().Load();
    // The three are entered in an order that differs from the sorted one, so the positions checked
    // below cannot simply be the order of entry.
    const auto one = Enter (UserPreset ("Pads", "Warm", "pad 10"), "Pads", "Warm");
    auto two = Enter (UserPreset ("Pads", "Warm", "Pad 2"), "Pads", "Warm");
    const auto three = Enter (UserPreset ("Pads", "Warm", "pad 1"), "Pads", "Warm");

    for (const auto& id : { one.presetID, two.presetID, three.presetID })
        Db().SetFavorite (id, true);

    ASSERT_EQ (Db().GetNumFavorites(), 3);
    PresetInfo first, second, third;
    ASSERT_TRUE (Db().GetFavorite (0, first) && Db().GetFavorite (1, second) && Db().GetFavorite (2, third));
    // Names are compared without regard to case and with digits read as numbers: 1, 2, 10. A plain
    // character comparison would put "Pad 2" first, because of its capital, and "pad 10" ahead of
    // nothing but longer names.
    EXPECT_EQ (first.name + "|" + second.name + "|" + third.name, "pad 1|Pad 2|pad 10");

    // The middle one cannot be resolved when the file is written: a gap.
    ASSERT_TRUE (Db().DeletePreset (two, false));
    // The first flag stands for the collections and the second for the favourites file. Here only
    // the latter is written, while the deleted preset is still in the list of favourites.
    ASSERT_TRUE (Db().Save (false, true));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (presets.getChildFile ("Favorites-And-Recents.xml").loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 1u);
    EXPECT_EQ (bytes[bytes.getSize() - 1], 0) << "a zero byte ends the file";
    // The closing zero byte is left out of the text, hence the size minus 1. The earlier check
    // that there is more than one byte keeps this length positive.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize() - 1);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Once the CR LF pairs are taken out, any line feed that remains would have stood alone.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "CR LF line ends only";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const auto* favorites = xml->getChildByName ("Favorites");
    ASSERT_NE (favorites, nullptr);
    // Three favourites with the middle one unresolved give two elements. Their tags carry the list
    // position and not a running count, so f0 is followed by f2.
    ASSERT_EQ (favorites->getNumChildElements(), 2);
    EXPECT_EQ (favorites->getChildElement (0)->getTagName(), "f0");
    EXPECT_EQ (favorites->getChildElement (1)->getTagName(), "f2");
    // Position 0 belongs to the preset that was entered last, because "pad 1" sorts first.
    EXPECT_EQ (favorites->getChildElement (0)->getStringAttribute ("id"), three.presetID);
    EXPECT_EQ (favorites->getChildElement (0)->getStringAttribute ("name"), "pad 1");
    EXPECT_EQ (favorites->getChildElement (0)->getStringAttribute ("collection"), "Pads");
    EXPECT_EQ (xml->getChildByName ("RecentPresets"), nullptr) << "no recents, no element";

    // Read back by a new database: the favourites that still exist, in order.
    Db().Save (true, false);
    auto& again = NewDatabase();
    again.Load();
    // The gap in the tags does not come back as an empty favourite: f0 and f2 are read as a list
    // of two.
    ASSERT_EQ (again.GetNumFavorites(), 2);
    EXPECT_TRUE (again.IsFavorite (one.presetID));
    EXPECT_FALSE (again.IsFavorite (two.presetID));
}

TEST_F (PresetFixture, TheFavouritesFileIsWrittenInItsGoldenForm)
{
    Db().Load();
    const char* ids[] = { "0123456789abcdef0123456789abcd0a", "0123456789abcdef0123456789abcd0b",
                          "0123456789abcdef0123456789abcd0c" };
    std::vector<PresetInfo> entered;

    for (int i = 0; i < 3; ++i)
    {
        // The names are A, B and C, from 'A' + i. Enter gives each preset an id of its own, which
        // is then replaced by a fixed one, so the expected file can be written out below.
        auto info = Enter (UserPreset ("Pads", "Warm", juce::String::charToString ((juce::juce_wchar) ('A' + i))), "Pads", "Warm");
        info.presetID = ids[i];
        Db().UpdatePresetEntry (info);
        entered.push_back (info);
    }

    // The collections must be on disk before the next database starts, because it resolves the ids
    // in the favourites file against them.
    ASSERT_TRUE (Db().Save (true, false));

    // Recents come with their times from a file: their text is local time, so it is made here.
    const auto timeText = [] (const char* utc) { return juce::Time::fromISO8601 (utc).toISO8601 (false); };
    const auto input = presets.getChildFile ("Favorites-And-Recents.xml");
    // The entries hold just an id and a time. The name, category, collection and location expected
    // in the written file must therefore come from the database. C is the newer one and comes
    // first.
    input.replaceWithText (juce::String ("<Stuff><RecentPresets>")
                           + "<r0 presetID=\"" + ids[2] + "\" timeUsed=\"" + timeText ("20260102T030405.678Z") + "\"/>"
                           + "<r1 presetID=\"" + ids[0] + "\" timeUsed=\"" + timeText ("20251231T235959.000Z") + "\"/>"
                           + "</RecentPresets></Stuff>");

    // A fresh database is needed for the file prepared above to be read; the recents of the
    // earlier one know nothing of it.
    auto& db = NewDatabase();
    db.Load();
    ASSERT_EQ (db.GetNumRecents(), 2);

    for (const auto* id : ids)
        db.SetFavorite (id, true);

    // B cannot be resolved when the file is written: f1 is left out.
    ASSERT_TRUE (db.DeletePreset (entered[1], false));
    ASSERT_TRUE (db.Save (false, true));

    const auto location = [&] (const char* name) { return Path (presets.getChildFile ("Pads/Warm").getChildFile (juce::String (name) + ".velmarpreset")); };
    // The whole text is compared, so indentation, attribute order and the line breaks inside an
    // element count too. A change to any of them changes the file format and shows up here.
    const auto golden = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n")
        + "<Stuff>\r\n"
        + "  <Favorites>\r\n"
        + "    <f0 id=\"" + ids[0] + "\" name=\"A\" category=\"Warm\"\r\n"
        + "        collection=\"Pads\" location=\"" + location ("A") + "\"/>\r\n"
        + "    <f2 id=\"" + ids[2] + "\" name=\"C\" category=\"Warm\"\r\n"
        + "        collection=\"Pads\" location=\"" + location ("C") + "\"/>\r\n"
        + "  </Favorites>\r\n"
        + "  <RecentPresets>\r\n"
        + "    <r0 presetID=\"" + ids[2] + "\" timeUsed=\"" + timeText ("20260102T030405.678Z") + "\"\r\n"
        + "        name=\"C\" category=\"Warm\" collection=\"Pads\" location=\"" + location ("C") + "\"/>\r\n"
        + "    <r1 presetID=\"" + ids[0] + "\" timeUsed=\"" + timeText ("20251231T235959.000Z") + "\"\r\n"
        + "        name=\"A\" category=\"Warm\" collection=\"Pads\" location=\"" + location ("A") + "\"/>\r\n"
        + "  </RecentPresets>\r\n"
        + "</Stuff>\r\n";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (input.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 1u);
    EXPECT_EQ (bytes[bytes.getSize() - 1], 0) << "one zero byte ends the file";
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize() - 1), golden);
}

TEST_F (PresetFixture, TheFavouritesFileIsReadThroughItsFallbackAndKeptWhenBroken)
{
    Db().Load();
    const auto a = Enter (UserPreset ("Pads", "Warm", "A"), "Pads", "Warm");
    ASSERT_TRUE (Db().Save (true, false));

    const auto file = presets.getChildFile ("Favorites-And-Recents.xml");
    // The id "0000" belongs to no preset. The favourite can still be found through its collection,
    // category and name. The first recent has the same unknown id and no time, while the second
    // has the real id and a time, so one recent is expected.
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Stuff>\r\n<Favorites>"
                          "<f0 id=\"0000\" name=\"A\" category=\"Warm\" collection=\"Pads\"/></Favorites>"
                          "<RecentPresets><r0 presetID=\"0000\" name=\"A\" category=\"Warm\" collection=\"Pads\"/>"
                          "<r1 presetID=\"" + a.presetID + "\" timeUsed=\"20260101T120000.000Z\"/></RecentPresets></Stuff>");
    file.appendData ("", 1);

    auto& db = NewDatabase();
    db.Load();
    ASSERT_EQ (db.GetNumFavorites(), 1) << "found by collection, category and file name";
    PresetInfo favourite;
    ASSERT_TRUE (db.GetFavorite (0, favourite));
    EXPECT_EQ (favourite.presetID, a.presetID) << "and given the current id";
    ASSERT_EQ (db.GetNumRecents(), 1) << "a recent without a time is skipped";
    EXPECT_EQ (db.GetRecentPresets()[0].timeUsed, juce::Time::fromISO8601 ("20260101T120000.000Z").toMilliseconds());

    // The elements are not closed, so the file cannot be parsed. Loading must end with no
    // favourites, and the file must be found under its name with ".bad" added.
    file.replaceWithText ("<Stuff><Favorites>");
    auto& broken = NewDatabase();
    broken.Load();
    EXPECT_EQ (broken.GetNumFavorites(), 0);
    EXPECT_TRUE (file.getSiblingFile ("Favorites-And-Recents.xml.bad").existsAsFile()) << "kept, never deleted";
}

TEST_F (PresetFixture, RecentsKeepTheTwentyNewest)
{
    Db().Load();
    juce::StringArray ids;

    // One more than the limit of 20, so that the last AddRecent has to push an entry out.
    for (int i = 0; i < 21; ++i)
        ids.add (Enter (UserPreset ("Pads", "Warm", "P" + juce::String (i)), "Pads", "Warm").presetID);

    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } listener;
    Db().addActionListener (&listener);

    // Each new entry goes to the front. After P0 to P20 the list runs from P20 at position 0 to P1
    // at position 19, and P0 has dropped off the end.
    for (const auto& id : ids)
        Db().AddRecent (id, true);

    ASSERT_EQ (Db().GetNumRecents(), 20);
    PresetInfo newest, oldest;
    ASSERT_TRUE (Db().GetRecent (0, newest) && Db().GetRecent (19, oldest));
    EXPECT_EQ (newest.presetID, ids[20]);
    EXPECT_EQ (oldest.presetID, ids[1]) << "the first one recorded is gone";

    // Action messages arrive through the message loop. Those of the 21 calls have to be delivered
    // before they are counted, or they would be taken for an answer to the next call.
    TestSupport::PumpMessages (50);
    const int heard = listener.messages.size();
    // P5 is already in the list, at position 20 - 5 = 15. It moves to the front, the number of
    // entries stays at 20 and no message is sent.
    Db().AddRecent (ids[5], true);
    ASSERT_TRUE (Db().GetRecent (0, newest));
    EXPECT_EQ (newest.presetID, ids[5]) << "moved to the front";
    EXPECT_EQ (Db().GetNumRecents(), 20);
    TestSupport::PumpMessages (50);
    EXPECT_EQ (listener.messages.size(), heard) << "a known preset sends nothing";
    EXPECT_EQ (listener.messages.size(), 21);
    // The listener lives on the stack, and the database it is registered with is replaced just
    // below.
    Db().removeActionListener (&listener);

    // The recents are read against the collections: those are written as a scan would.
    ASSERT_TRUE (Db().Save (true, false));
    auto& again = NewDatabase();
    again.Load();
    // The save above covers the collections, not the recents. That P5 is still in front shows that
    // its move reached the file separately.
    ASSERT_EQ (again.GetNumRecents(), 20);
    EXPECT_EQ (again.GetRecentPresets()[0].presetID, ids[5]) << "the move was saved";
}
