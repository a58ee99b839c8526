// The about box: what it tells from the settings and the catalog, its dialog, its link, and the
// engine opening it.
#include <gtest/gtest.h>

#include <thread>

#include "core/KxCore.h"
#include "core/engine/KxHost.h"
#include "gui/EditorFixture.h"
#include "gui/KxContainer.h"
#include "gui/WebPage.h"
#include "online/CatalogTestProducts.h"
#include "windows/AboutBox.h"
#include "windows/SafeDialog.h"

namespace
{
// Swaps the web page launcher for one that records its arguments, so a click on the link can be
// checked without starting a browser. The catalog belongs to the store client's single instance,
// so it is emptied both before and after each test to keep products from leaking into the next.
class AboutBoxTest : public GuiTest::EditorTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it provides the root that is sized on the next line.
        EditorTest::SetUp();
        root->setSize (GuiTest::panelW, GuiTest::panelH);
        Catalog().Clear();
        // The lambda captures this fixture, so the earlier launcher is kept and must be put back
        // before the fixture goes.
        previousLauncher = SetWebPageLauncher ([this] (const juce::StringArray& arguments)
        {
            launched.add (arguments.joinIntoString (" "));
            return true;
        });
    }

    void TearDown() override
    {
        SetWebPageLauncher (previousLauncher);
        Catalog().Clear();
        EditorTest::TearDown();
    }

    static ::Catalog& Catalog() { return KxInternet::GetInstance()->GetCatalog(); }

    // Files the address under the store's own product id, the record from which the box takes its
    // link.
    static void SetStorePage (const juce::String& url)
    {
        CatalogProduct store;
        store.productID = KxPrefs::GetInstance()->storeProductId;
        store.url = url;
        Catalog().SetProduct (store);
    }

    /** Asks for the box as the engine does. */
    AboutBox& ShowFromEngine()
    {
        // The root has no box until a first call has made one, so the dereference below relies on
        // this call taking effect, and that needs the message thread.
        processor->GetCore()->host->ShowAboutBox();
        return *root->GetAboutBox();
    }

    WebPageLauncher previousLauncher;
    juce::StringArray launched;
};
}

// Every case goes through the same box and dialog, so each round also shows that nothing from the
// previous catalog remains in the labels or the link.
TEST_F (AboutBoxTest, TellsProductVersionBuildAndStorePageFromAnEmptyOrAFilledCatalog)
{
    struct Case
    {
        const char* name;
        int build;              // installed build of the engine data; 0: not in the catalog
        const char* storePage;  // nullptr: no store record
        const char* opened;     // what a click on the link starts; empty: nothing
    };

    const Case cases[] = {
        { "empty catalog", 0, nullptr, "" },
        { "filled catalog", 57, "https://store.example.com/velmar", "xdg-open https://store.example.com/velmar" },
        { "a store page that is no web address", 12, "javascript:alert(1)", "" },
    };

    const auto year = juce::String (juce::Time::getCurrentTime().getYear());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Catalog().Clear();
        launched.clear();

        // Build 0 leaves the engine's product out of the catalog, and the box then reads "0"
        // rather than staying blank.
        if (c.build > 0)
            CatalogTest::SetPluginProduct (c.build, c.build);

        if (c.storePage != nullptr)
            SetStorePage (c.storePage);

        auto& box = ShowFromEngine();
        auto* dialog = box.GetDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->IsOpen());
        EXPECT_TRUE (dialog->IsModal());
        EXPECT_FALSE (dialog->IsResizable());
        EXPECT_TRUE (dialog->scaleToFit);
        EXPECT_EQ (dialog->GetFrame(), root) << "shown over the instance's editor root";
        EXPECT_EQ (dialog->GetContent(), &box);
        EXPECT_EQ (dialog->GetDialogId(), "aboutBox");
        EXPECT_EQ (dialog->GetTitle(), "About Velmar");
        EXPECT_EQ (box.getBounds().getWidth(), 360);
        EXPECT_EQ (box.getBounds().getHeight(), 180);

        EXPECT_EQ (box.GetProductLabel().getText(), "Velmar");
        EXPECT_TRUE (box.GetCopyrightLabel().getText().contains (year));
        EXPECT_EQ (box.GetVersionNumber().getText(), "1.1.2");
        EXPECT_EQ (box.GetBuildNumber().getText(), juce::String (c.build));
        EXPECT_EQ (box.GetLink().getButtonText(), "Learn More");
        // The link keeps the stored address as it is, even "javascript:alert(1)". What is not a
        // web address is turned down at the click, where the launcher records nothing.
        const auto page = c.storePage != nullptr ? juce::String (c.storePage) : juce::String();
        EXPECT_EQ (box.GetLink().GetAddress(), page);
        EXPECT_EQ (box.GetLink().getTooltip(), page);

        // triggerClick only posts the click, so messages must run before the launches are
        // compared.
        box.GetLink().triggerClick();
        TestSupport::PumpMessages (20);
        // Joined with a bar so that a second launch would change the text and fail the comparison.
        EXPECT_EQ (launched.joinIntoString ("|"), c.opened);

        // Closed so that the next round's IsOpen check proves the box was opened anew.
        dialog->Close();
    }
}

