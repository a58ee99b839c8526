// The settings panel of an instance with the demo engine: which page it opens with, the tabs it
// builds, and what closing it stores. The demo engine hands over a page of its own.
#include <gtest/gtest.h>

#include "HeardPrefs.h"
#include "gui/EditorFixture.h"
#include "gui/RecordingPresenter.h"
#include "PrefPage.h"
#include "core/KxCore.h"
#include "windows/SafeDialog.h"
#include "windows/prefs/KxPreferencePanel.h"
#include "windows/prefs/PluginPrefsPage.h"
#include "LifecycleJournal.h"
#include "gui/KxContainer.h"
#include "UserInput.h"

#include <cstdlib>

namespace
{
/** An engine page with one control and no icons. */
struct TinyEnginePage : public PrefPage
{
    // Keeps the pointer and not a copy of the text, so the title must outlive the page; the tests
    // pass literals.
    explicit TinyEnginePage (const char* t) : title (t) { setSize (300, 200); }
    const char* GetPageTitle() override { return title; }
    const char* title;
};

// Closes the panel through its dialog's own button handler, so whatever closing stores and
// broadcasts happens as it does for a user.
void ClosePanel (KxPreferencePanel& panel)
{
    auto* dialog = panel.GetDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->buttonClicked (dialog->GetCloseButton());
}

class PreferencePanelTest : public GuiTest::EditorTest
{
protected:
    KxPreferencePanel& Panel() { return *root->GetPreferencePanel(); }
    juce::File SettingsFile() { return KxPrefs::GetInstance()->GetSettingsFile()->getFile(); }
};
}

TEST (PreferencePanelStartPage, FallsBackToGeneralForPagesThisProductLacks)
{
    // The stored name is kept only if this product has such a page. "Cables" with cables off gives
    // "General", while a name that is not built in, such as "Demo", passes through unchanged.
    struct Case { const char* stored; bool application, cables; const char* shown; };
    const Case cases[] = {
        { "",           false, false, "General" },      // a new installation
        { "",           true,  true,  "General" },
        { "Audio/MIDI", false, false, "General" },      // a plug-in has no audio page
        { "Audio/MIDI", true,  false, "Audio/MIDI" },
        { "Cables",     true,  false, "General" },      // a product without cables
        { "Cables",     false, true,  "Cables" },
        { "Interface",  false, false, "Interface" },
        { "Demo",       false, false, "Demo" },         // an engine page's title
    };

    for (const auto& c : cases)
        EXPECT_EQ (KxPreferencePanel::ChooseStartPage (c.stored, c.application, c.cables), c.shown)
            << "'" << c.stored << "' app " << c.application << " cables " << c.cables;
}

TEST_F (PreferencePanelTest, TheEditorRootHoldsThePanelWithTheEnginesPage)
{
    ASSERT_NE (root->GetPreferencePanel(), nullptr);
    EXPECT_EQ (root->GetEnginePreferencePages().size(), 1) << "the demo engine hands over its page at start";

    // A page that exists only in the application. The tabs and the page shown below prove that the
    // stored name is replaced when the panel opens.
    KxPrefs::GetInstance()->lastPrefPage = "Audio/MIDI";
    Panel().Show();

    EXPECT_EQ (Panel().GetTabNames(), juce::StringArray ({ "General", "Interface", "Account", "Demo" }));
    ASSERT_NE (Panel().GetDialog(), nullptr);
    EXPECT_TRUE (Panel().GetDialog()->IsOpen());
    EXPECT_TRUE (Panel().GetDialog()->IsModal());
    EXPECT_EQ (Panel().GetDialog()->GetTitle(), "Settings");
    ASSERT_NE (Panel().GetCurrentPage(), nullptr);
    EXPECT_EQ (Panel().GetCurrentPage()->getName(), "General") << "no audio page in a plug-in";
    // The page starts below the tab strip and fills the rest: 69 + 331 gives a panel height of
    // 400.
    EXPECT_EQ (Panel().GetCurrentPage()->getBounds(), juce::Rectangle<int> (0, 69, 500, 331));
    ClosePanel (Panel());
}

