// The browser's search header: the messages each action posts, the search hint and clear button,
// keeping the chosen collection across refills, the pin setting, and the layout without type
// buttons.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/KxPrefs.h"
#include "presets/PresetSearchHeader.h"

namespace
{
// Keeps the messages in the order they arrive, repeats included, so a test can tell one message
// from the same message sent twice.
struct Messages : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { received.add (message); }
    juce::StringArray received;
};

class SearchHeader : public ::testing::Test
{
protected:
    // The listener is attached and detached by hand because messages is declared after header and
    // so is destroyed before it; without the removal the header would briefly hold a pointer to a
    // dead listener.
    void SetUp() override { header.addActionListener (&messages); }
    void TearDown() override { header.removeActionListener (&messages); }

    // Takes what has arrived since the last call. The message loop has to run first, because
    // triggerClick and the text editor's change notice are both delivered through it. Clearing the
    // list afterwards keeps one action's messages out of the next check.
    juce::StringArray Posted()
    {
        TestSupport::PumpMessages (20);
        auto posted = messages.received;
        messages.received.clear();
        return posted;
    }

    PresetSearchHeader header { nullptr };
    Messages messages;
};
}

TEST_F (SearchHeader, EveryActionPostsItsMessage)
{
    // The expected list is compared as one joined string, so an extra, missing or repeated message
    // fails the case as surely as a wrong one.
    struct Case { const char* what; std::function<void (PresetSearchHeader&)> act; juce::StringArray expected; };
    const Case cases[] = {
        { "FX", [] (auto& h) { h.GetEffectsButton().triggerClick(); }, { "show_presets_fx" } },
        { "Insts", [] (auto& h) { h.GetInstrumentsButton().triggerClick(); }, { "show_presets_insts" } },
        { "All", [] (auto& h) { h.GetAllButton().triggerClick(); }, { "show_presets_all" } },
        { "refresh", [] (auto& h) { h.GetRefreshButton().triggerClick(); }, { "refresh_presets" } },
        { "typing", [] (auto& h) { h.GetSearchBox().GetEditor().insertTextAtCaret ("a"); }, { "search_changed" } },
        { "deleting", [] (auto& h) { h.GetSearchBox().GetEditor().setText ({}, true); }, { "search_changed" } },
        { "clear button", [] (auto& h) { h.GetSearchBox().GetEditor().setText ("x", false);
                                          h.GetSearchBox().GetClearButton().triggerClick(); }, { "search_changed" } },
    };

    // The cases share one header and depend on their order: "deleting" needs the "a" that "typing"
    // left, since setting an empty editor to empty text changes nothing and sends no notice. The
    // clear button case sets its "x" silently, so its single message comes from the click.
    for (const auto& c : cases)
    {
        c.act (header);
        EXPECT_EQ (Posted().joinIntoString (","), c.expected.joinIntoString (",")) << c.what;
    }

    // The type buttons are one radio group.
    header.GetEffectsButton().triggerClick();
    // Called only to run the click; the messages are dropped. All was the last type button clicked
    // in the table, so it has to go off when FX comes on.
    Posted();
    EXPECT_TRUE (header.GetEffectsButton().getToggleState());
    EXPECT_FALSE (header.GetAllButton().getToggleState());
}

TEST_F (SearchHeader, TheHintAndTheClearButtonShowWhetherThereIsText)
{
    auto& box = header.GetSearchBox();
    EXPECT_TRUE (box.GetHint().isVisible());
    EXPECT_FALSE (box.GetClearButton().isVisible());

    box.GetEditor().insertTextAtCaret ("p");
    TestSupport::PumpMessages (20);
    EXPECT_FALSE (box.GetHint().isVisible());
    EXPECT_TRUE (box.GetClearButton().isVisible());

    box.GetClearButton().triggerClick();
    TestSupport::PumpMessages (20);
    EXPECT_TRUE (box.GetEditor().isEmpty());
    EXPECT_TRUE (box.GetHint().isVisible());
    EXPECT_FALSE (box.GetClearButton().isVisible());

    // 15 wide, 4 from the right edge.
    box.setSize (150, 24);
    // 150 - 4 - 15 = 131 for the left edge, and the full height of 24.
    EXPECT_EQ (box.GetClearButton().getBounds(), juce::Rectangle<int> (131, 0, 15, 24));
}

