// An engine's menu of item texts: the markers that shape it, and showing it without waiting.
#include <gtest/gtest.h>

#include "MenuLines.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "gui/GuiManager.h"
#include "gui/GuiTestControls.h"
#include "gui/KxContainer.h"
#include "gui/TextPopupMenu.h"

using namespace GuiTest;

namespace
{
// The parser tests build a menu from item texts and flatten it into lines that carry their depth,
// so a whole nested menu compares with one equality. The table of cases and the small line
// builders below serve them. The showing tests give the core's GUI manager a held presenter that
// records menus, then answer through it; the last test opens JUCE's own menu and pumps messages
// until the answer comes. Menu ids are list positions counted from one, while answers count from
// zero, with -1 for no choice.
struct ParseCase
{
    const char* what;
    juce::StringArray items;
    // Counted from zero, and added to whatever {ticked} marks; -1 ticks nothing.
    int tickedIndex;
    std::vector<MenuLine> expected;
};

MenuLine Item (const char* text, int id, int depth = 0, bool ticked = false, bool enabled = true)
{
    // The fifth value is the separator flag, set only by Sep.
    return { text, id, ticked, enabled, false, depth };
}

// A submenu's own line has id 0, because only the items inside it can be chosen.
MenuLine Sub (const char* text, int depth = 0, bool ticked = false) { return { text, 0, ticked, true, false, depth }; }
MenuLine Sep (int depth = 0) { return { "", 0, false, true, true, depth }; }
}