TEST_F (PreferencePanelTest, ClosingRemembersThePageBroadcastsAndWritesTheSettingsFile)
{
    // Listens from before the close, so the broadcast cannot be missed.
    HeardPrefs heard;
    Panel().Show();
    Panel().setCurrentPage ("Interface");
    auto* page = Panel().GetCurrentPage();
    // Deleted after the page is chosen and before the close, so a file found afterwards can only
    // have been written by closing.
    SettingsFile().deleteFile();

    ClosePanel (Panel());

    EXPECT_FALSE (Panel().GetDialog()->IsOpen());
    ASSERT_TRUE (SettingsFile().existsAsFile()) << "closing writes the settings file";
    auto xml = juce::parseXML (SettingsFile());
    ASSERT_NE (xml, nullptr);
    bool stored = false;

    // Looks for one element with both the name and the value; a hit is kept while the loop runs on
    // over the other settings.
    for (auto* value : xml->getChildIterator())
        stored = stored || (value->getStringAttribute ("name") == "lastPrefPage" && value->getStringAttribute ("val") == "Interface");

    EXPECT_TRUE (stored) << xml->toString();
    // The broadcast is delivered through the message loop, so the list is read only after pumping.
    TestSupport::PumpMessages (50);
    EXPECT_TRUE (heard.messages.contains (KxPrefs::prefsChangedMessage));

    // Shown again: the same page object, not a new one.
    Panel().Show();
    EXPECT_EQ (Panel().GetCurrentPage(), page);
    EXPECT_EQ (Panel().GetCurrentPage()->getName(), "Interface");
    ClosePanel (Panel());
}

TEST_F (PreferencePanelTest, TabsFollowTheProductAndTheEnginesOrder)
{
    // Declared outside the loop because each panel is handed only their addresses; they must
    // outlive all four panels.
    TinyEnginePage first ("Engine One"), second ("Engine Two");
    struct Case { bool application, cables, enginePagesFirst; juce::StringArray tabs; };
    const Case cases[] = {
        { false, false, false, { "General", "Interface", "Account", "Engine One", "Engine Two" } },
        { false, false, true,  { "Engine One", "Engine Two", "General", "Interface", "Account" } },
        { false, true,  false, { "General", "Interface", "Account", "Cables", "Engine One", "Engine Two" } },
        { true,  false, false, { "General", "Interface", "Account", "Audio/MIDI", "Engine One", "Engine Two" } },
    };

    for (const auto& c : cases)
    {
        // Both scopes are declared before the panel, so the product keeps its shape until the
        // panel is gone.
        std::unique_ptr<TestSupport::ScopedApplication> application;
        std::unique_ptr<TestSupport::ScopedCablesFeature> cables;

        if (c.application)
            application = std::make_unique<TestSupport::ScopedApplication>();

        if (c.cables)
            cables = std::make_unique<TestSupport::ScopedCablesFeature>();

        KxPreferencePanel panel (processor->GetCore());
        // The order of these calls is the order of the two engine tabs. Pages and placement are
        // set before Show, which builds the tabs.
        panel.AddEnginePage (&first);
        panel.AddEnginePage (&second);
        panel.SetEnginePagesFirst (c.enginePagesFirst);
        panel.Show();
        EXPECT_EQ (panel.GetTabNames(), c.tabs);

        // Too late for a tab.
        TinyEnginePage late ("Late");
        panel.AddEnginePage (&late);
        panel.Show();
        EXPECT_FALSE (panel.GetTabNames().contains ("Late"));
        // This page is destroyed before the panel, being declared after it, so it has to be taken
        // back while both exist.
        panel.RemoveEnginePage (&late);
        ClosePanel (panel);
    }
}

TEST_F (PreferencePanelTest, AnEnginePageRemovedWhileShownTakesItsViewWithIt)
{
    Panel().Show();
    Panel().setCurrentPage ("Demo");
    auto* view = dynamic_cast<PluginPrefsPage*> (Panel().GetCurrentPage());
    ASSERT_NE (view, nullptr);
    // Kept so the same page can be given back at the end; the engine still owns it.
    auto* enginePage = root->GetEnginePreferencePages().getFirst();

    // The view that mirrors the page goes with it, so the pointer to the view must not be used
    // after this line. The panel has to fall back to a page that still exists.
    root->RemoveEnginePreferencePage (enginePage);

    ASSERT_NE (Panel().GetCurrentPage(), nullptr);
    EXPECT_EQ (Panel().GetCurrentPage()->getName(), "General");
    root->AddEnginePreferencePage (enginePage);
    ClosePanel (Panel());
}

