// The application shell: command-line words, the title, where the main window opens and how it
// follows the editor, and the quit question while downloads run.
#include <gtest/gtest.h>

#include "gui/RecordingPresenter.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "online/KxInternet.h"
#include "online/CatalogTestProducts.h"
#include "standalone/KxStandaloneFilterApp.h"
#include "standalone/KxStandaloneFilterWindow.h"

namespace
{
// Blanks, tabs, carriage returns and line feeds all separate words, and a run of them yields no
// empty word: "  a \t b\r\n c  " gives a, b and c. Quote marks stay on the word, so code that
// wants a path has to strip them itself. A quote that is never closed takes the rest of the line
// as one word.
TEST (StandaloneCommandLineTest, SplitsIntoWordsAndKeepsQuotedPartsWhole)
{
    const struct
    {
        const char* line;
        juce::StringArray words;
    } cases[] = {
        { "", {} },
        { "/home/u/a.vlm", { "/home/u/a.vlm" } },
        { "a b", { "a", "b" } },
        { "  a \t b\r\n c  ", { "a", "b", "c" } },
        { "\"/home/u/my presets/a.vlm\"", { "\"/home/u/my presets/a.vlm\"" } },
        { "\"/x y/a.zip\" -v", { "\"/x y/a.zip\"", "-v" } },
        { "\"unclosed quote here", { "\"unclosed quote here" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KxStandaloneFilterApp::TokeniseCommandLine (c.line), c.words) << "[" << c.line << "]";
}

// Each suffix appears only when it has something to tell: build 0 leaves out the "(B...)" part,
// and an empty version leaves the bare name without a trailing blank. With both present the build
// comes before the server warning.
TEST (StandaloneWindowTitleTest, NamesVersionInstalledBuildAndTestServer)
{
    const struct
    {
        int build;
        bool testServer;
        const char* title;
    } cases[] = {
        { 0, false, "Velmar 1.1.2" },
        { 12, false, "Velmar 1.1.2 (B12)" },
        { 0, true, "Velmar 1.1.2 (TEST SERVER!)" },
        { 3, true, "Velmar 1.1.2 (B3) (TEST SERVER!)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KxStandaloneFilterApp::MakeWindowTitle ("Velmar", "1.1.2", c.build, c.testServer), c.title);

    EXPECT_EQ (KxStandaloneFilterApp::MakeWindowTitle ("Velmar", {}, 0, false), "Velmar");
}

//==============================================================================
TEST (StandaloneWindowPlacementTest, OpensStoredCentredOrPulledBackOnScreen)
{
    // The displays sit side by side: the main one covers x 0 to 1920, the second 1920 to 3200 and
    // is 16 pixels shorter. The expected positions below depend on these edges.
    const juce::Rectangle<int> main (0, 0, 1920, 1040), second (1920, 0, 1280, 1024);
    const juce::Array<juce::Rectangle<int>> displays { main, second };
    const juce::Rectangle<int> window (0, 0, 800, 600);

    // A missing coordinate is -1, and one missing is enough to centre on the main display: (1920 -
    // 800) / 2 = 560 and (1040 - 600) / 2 = 220. A position out of reach moves only as far as
    // needed: x 9000 becomes 3200 - 800 = 2400 on the second display, y 4000 becomes 1040 - 600 =
    // 440 on the main one. A window spanning both displays stays where it was. One too large for
    // the display keeps its size and goes to the top left corner.
    const struct
    {
        const char* name;
        int x, y;
        juce::Rectangle<int> window;
        juce::Rectangle<int> expected;
    } cases[] = {
        { "stored, on the main display", 100, 50, window, { 100, 50, 800, 600 } },
        { "stored, on the second display", 2000, 100, window, { 2000, 100, 800, 600 } },
        { "stored, across both displays", 1500, 100, window, { 1500, 100, 800, 600 } },
        { "none stored", -1, -1, window, { 560, 220, 800, 600 } },
        { "only one coordinate stored", -1, 300, window, { 560, 220, 800, 600 } },
        { "off screen to the right", 9000, 100, window, { 2400, 100, 800, 600 } },
        { "off screen up and left", -5000, -300, window, { 0, 0, 800, 600 } },
        { "below the displays", 300, 4000, window, { 300, 440, 800, 600 } },
        { "larger than the display keeps its title bar on it", 50, 50, { 0, 0, 2000, 1200 }, { 0, 0, 2000, 1200 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PlaceMainWindow (c.x, c.y, c.window, displays), c.expected) << c.name;
}

//==============================================================================
TEST (StandaloneWindowContentTest, FollowsTheEditorsDisplayedSize)
{
    // The order of these locals matters: the window goes first at the end of the test, then the
    // content, and last the processor that the content refers to.
    auto processor = TestSupport::CreateProcessor();
    KxStandaloneFilterWindow::MainContentComponent content (*processor);
    juce::DocumentWindow window ("Velmar", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setContentNonOwned (&content, true);
    auto* editor = processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (content.getChildComponent (0), editor);

    // The resize starts at the editor and travels outwards: the content takes the editor's size,
    // then the window takes the content's size plus its border.
    editor->setSize (500, 400);
    EXPECT_EQ (content.getBounds().getWidth(), 500);
    EXPECT_EQ (content.getBounds().getHeight(), 400);
    EXPECT_EQ (window.getContentComponentBorder().addedTo (content.getBounds()).getWidth(), window.getWidth());

    // Zooming resizes the editor; the window follows.
    processor->GetCore()->guiManager->SetZoom (1.5, false);
    // Guards the checks below: had the zoom left the width at 500, they would pass without a
    // resize having happened.
    ASSERT_NE (editor->getWidth(), 500);
    EXPECT_EQ (content.getLocalBounds(), editor->getBounds());
    EXPECT_EQ (window.getContentComponentBorder().addedTo (content.getBounds()).getHeight(), window.getHeight());

    // The window does not own the content, so it lets go of it while both still exist.
    window.clearContentComponent();
}

//==============================================================================
class StandaloneQuitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = TestSupport::CreateProcessor();
        gui = processor->GetCore()->guiManager.get();
        presenter = UseRecordingPresenter (*gui);
    }

    std::unique_ptr<KxpluginAudioProcessor> processor;
    GuiManager* gui = nullptr;
    RecordingPresenter* presenter = nullptr;
    // A count rather than a flag, so that a callback run twice would show.
    int quits = 0;
};

TEST_F (StandaloneQuitTest, QuitsAtOnceWithoutAsking)
{
    // The callback runs inside the call when nothing is downloading, which is why no messages are
    // pumped before the check.
    gui->CanQuit ([this] { ++quits; });

    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (presenter->shown.empty());
}

TEST_F (StandaloneQuitTest, AsksWhileDownloadingAndQuitsOnlyOnYes)
{
    const CatalogTest::ScopedHeldClient held;
    // A download has to be in progress throughout the loop, otherwise CanQuit would quit without a
    // question.
    KxInternet::GetInstance()->DownloadImage ("cover_1");
    ASSERT_TRUE (KxInternet::GetInstance()->IsDownloading());

    // "No" has to come first: it leaves the count at 0, which the second round expects before its
    // own answer.
    for (const int answer : { (int) DialogPresenter::no, (int) DialogPresenter::yes })
    {
        // Forgets the previous round's question, so that the one found below was asked by this
        // call.
        presenter->shown.clear();
        gui->CanQuit ([this] { ++quits; });

        // The question does not wait: nothing has happened until it is answered.
        const auto* question = presenter->Find ("quitWhileDownloading");
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->request.title, "Downloads In Progress");
        EXPECT_EQ (quits, 0);

        // Plays the user's answer by calling the request's close handler directly; only "yes"
        // leads on to the quit callback.
        question->onClosed (answer, {});
        EXPECT_EQ (quits, answer == DialogPresenter::yes ? 1 : 0);
    }
}
}
