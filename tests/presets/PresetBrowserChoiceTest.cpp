// What the browser shows chosen and what the preset manager acts on stay the same: the collection
// chosen in the header's box, the category shown, the row of the current preset, on a running
// demo engine with the real browser driven by clicks and keys.
#include <gtest/gtest.h>

#include "PresetEditorFixture.h"
#include "presets/PresetDropList.h"

using namespace GuiTest;

namespace
{
class BrowserChoice : public PresetEditorTest
{
protected:
    BrowserChoice() : PresetEditorTest ("Choice A") {}

    void SetUp() override
    {
        PresetEditorTest::SetUp();
        KxPrefs::GetInstance()->bPinPresetDrop = false;
    }

    void TearDown() override
    {
        if (auto* browser = Presets().GetPresetDropList())
            browser->Hide (false);

        area.reset();
        userFolder.getChildFile (other).deleteRecursively();
        PresetEditorTest::TearDown();
    }

    /** A user preset of any collection; id "id-" + collection + name. */
    PresetInfo SaveIn (const juce::String& in, const juce::String& category, const juce::String& name, double volume)
    {
        TestSupport::SetEngineVolume (*processor, volume);
        PresetInfo info;
        info.collection = in;
        info.category = category;
        info.name = info.displayName = name;
        info.presetID = "id-" + in + "-" + name;
        info.location = GetUserPresetFilePath (in, category, name, false);
        EXPECT_TRUE (Presets().SavePreset (info, true, false)) << name;
        return info;
    }

    /** "Choice A": Pads "Pad A1", "Pad A2", Leads "Lead A"; "Choice B": Pads "Pad B1". */
    void TwoCollections()
    {
        SaveIn (collection, "Pads", "Pad A1", 0.1);
        SaveIn (collection, "Pads", "Pad A2", 0.2);
        SaveIn (collection, "Leads", "Lead A", 0.3);
        SaveIn (other, "Pads", "Pad B1", 0.4);
        TestSupport::PumpMessages (20);
        Presets().RebuildPresetLists (PresetManager::allCollections);
    }

    PresetDropList& Open()
    {
        area = std::make_unique<juce::Component>();
        area->setSize (1200, 800);
        area->addToDesktop (0);
        area->setVisible (true);
        Presets().ShowPresetDropList (*area, { 0, 0 });
        return *Presets().GetPresetDropList();
    }

    /** The user picks an entry of the header's collection box. */
    void ChooseCollection (PresetDropList& browser, const juce::String& name)
    {
        auto& box = browser.GetHeader().GetCollectionBox();

        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);

        ASSERT_EQ (box.getText(), name);
        TestSupport::PumpMessages (30);
    }

    void Type (PresetDropList& browser, const juce::String& text)
    {
        auto& search = browser.GetHeader().GetSearchBox().GetEditor();
        search.setText (text, true);
        TestSupport::PumpMessagesUntil ([&] { return Presets().GetSearchText() == text; }, 5000);
    }

    /** The collections of the presets shown under "<All Presets>", sorted and joined by ",". */
    juce::String ListedCollections()
    {
        juce::StringArray seen;

        for (const auto& category : Presets().GetCategories())
            if (category.name == PresetManager::allPresetsList)
                for (const auto& info : category.presets)
                    seen.addIfNotAlreadyThere (info.collection);

        seen.sort (false);
        return seen.joinIntoString (",");
    }

    const juce::String other { "Choice B" };
    std::unique_ptr<juce::Component> area;
};
}