TEST_F (PreferencePanelTest, TheDemoPageMirrorsTheEnginesVolumeAndItsEditsReachTheEngine)
{
    Panel().Show();
    Panel().setCurrentPage ("Demo");
    auto* view = dynamic_cast<PluginPrefsPage*> (Panel().GetCurrentPage());
    ASSERT_NE (view, nullptr);

    juce::Slider* volume = nullptr;

    // The view shows copies of the engine page's controls under the same names. The test works on
    // the copy, as a user does, and not on the engine's own slider.
    for (auto* copy : view->GetCopies())
        if (copy->getName() == "volume")
            volume = dynamic_cast<juce::Slider*> (copy);

    ASSERT_NE (volume, nullptr);
    EXPECT_DOUBLE_EQ (volume->getValue(), EngineCounters().volume);

    // The engine's panel timer, which makes its page follow the volume, may tick before the
    // edit's notification reaches the engine: here it does.
    volume->setValue (0.25, juce::sendNotificationSync);
    // Called by hand to force the awkward order. If this tick copied the engine's old volume over
    // the page, the 0.25 just entered would be lost before the engine saw it.
    processor->GetCore()->moduleTimer.timerCallback (0);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([&] { return EngineCounters().volume == 0.25; }));
    ClosePanel (Panel());
}

//==============================================================================
// An engine that frees its page when it goes, without taking it back first: the panel must never
// reach the freed page afterwards, and the tabs follow the engines that come and go. The tabs are
// clicked in the editor's window as a user does.
namespace
{
juce::Button* Tab (KxPreferencePanel& panel, const juce::String& title)
{
    // Tells the tabs from the panel's other children by their type, so a page with the same name
    // is not mistaken for its tab.
    for (auto* child : panel.getChildren())
        if (auto* button = dynamic_cast<juce::DrawableButton*> (child); button != nullptr && button->getName() == title)
            return button;

    return nullptr;
}

/** An instance with the lifecycle engine (when its data file is installed) and its editor in a
    window of its own. */
struct LifecycleInstance
{
    // The journal's address goes into the environment before the body creates the processor, so an
    // engine loaded there can find it. The journal belongs to the caller and must outlive this
    // object.
    explicit LifecycleInstance (LifecycleJournal::Journal& journal)
        : variable (LifecycleJournal::environmentVariable, &journal)
    {
        processor = TestSupport::CreateProcessor();
        root = processor->GetCore()->guiManager.get();
        editor.reset (processor->createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        TestSupport::PumpMessages (100);
    }

    ~LifecycleInstance()
    {
        // A panel still open is closed first, while its engine is alive. The editor then leaves
        // the desktop, is reported to the processor and deleted, and only after that may the
        // processor go.
        if (auto* dialog = Panel().GetDialog(); dialog != nullptr && dialog->IsOpen())
            ClosePanel (Panel());

        editor->removeFromDesktop();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
        TestSupport::RemoveDemoEngine();
    }

    KxPreferencePanel& Panel() { return *root->GetPreferencePanel(); }

    /** Clicks the tab of that title; false when there is none or its page did not come. */
    bool ClickTab (const juce::String& title)
    {
        auto* tab = Tab (Panel(), title);

        if (tab == nullptr)
            return false;

        // A real click in the window. The page changes through messages, so the answer waits until
        // the current page bears the title.
        UserInput::Click (*tab);
        return TestSupport::PumpMessagesUntil ([&] { return Panel().GetCurrentPage() != nullptr
                                                            && Panel().GetCurrentPage()->getName() == title; });
    }

    /** The engine page the shown view mirrors, or null. */
    const PrefPage* ShownEnginePage()
    {
        // A built-in page is not such a view, so the cast gives null for it.
        auto* view = dynamic_cast<PluginPrefsPage*> (Panel().GetCurrentPage());
        return view != nullptr ? &view->GetEnginePage() : nullptr;
    }

    // Declared first and so destroyed last: the address stays in the environment while the
    // processor and its engine shut down.
    TestSupport::ScopedAddressInEnv variable;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    GuiManager* root = nullptr;
};
}

TEST (PreferencePanelEnginePages, AnEngineThatGoesTakesItsTabAndTheNextOnesPageGetsOne)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // The first three ways are acted out in the branches below. The last has no branch: the
    // instance's destructor runs at the end of the round, with the engine's page still shown.
    enum class Going { shutDown, replaced, replacedByAnotherTitle, instanceDeleted };
    constexpr const char* otherTitle = "Another Engine Page";
    const juce::StringArray builtIn { "General", "Interface", "Account" };