TEST (TextPopupMenuParser, MarkersShapeTheMenu)
{
    // Ids follow the position in the list, not in the menu: a separator or skip uses one up, so
    // "Low", "{sep}", "High" give ids 1 and 3.
    const std::vector<ParseCase> cases {
        { "separator and tick marker", { "Low", "{sep}", "High{ticked}" }, -1,
          { Item ("Low", 1), Sep(), Item ("High", 3, 0, true) } },
        { "skip uses up its index", { "A", "{skip}", "B" }, -1, { Item ("A", 1), Item ("B", 3) } },
        { "ticked index ticks the submenu it makes", { "{{Filter}}LP", "{{Filter}}HP{disabled}", "Bypass" }, 0,
          { Sub ("Filter", 0, true), Item ("LP", 1, 1, true), Item ("HP", 2, 1, false, false), Item ("Bypass", 3) } },
        { "nested: only the submenu the item lands in is ticked again",
          { "{{Env}}{{Mode}}Fast", "{{Env}}{{Mode}}Slow{ticked}" }, -1,
          { Sub ("Env"), Sub ("Mode", 1, true), Item ("Fast", 1, 2), Item ("Slow", 2, 2, true) } },
        { "an item and a submenu of the same name", { "Filter", "{{Filter}}LP" }, -1,
          { Item ("Filter", 1), Sub ("Filter"), Item ("LP", 2, 1) } },
        { "separator inside a submenu", { "{{S}}x", "{{S}}{sep}", "{{S}}y" }, -1,
          { Sub ("S"), Item ("x", 1, 1), Sep (1), Item ("y", 3, 1) } },
        { "text before a prefix is dropped", { "lost{{A}}kept" }, -1, { Sub ("A"), Item ("kept", 1, 1) } },
        { "markers removed everywhere", { "A{ticked}{disabled}B{ticked}" }, -1, { Item ("AB", 1, 0, true, false) } },
        { "unclosed braces are plain text", { "{{Open", "{{A}}{{B", "Close}}", "}}{{C}}x" }, -1,
          { Item ("{{Open", 1), Sub ("A"), Item ("{{B", 2, 1), Item ("Close}}", 3), Sub ("C"), Item ("x", 4, 1) } },
        { "a lone opening pair", { "{{" }, -1, { Item ("{{", 1) } },
        { "empty text is an empty item", { "" }, -1, { Item ("", 1) } },
        { "empty list", {}, 3, {} },
        { "only skips and separators", { "{skip}", "{sep}", "{skip}" }, -1, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Flatten (BuildTextPopupMenu (c.items, c.tickedIndex)), c.expected) << c.what;
}

TEST (TextPopupMenuParser, MarkersMakeSeparatorsTicksAndSubmenus)
{
    const juce::StringArray items { "Plain", "{sep}", "{skip}", "{{Sub}}Inner{ticked}", "{{Sub}}{{Deep}}Off{disabled}",
                                    "{{Sub}}{sep}", "Chosen", "{{Other}}{{Deep}}Z{ticked}" };

    // The last item makes both Other and its Deep, so its tick marks both. In the table's nested
    // case Env was made earlier by an unticked item and stays unticked. The two Deep submenus have
    // different parents and remain separate.
    const std::vector<MenuLine> expected {
        { "Plain", 1, false, true, false, 0 },
        { "", 0, false, true, true, 0 },
        { "Sub", 0, true, true, false, 0 },
        { "Inner", 4, true, true, false, 1 },
        { "Deep", 0, false, true, false, 1 },
        { "Off", 5, false, false, false, 2 },
        { "", 0, false, true, true, 1 },
        { "Chosen", 7, true, true, false, 0 },
        { "Other", 0, true, true, false, 0 },
        { "Deep", 0, true, true, false, 1 },
        { "Z", 8, true, true, false, 2 },
    };

    // Index 6 is "Chosen", which gets id 7; the items marked {ticked} keep their ticks beside it.
    EXPECT_EQ (Flatten (BuildTextPopupMenu (items, 6)), expected);
}

TEST (TextPopupMenuParser, LongRunsOfBracesEnd)
{
    juce::String opens, nested;

    for (int i = 0; i < 2000; ++i)
    {
        opens << "{{";
        nested << "{{a}}";
    }

    // 4000 opening braces without a closing pair must come back as the text of one item.
    EXPECT_EQ (Flatten (BuildTextPopupMenu ({ opens }, -1)), (std::vector<MenuLine> { Item (opens.toRawUTF8(), 1) }));

    // "{{a}}" has 5 characters, so 200 of them keep 40 whole prefixes: 40 submenu lines plus the
    // item make 41, with the item at depth 40.
    const auto lines = Flatten (BuildTextPopupMenu ({ nested.substring (0, 5 * 40) + "x" }, -1));
    ASSERT_EQ (lines.size(), 41u);
    EXPECT_EQ (lines.back(), Item ("x", 1, 40));
}

//==============================================================================
namespace
{
class TextPopupShowing : public ::testing::Test
{
protected:
    TextPopupShowing()
    {
        auto held = std::make_unique<HeldPresenter>();
        // The pointer is taken before the move, because the manager owns the presenter from then
        // on.
        presenter = held.get();
        core.guiManager->SetDialogPresenter (std::move (held));
    }

    KxContainer& Panel() { return *core.guiManager->GetContainer(); }

    KxCore core { nullptr };
    HeldPresenter* presenter = nullptr;
};
}

TEST_F (TextPopupShowing, ReturnsAtOnceAndAnswersWhenTheMenuCloses)
{
    std::vector<int> answers;
    const juce::StringArray items { "A", "{skip}", "B" };

    ShowTextPopupMenu (Panel(), items, -1, nullptr, [&] (int index) { answers.push_back (index); });
    ASSERT_EQ (presenter->menus.size(), 1u);
    EXPECT_TRUE (presenter->modalMenus.empty()) << "no modal loop";
    EXPECT_TRUE (answers.empty()) << "nothing chosen yet";

    // Id 3 is "B" at index 2, the skip having used up id 2. The later Choose (0) stands for
    // closing without a choice and answers -1.
    presenter->Choose (3);
    ShowTextPopupMenu (Panel(), items, -1, nullptr, [&] (int index) { answers.push_back (index); });
    presenter->Choose (0);
    EXPECT_EQ (answers, (std::vector<int> { 2, -1 }));
}

TEST_F (TextPopupShowing, AListWithoutItemsShowsNothingAndAnswersMinusOne)
{
    for (const auto& items : { juce::StringArray(), juce::StringArray { "{skip}" }, juce::StringArray { "{sep}", "{sep}" } })
    {
        // Starts at 0 so that -1 can only come from the callback, which must run before the call
        // returns, as nothing is there to close.
        int answer = 0;
        ShowTextPopupMenu (Panel(), items, 0, nullptr, [&] (int index) { answer = index; });
        EXPECT_EQ (answer, -1);
        EXPECT_EQ (ShowTextPopupMenuAndWait (Panel(), items, 0, nullptr), -1);
    }

    EXPECT_TRUE (presenter->menus.empty());
    EXPECT_TRUE (presenter->modalMenus.empty());
}

TEST_F (TextPopupShowing, OpensAtTheCentreOfTheTargetScaledByTheZoom)
{
    Panel().setBounds (0, 0, 400, 300);
    TestControl control (&core);
    Panel().addAndMakeVisible (control);
    control.setBounds (100, 50, 40, 30);
    const auto corner = control.localPointToGlobal (juce::Point<int>());

    // Half of the 40 by 30 control is (20, 15), added to its corner on the screen.
    EXPECT_EQ (TextPopupMenuAnchor (Panel(), &control), corner + juce::Point<int> (20, 15));

    core.guiManager->setTransform (juce::AffineTransform::scale (2.0f));
    // The corner is read again because scaling the manager may move it; the half size doubles to
    // (40, 30).
    const auto zoomedCorner = control.localPointToGlobal (juce::Point<int>());
    EXPECT_EQ (TextPopupMenuAnchor (Panel(), &control), zoomedCorner + juce::Point<int> (40, 30));
    core.guiManager->setTransform ({});
}

TEST (TextPopupShowingOnScreen, JucesMenuOpensWithoutWaitingAndAnswersWhenDismissed)
{
    KxCore core { nullptr };
    auto& panel = *core.guiManager->GetContainer();
    std::vector<int> answers;

    ShowTextPopupMenu (panel, { "A", "B" }, -1, nullptr, [&] (int index) { answers.push_back (index); });
    EXPECT_TRUE (answers.empty()) << "the call returned with the menu open";
    // True only if a menu was open, which shows that the call really put one up.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    // The answer arrives through the message loop. The bound of 50 rounds turns a missing answer
    // into a failure instead of a hang.
    for (int i = 0; i < 50 && answers.empty(); ++i)
        TestSupport::PumpMessages (10);

    EXPECT_EQ (answers, std::vector<int> { -1 });
}