TEST_F (BrowserChoice, TheCollectionChosenInTheBoxStaysListedThroughSearchTypeAndBroadcasts)
{
    TwoCollections();
    auto& browser = Open();
    ChooseCollection (browser, collection);
    EXPECT_EQ (Presets().GetSelectedCollection(), collection);
    EXPECT_EQ (ListedCollections(), collection);

    Type (browser, "pad");
    EXPECT_EQ (ListedCollections(), collection) << "a search keystroke";
    Type (browser, "");

    browser.GetHeader().GetEffectsButton().triggerClick();
    TestSupport::PumpMessagesUntil ([this] { return Presets().GetTypeFilter() == 1; }, 5000);
    browser.GetHeader().GetAllButton().triggerClick();
    TestSupport::PumpMessagesUntil ([this] { return Presets().GetTypeFilter() == 0; }, 5000);
    EXPECT_EQ (ListedCollections(), collection) << "a type change";

    PresetDB::GetInstance()->sendActionMessage (PresetDB::updateEverythingMessage);
    TestSupport::PumpMessages (30);
    EXPECT_EQ (ListedCollections(), collection) << "a database broadcast";
    EXPECT_EQ (browser.GetHeader().GetCollectionBox().getText(), collection);

    // Back to every collection.
    ChooseCollection (browser, "<All Collections>");
    Type (browser, "pad");
    EXPECT_EQ (ListedCollections(), collection + "," + other);
}

TEST_F (BrowserChoice, DeleteCategoryActsInTheChosenCollectionOnlyAndInEveryOneUnderAllCollections)
{
    struct Case
    {
        const char* chosen;
        bool otherPadStays;
    };

    for (const auto& c : { Case { "Choice A", true }, Case { "<All Collections>", false } })
    {
        TwoCollections();
        const auto padA = juce::File (GetUserPresetFilePath (collection, "Pads", "Pad A1", false));
        const auto padB = juce::File (GetUserPresetFilePath (other, "Pads", "Pad B1", false));
        const auto lead = juce::File (GetUserPresetFilePath (collection, "Leads", "Lead A", false));
        ASSERT_TRUE (padB.existsAsFile());

        auto& browser = Open();
        ChooseCollection (browser, c.chosen);

        // Right-click on "Pads", "Delete Category", "Yes".
        auto& categories = browser.GetCategoryList();
        const int pads = Presets().GetCategoryNames().indexOf ("Pads");
        ASSERT_GE (pads, 0);
        presenter->menuAnswer = 1;
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent rightClick { juce::Desktop::getInstance().getMainMouseSource(), {},
                                            juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &categories, &categories, now, {}, now, 1, false };
        categories.getModel()->listBoxItemClicked (pads, rightClick);
        presenter->menuAnswer = 0;
        const auto* asked = presenter->Find ("del_category");
        ASSERT_NE (asked, nullptr) << c.chosen;
        asked->onClosed (DialogPresenter::yes, {});
        TestSupport::PumpMessagesUntil ([] { return ! PresetDB::GetInstance()->IsScanning(); }, 10000);

        EXPECT_FALSE (padA.existsAsFile()) << c.chosen;
        EXPECT_EQ (padB.existsAsFile(), c.otherPadStays) << c.chosen;
        EXPECT_TRUE (lead.existsAsFile()) << c.chosen;

        browser.Hide (false);
        presenter->shown.clear();
    }
}

TEST_F (BrowserChoice, ASaveIntoAnotherCollectionShowsThatCollectionInTheHeader)
{
    TwoCollections();

    for (const bool open : { true, false })
    {
        auto& browser = Open();
        ChooseCollection (browser, "<All Collections>");

        if (! open)
            browser.Hide (false);

        // What the save dialog does: save and show the saved preset's collection and category.
        TestSupport::SetEngineVolume (*processor, 0.6);
        PresetInfo info;
        info.collection = other;
        info.category = "Keys";
        info.name = info.displayName = open ? "Keys Open" : "Keys Closed";
        info.location = GetUserPresetFilePath (other, "Keys", info.name, false);
        ASSERT_TRUE (Presets().SavePreset (info, true, true));
        TestSupport::PumpMessages (30);

        if (! open)
            Open();

        EXPECT_EQ (browser.GetHeader().GetCollectionBox().getText(), other) << (int) open;
        EXPECT_EQ (Presets().GetSelectedCollection(), other) << (int) open;
        EXPECT_EQ (ListedCollections(), other) << (int) open;
        EXPECT_EQ (Presets().GetSelectedCategoryName (false), "Keys") << (int) open;
        browser.Hide (false);
    }
}