TEST_F (SearchHeader, RefillingSelectsTheFilterAppliedWhileItIsListed)
{
    header.SetCollections ({ "Alpha", "Beta" }, {});
    EXPECT_EQ (header.GetCollectionBox().getText(), "<All Collections>");
    EXPECT_EQ (header.currentCollection, "");

    header.SetCollections ({ "Alpha", "Beta" }, "Beta");
    // Id 1 is the "<All Collections>" item, so Alpha has 2 and Beta has 3.
    EXPECT_EQ (header.GetCollectionBox().getSelectedId(), 3);
    EXPECT_EQ (header.currentCollection, "Beta");

    header.SetCollections ({ "Alpha", "Beta", "Gamma" }, "Beta");
    EXPECT_EQ (header.GetCollectionBox().getText(), "Beta");

    // A filter that is no longer in the list falls back to all collections, and currentCollection
    // is emptied with it, so the box and the field never disagree.
    header.SetCollections ({ "Alpha" }, "Beta");
    EXPECT_EQ (header.GetCollectionBox().getText(), "<All Collections>");
    EXPECT_EQ (header.currentCollection, "");

    header.SetCollections ({}, {});
    EXPECT_EQ (header.GetCollectionBox().getNumItems(), 1);
}

TEST_F (SearchHeader, AChosenCollectionIsPostedAfterTheHeaderKnowsIt)
{
    header.SetCollections ({ "Alpha", "Beta" }, {});
    // Drops anything the refill may have posted, so the last check sees the choice alone.
    Posted();
    // The synchronous notification runs the box's callback before this returns, so
    // currentCollection can be read without pumping; the posted message is collected only
    // afterwards.
    header.GetCollectionBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (header.currentCollection, "Alpha");
    EXPECT_EQ (Posted(), juce::StringArray ({ "search_collection_changed" }));
}

TEST_F (SearchHeader, ThePinIsStoredAtOnceAndShownAtEveryLayout)
{
    auto* prefs = KxPrefs::GetInstance();
    prefs->bPinPresetDrop = false;
    header.resized();
    EXPECT_FALSE (header.GetPin().getToggleState());

    header.GetPin().triggerClick();
    TestSupport::PumpMessages (20);
    EXPECT_TRUE (prefs->bPinPresetDrop);

    // A header made while the setting is on shows it after its first layout, without any click of
    // its own.
    PresetSearchHeader second (nullptr);
    second.resized();
    EXPECT_TRUE (second.GetPin().getToggleState());

    // Changed behind the header's back: the button follows at the next resized, which reads the
    // setting again.
    prefs->bPinPresetDrop = false;
    header.resized();
    EXPECT_FALSE (header.GetPin().getToggleState());
}

TEST_F (SearchHeader, WithoutTypeButtonsTheSearchRowMovesUp)
{
    header.setSize (160, 70);
    header.HideTypeButtons();
    EXPECT_FALSE (header.GetAllButton().isVisible());
    EXPECT_EQ (header.getHeight(), 43);
    // Search box 139, a gap of 1 and the pin's 20 fill the width of 160. The row starts at 22 and
    // ends at 42, one pixel short of the new height of 43.
    EXPECT_EQ (header.GetSearchBox().getBounds(), juce::Rectangle<int> (0, 22, 139, 20));
    EXPECT_EQ (header.GetPin().getBounds(), juce::Rectangle<int> (140, 22, 20, 20));
    EXPECT_EQ (header.GetCollectionBox().getBounds(), juce::Rectangle<int> (1, 0, 138, 19));
    EXPECT_EQ (header.GetRefreshButton().getX(), 140);

    header.HideTypeButtons();   // a second time changes nothing
    EXPECT_EQ (header.getHeight(), 43);
}

TEST_F (SearchHeader, EveryPartCarriesItsName)
{
    EXPECT_EQ (header.GetSearchBox().getName(), "Text Search");
    EXPECT_EQ (header.GetSearchBox().GetEditor().getName(), "Search Box");
    EXPECT_EQ (header.GetCollectionBox().getName(), "Collection Drop");
    EXPECT_EQ (header.GetRefreshButton().getName(), "refresh");
    EXPECT_EQ (header.GetPin().getName(), "pin");
}