TEST_F (AboutBoxTest, ShowingAgainReusesTheDialogAndRereadsTheCatalogADeletedDialogIsReplaced)
{
    CatalogTest::SetPluginProduct (3, 3);
    auto& box = ShowFromEngine();
    auto* first = box.GetDialog();
    EXPECT_EQ (box.GetBuildNumber().getText(), "3");

    // The catalog changes while the dialog is still open; the labels go from 3 to 4 only because
    // showing the box reads the catalog again.
    CatalogTest::SetPluginProduct (4, 4);
    EXPECT_EQ (&ShowFromEngine(), &box) << "one box per editor root";
    EXPECT_EQ (box.GetDialog(), first);
    EXPECT_EQ (box.GetBuildNumber().getText(), "4");

    // Closed with its close button: hidden, kept, and shown again.
    first->GetCloseButton()->triggerClick();
    TestSupport::PumpMessagesUntil ([&] { return ! first->IsOpen(); });
    ShowFromEngine();
    EXPECT_EQ (box.GetDialog(), first);
    EXPECT_TRUE (first->IsOpen());

    // Deletes the dialog behind the box's back. The box must survive, since it is only the
    // dialog's content, and must report no dialog instead of a dangling pointer; the next show
    // then makes a new dialog around the same box. From here on "first" must not be used.
    delete first;
    EXPECT_EQ (box.GetDialog(), nullptr);
    ShowFromEngine();
    ASSERT_NE (box.GetDialog(), nullptr);
    EXPECT_TRUE (box.GetDialog()->IsOpen());
    EXPECT_EQ (box.GetDialog()->GetContent(), &box);
}

TEST_F (AboutBoxTest, TheEngineOpensItFromItsPanelButOnlyOnTheMessageThread)
{
    std::thread elsewhere ([this] { processor->GetCore()->host->ShowAboutBox(); });
    // Joining first makes sure the call has returned, so a missing box means it was ignored and
    // not merely late.
    elsewhere.join();
    EXPECT_EQ (root->GetAboutBox(), nullptr) << "a call off the message thread is dropped";

    // The demo engine's "about" button opens the box at its panel timer's next tick.
    auto about = root->GetContainer()->FindControlByName ("about");
    auto* button = dynamic_cast<juce::Button*> (about.get());
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    // The box, its dialog and the open state are tested in turn, because the first two are still
    // null while the tick is awaited.
    EXPECT_TRUE (TestSupport::PumpMessagesUntil ([this]
    {
        auto* box = root->GetAboutBox();
        return box != nullptr && box->GetDialog() != nullptr && box->GetDialog()->IsOpen();
    }, 5000));
}

TEST_F (AboutBoxTest, TellsTheBuildOfTheEngineThatRunsWhenTheCatalogDidNotListIt)
{
    // No store reply yet: the catalog has no record of the engine's product when it binds.
    CatalogProduct unlisted;
    // Confirms the starting point: -1 means no record, so the build shown later cannot come from
    // an earlier listing.
    ASSERT_EQ (Catalog().GetProduct (KxPrefs::GetInstance()->pluginProductId, unlisted), -1);
    // Binds the engine again, this time against the emptied catalog; the binding in SetUp took
    // place before the catalog was cleared.
    RestartInstance();

    auto& box = ShowFromEngine();
    EXPECT_EQ (box.GetBuildNumber().getText(), "1") << "the demo's data file names build 1";
    // The build is also in the catalog's own record now, not just in the label.
    EXPECT_EQ (Catalog().GetPluginProduct().revisionNumber, 1);
    EXPECT_FALSE (root->AreUpdatesAvailable()) << "no build from the server: nothing to update to";
    box.GetDialog()->Close();
}