    for (const auto going : { Going::shutDown, Going::replaced, Going::replacedByAnotherTitle, Going::instanceDeleted })
    {
        SCOPED_TRACE ((int) going);
        // Zeroed for each round and declared before the instance, so it is still there when the
        // engine writes to it during destruction.
        LifecycleJournal::Journal journal {};
        journal.handsOverPage = 1;
        // Null leaves the next engine with the usual title. With another title, a tab left over
        // from the old engine could not pass for the new one.
        journal.laterPageTitle = going == Going::replacedByAnotherTitle ? otherTitle : nullptr;
        TestSupport::InstallDataFile (TestSupport::GetLifecycleDataFile ("lifecycle-engine"));
        LifecycleInstance instance (journal);
        ASSERT_NE (instance.processor->GetCore()->module, nullptr);
        auto& panel = instance.Panel();
        ASSERT_EQ (instance.root->GetEnginePreferencePages().size(), 1);

        panel.Show();
        // The engine's page must be the current one before the engine goes, as this is the case in
        // which the panel holds a view on it.
        ASSERT_TRUE (instance.ClickTab (LifecycleJournal::pageTitle));
        ASSERT_NE (instance.ShownEnginePage(), nullptr);

        if (going == Going::shutDown)
        {
            instance.processor->GetCore()->ShutDownModule();
            EXPECT_TRUE (instance.root->GetEnginePreferencePages().isEmpty());
            // With its page gone the panel must show a page of its own, and the tab has to
            // disappear although the panel stays open.
            ASSERT_NE (panel.GetCurrentPage(), nullptr);
            EXPECT_EQ (panel.GetCurrentPage()->getName(), "General");
            EXPECT_EQ (panel.GetTabNames(), builtIn) << "the gone engine's tab goes with it";
            EXPECT_EQ (Tab (panel, LifecycleJournal::pageTitle), nullptr);
        }
        else if (going == Going::replaced || going == Going::replacedByAnotherTitle)
        {
            const juce::String title = going == Going::replaced ? LifecycleJournal::pageTitle : otherTitle;
            instance.root->GetContainer()->UnloadModule();
            // Checked between unloading and loading, so the old tab is known to be gone before the
            // new one can take its place.
            EXPECT_EQ (panel.GetTabNames(), builtIn);
            ASSERT_TRUE (instance.root->GetContainer()->LoadModuleFromCodeFile());
            ASSERT_EQ (instance.root->GetEnginePreferencePages().size(), 1) << "the new engine's own page";
            ASSERT_NE (panel.GetCurrentPage(), nullptr);
            // The new engine's page gets a tab but is not brought to the front, even if it has the
            // old title.
            EXPECT_EQ (panel.GetCurrentPage()->getName(), "General");
            auto withTheNewPage = builtIn;
            withTheNewPage.add (title);
            EXPECT_EQ (panel.GetTabNames(), withTheNewPage);

            ASSERT_TRUE (instance.ClickTab (title)) << "the new engine's page has its tab";
            // Compares addresses and not titles: with the same title, a view still bound to the
            // old engine's page would look right by name.
            EXPECT_EQ (instance.ShownEnginePage(), instance.root->GetEnginePreferencePages()[0]);
            EXPECT_TRUE (Tab (panel, title)->getToggleState());
        }
    }
}

TEST (PreferencePanelEnginePages, AFirstEngineAfterTheWindowWasShownGetsItsTab)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    LifecycleJournal::Journal journal {};
    journal.handsOverPage = 1;
    // Removes the data before the instance is created, so it starts without an engine.
    TestSupport::RemoveDemoEngine();
    LifecycleInstance instance (journal);
    ASSERT_EQ (instance.processor->GetCore()->module, nullptr) << "no engine data yet";

    // This first showing builds the tabs with no engine page among them. The page that comes later
    // must still get its tab at the next showing.
    instance.Panel().Show();
    EXPECT_EQ (instance.Panel().GetTabNames(), juce::StringArray ({ "General", "Interface", "Account" }));
    ClosePanel (instance.Panel());

    // The engine data arrives, as from a download.
    TestSupport::InstallDataFile (TestSupport::GetLifecycleDataFile ("lifecycle-engine"));
    // Loads the engine into the running instance. The panel is closed at this point, unlike in the
    // test above, where engines change while it is open.
    ASSERT_TRUE (instance.root->GetContainer()->LoadModuleFromCodeFile());
    instance.Panel().Show();
    // The click proves that the new tab works and the address check that it leads to this engine's
    // page.
    ASSERT_TRUE (instance.ClickTab (LifecycleJournal::pageTitle));
    EXPECT_EQ (instance.ShownEnginePage(), instance.root->GetEnginePreferencePages()[0]);
}
