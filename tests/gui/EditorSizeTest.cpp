// The editor's size: the panel size the engine declares, the screen fit, the tab window, zoom
// (commands, settings, the exact-size rule), the application's window settings, and the size the
// engine hears.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <iterator>
#include <limits>

#include "EditorFixture.h"
#include "KxHost.h"
#include "KxModuleOpcode.h"
#include "core/KxCore.h"
#include "gui/EditorLimits.h"
#include "gui/KxContainer.h"

using namespace GuiTest;

namespace
{
/** The size SetZoom gives the window away from 1.0: the width scaled, the height from the
    aspect ratio, each rounded half up. */
juce::Point<int> ScaledWindowSize (int contentWidth, int contentHeight, double zoom)
{
    const double width = contentWidth * zoom;
    // The ratio includes the toolbar, so the toolbar is scaled as well. For 1000 x 600 at 1.1 the
    // width is 1100 and the height 1100 / (1000 / 637) = 700.7.
    const double height = width / ((double) contentWidth / (contentHeight + GuiManager::toolbarHeight));
    // The cast cuts off the fraction, so adding 0.5 first rounds positive values half up: 700.7
    // becomes 701.
    return { (int) (width + 0.5), (int) (height + 0.5) };
}

juce::Point<int> SizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }

// Comparisons such as < and > are false for NaN, so a plain range test written as two rejections
// would let it through; the tables of unusable zooms include it for that reason.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
}

TEST (EditorSizing, ScreenFitKeepsTheAspectRatio)
{
    // The width w includes the tab window, whose own width is given again in tab. The ratio is
    // passed in and not derived from w and h, and fitted tells whether the size had to be changed.
    struct Case { int w, h, tab; double ratio; juce::Rectangle<int> area; int expectedW, expectedH; bool fitted; };
    const Case cases[] = {
        // A 1200 x 800 panel with the toolbar on a 1024 x 768 user area.
        { 1200, 837, 0, 1200.0 / 837.0, { 0, 0, 1024, 768 }, 1014, 707, true },
        // A tall panel is limited by the height instead.
        { 600, 1400, 0, 600.0 / 1400.0, { 0, 0, 1024, 768 }, 316, 738, true },
        // Fits: unchanged.
        { 800, 537, 0, 800.0 / 537.0, { 0, 0, 1024, 768 }, 800, 537, false },
        // The tab window's width is not counted when testing the width.
        { 1400, 537, 390, 1400.0 / 537.0, { 0, 0, 1024, 768 }, 1400, 537, false },
    };

    for (const auto& c : cases)
    {
        bool fitted = false;
        // The fit leaves a margin of 10 in width and 30 in height. In the first case 1024 - 10 =
        // 1014, and 1014 / (1200 / 837) gives 707. In the tall case 768 - 30 = 738, and 738 x 600
        // / 1400 gives 316.
        const auto size = KxpluginAudioProcessorEditor::FitToUserArea (c.w, c.h, c.tab, c.ratio, c.area, fitted);
        EXPECT_EQ (size, juce::Point<int> (c.expectedW, c.expectedH)) << c.w << " x " << c.h;
        EXPECT_EQ (fitted, c.fitted) << c.w << " x " << c.h;
    }

    // The panel's own fit: 1920 x 1200 with aspect 1.6 on a 1920 x 1080 user area.
    EXPECT_EQ (KxContainer::FitToArea (1.6, 1920 - 15, 1080 - 30), juce::Point<int> (1680, 1050));
}

TEST (EditorSizing, ZoomStepsStayWithinFiftyAndOneHundredFiftyPercent)
{
    // A step is 0.1, counted from the zoom in whole percent and then limited to 0.5 to 1.5. So
    // 0.994 counts as 0.99 and goes to 1.09, 1.47 would reach 1.57 and stops at 1.5, and 0.56
    // would reach 0.46 and stops at 0.5.
    struct Case { double from; bool in; double to; };
    const Case cases[] = {
        { 1.0, true, 1.1 },  { 1.47, true, 1.5 }, { 1.5, true, 1.5 },  { 0.994, true, 1.09 },
        { 1.0, false, 0.9 }, { 0.55, false, 0.5 }, { 0.5, false, 0.5 }, { 0.56, false, 0.5 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (GuiManager::StepZoom (c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");
}

TEST_F (EditorTest, ContentSizeSetsTheSizeBounds)
{
    root->GetContainer()->SetInitialSize (1000, 600, true);

    // The bounds are the same with and without the tab window. The minimum is 0.45 times the
    // content, 450 x 270. The maximum is 1.7 times the content plus room for the tab window and
    // the toolbar: 1700 + 390 = 2090 and 1020 + 37 = 1057.
    for (const bool tab : { false, true })
    {
        root->ShowTabWindow (tab, 0, false);
        EXPECT_EQ (root->GetSafeDialogMinimumBounds(), juce::Rectangle<int> (0, 0, 450, 270));
        EXPECT_EQ (root->GetSafeDialogMaximumBounds(), juce::Rectangle<int> (0, 0, 2090, 1057));
    }
}

TEST_F (EditorTest, InitialSizeIsFittedToTheScreenButTheContentSizeIsKept)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    // The sizes expected below are worked out for this one screen. The null test comes first so
    // that a missing display skips the test instead of being dereferenced.
    if (display == nullptr || display->userArea != juce::Rectangle<int> (0, 0, 1920, 1080))
        GTEST_SKIP() << "needs the test command's 1920 x 1080 screen";

    TestSupport::CapturingLogger log;
    auto* container = root->GetContainer();

    // 1920 x 1200 with the toolbar: aspect 1920 / 1237; t = 1227 > h1 = 1050.
    container->SetInitialSize (1920, 1200, false);
    // The content size stays as declared, because later zooms and ratios are based on it; just the
    // component takes the fitted size.
    EXPECT_EQ (container->contentSize, juce::Rectangle<int> (0, 0, 1920, 1200));
    // 1050 x 1920 / 1237 is 1629.75, cut to 1629.
    EXPECT_EQ (container->getWidth(), 1629);
    EXPECT_EQ (container->getHeight(), 1050);
    EXPECT_TRUE (log.Contains ("Setting plugin content size to 1920 x 1200"));
    EXPECT_TRUE (log.Contains ("KxContainer::SetInitialSize() Initial show and fx window was bigger than screen -> resizing to 1629 x 1050"));

    // 1100 - 30 is not above 1080 and 1920 is not above 1920: no fitting.
    container->SetInitialSize (1920, 1100, false);
    EXPECT_EQ (container->getWidth(), 1920);
    EXPECT_EQ (container->getHeight(), 1100);
}

TEST_F (EditorTest, EnginePanelSizesOutsideTheLimitsAreRefused)
{
    struct Case { int w, h; bool accepted; };
    const Case cases[] = {
        { 0, 360, false },
        { 640, 0, false },
        { -640, 360, false },
        { 640, -1, false },
        { INT_MIN, INT_MIN, false },
        { EditorLimits::minContentSide - 1, 360, false },
        { 640, EditorLimits::maxContentSide + 1, false },
        { INT_MAX, 360, false },
        { (int) (INT_MAX / 1.7) + 1, 360, false },   // its maximum size, 1.7 times, would overflow
        { EditorLimits::minContentSide, EditorLimits::minContentSide, true },
        { EditorLimits::maxContentSide, 1000, true },
        { 800, 500, true },
    };

    auto& e = OpenEditor();
    auto* container = root->GetContainer();
    // Sizes go in through the host object here, the way an engine declares them, and not straight
    // to the container.
    auto& host = *processor->GetCore()->host;

    for (const auto& c : cases)
    {
        // Puts a known good size back before each case, so that a refused size can be checked
        // against it. Pumping lets the editor finish any resize before its size is noted.
        host.SetInitialSize (panelW, panelH);
        TestSupport::PumpMessages (20);
        const auto editorSize = SizeOf (e);

        // Created after the reset above, whose own "Setting plugin content size" message would
        // otherwise be captured and fail the check for a refused size.
        TestSupport::CapturingLogger log;
        host.SetInitialSize (c.w, c.h);
        TestSupport::PumpMessages (20);

        if (c.accepted)
        {
            EXPECT_EQ (container->contentSize, juce::Rectangle<int> (0, 0, c.w, c.h)) << c.w << " x " << c.h;
            // Both products are cut to whole pixels by the cast, not rounded.
            EXPECT_EQ (container->maximumSize, juce::Rectangle<int> (0, 0, (int) (c.w * 1.7), (int) (c.h * 1.7)));
            EXPECT_FALSE (log.Contains ("refused"));
        }
        else
        {
            // A refusal must leave the content, minimum and maximum sizes together as they were; a
            // mix of old and new values would let the window be dragged to sizes that do not suit
            // the panel.
            EXPECT_EQ (container->contentSize, juce::Rectangle<int> (0, 0, panelW, panelH)) << c.w << " x " << c.h;
            EXPECT_EQ (container->minimumSize, juce::Rectangle<int> (0, 0, (int) (panelW * 0.45), (int) (panelH * 0.45)));
            EXPECT_EQ (container->maximumSize, juce::Rectangle<int> (0, 0, (int) (panelW * 1.7), (int) (panelH * 1.7)));
            EXPECT_EQ (SizeOf (e), editorSize) << "the editor was not resized";
            EXPECT_TRUE (log.Contains ("KxContainer::SetInitialSize() refused " + juce::String (c.w) + " x " + juce::String (c.h)));
            EXPECT_FALSE (log.Contains ("Setting plugin content size"));
        }
    }
}

TEST_F (EditorTest, ZoomsAndEditorSizesThatAreNotUsableAreRefused)
{
    // Each zoom goes to SetZoom and SetEditorSize; a usable zoom only with an unusable size.
    struct Case { const char* what; double zoom; bool zoomUsable; int width, height; };
    const Case cases[] = {
        { "NaN", notANumber, false, 700, 400 },
        { "infinity", infinity, false, 700, 400 },
        { "minus infinity", -infinity, false, 700, 400 },
        { "zero", 0.0, false, 700, 400 },
        { "negative", -1.0, false, 700, 400 },
        { "beyond the largest zoom", EditorLimits::maxZoom * 1.01, false, 700, 400 },
        { "huge", 1e300, false, 700, 400 },
        { "zero width", 1.0, true, 0, 400 },
        { "negative height", 1.0, true, 700, -400 },
        { "huge width", 1.0, true, INT_MAX, 400 },
    };

    auto& e = OpenEditor();
    auto* prefs = KxPrefs::GetInstance();
    const auto editorSize = SizeOf (e);
    const auto content = root->GetContainer()->contentSize;

    for (const auto& c : cases)
    {
        TestSupport::CapturingLogger log;
        // The value 1.25 occurs in none of the cases, so any write to the remembered zoom would
        // show in the check below.
        prefs->lastPluginZoom = 1.25;

        // Rows with a usable zoom skip SetZoom, which would accept it; they test the width and
        // height of SetEditorSize alone.
        if (! c.zoomUsable)
        {
            root->SetZoom (c.zoom, true);
            EXPECT_TRUE (log.Contains ("GuiManager::SetZoom() refused")) << c.what;
        }

        root->SetEditorSize (c.width, c.height, c.zoom);
        EXPECT_TRUE (log.Contains ("GuiManager::SetEditorSize() refused")) << c.what;

        EXPECT_EQ (SizeOf (e), editorSize) << c.what;
        EXPECT_EQ (root->GetContainer()->contentSize, content) << c.what;
        EXPECT_EQ (prefs->lastPluginZoom, 1.25) << c.what << ": the remembered zoom is kept";
        // A NaN that had reached the root's scale would fail here too, since it is not near
        // anything.
        EXPECT_NEAR (root->GetZoom(), 1.0, 1e-9) << c.what;
    }
}

TEST_F (EditorTest, ZoomNearOneGivesTheExactPanelSize)
{
    struct Case { double zoom; bool exact; };
    // From 0.99 to 1.01, both ends included, the window snaps to the unscaled size. Without that
    // rule a window 1000 wide would become 1010 at 1.01.
    const Case cases[] = {
        { 0.98, false }, { 0.99, true }, { 1.0, true }, { 1.005, true }, { 1.01, true }, { 1.02, false }, { 1.3, false },
    };

    auto& e = OpenEditor();

    for (const bool tab : { false, true })
    {
        root->ShowTabWindow (tab, 0, false);
        // The tab window counts as part of the content width, so it is scaled along with the
        // panel.
        const int width = panelW + (tab ? GuiManager::tabWindowWidth : 0);

        for (const auto& c : cases)
        {
            root->SetZoom (c.zoom, false);
            const auto expected = c.exact ? juce::Point<int> (width, panelH + GuiManager::toolbarHeight)
                                          : ScaledWindowSize (width, panelH, c.zoom);
            EXPECT_EQ (SizeOf (e), expected) << "zoom " << c.zoom << (tab ? " with" : " without") << " the tab window";
        }
    }
}

TEST_F (EditorTest, SetEditorSizeSetsTheContentAndTheWindow)
{
    struct Case { bool tab; int width, height; double zoom; };
    const Case cases[] = {
        { false, 700, 400, 1.2 },
        { false, 640, 480, 0.75 },
        { true, 700, 400, 1.2 },
        { true, 500, 350, 1.0 },
    };

    auto& e = OpenEditor();

    for (const auto& c : cases)
    {
        root->ShowTabWindow (c.tab, 0, false);
        // The width and height are those of the unscaled panel; the tab window and toolbar are
        // added before the zoom is applied. The third case gives (700 + 390) x 1.2 = 1308 by (400
        // + 37) x 1.2 = 524.4, rounded to 524.
        root->SetEditorSize (c.width, c.height, c.zoom);

        const int tabWidth = c.tab ? GuiManager::tabWindowWidth : 0;
        EXPECT_EQ (root->GetContainer()->contentSize, juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (SizeOf (e), juce::Point<int> (juce::roundToInt ((c.width + tabWidth) * c.zoom),
                                                 juce::roundToInt ((c.height + GuiManager::toolbarHeight) * c.zoom)))
            << c.width << " x " << c.height << " at " << c.zoom;
        // The zoom is stored as it was passed in. Working it out again from the rounded window,
        // 524 / 437, would give about 1.199 instead of 1.2.
        EXPECT_EQ (KxPrefs::GetInstance()->lastPluginZoom, c.zoom);
    }
}

TEST_F (EditorTest, TabWindowAddsItsWidthToTheDefaultSize)
{
    EXPECT_EQ (root->GetDefaultWidth(), panelW);
    // The ratio is that of the whole window, toolbar included, and not that of the panel.
    EXPECT_DOUBLE_EQ (root->GetAspectRatio(), (double) panelW / (panelH + 37));

    root->ShowTabWindow (true, 1, false);
    EXPECT_EQ (root->GetDefaultWidth(), panelW + 390);
    // The tab window widens the window without changing its height, so the ratio has to be
    // computed anew whenever it is shown or hidden.
    EXPECT_DOUBLE_EQ (root->GetAspectRatio(), (double) (panelW + 390) / (panelH + 37));
    EXPECT_TRUE (root->IsPendingTabShown());
    EXPECT_EQ (root->GetPendingTab(), 1);

    root->ShowTabWindow (false, 0, false);
    // Tabs 0 and 1 can be asked for in these tests; 2 is the value that stands for no tab.
    EXPECT_EQ (root->GetCurrentTab(), 2) << "hidden";
}

TEST_F (EditorTest, EditorOpensAtTheContentSizeAndGrowsByTheTabWindow)
{
    auto& e = OpenEditor();
    EXPECT_EQ (e.getWidth(), panelW);
    EXPECT_EQ (e.getHeight(), panelH + 37);

    // The shell hears the tab window through an action message.
    root->GetCommandManager().invokeDirectly (GuiManager::cmdMidiMapping, false);
    // The command itself runs at once, but the editor changes its size when the posted message
    // arrives, so the loop has to run before the checks.
    TestSupport::PumpMessages (50);
    ASSERT_TRUE (root->IsTabWindowShowing());
    EXPECT_EQ (e.getWidth(), panelW + 390);
    EXPECT_EQ (e.getHeight(), panelH + 37);

    // The same command toggles the tab window, so the second call hides it and the editor returns
    // to the panel's width.
    root->GetCommandManager().invokeDirectly (GuiManager::cmdMidiMapping, false);
    TestSupport::PumpMessages (50);
    EXPECT_FALSE (root->IsTabWindowShowing());
    EXPECT_EQ (e.getWidth(), panelW);
}

TEST_F (EditorTest, EngineHearsTheEditorsSize)
{
    auto& commands = root->GetCommandManager();
    auto& e = OpenEditor();

    // The empty first step checks that opening the editor has already told the engine its size.
    // The tab window step pumps messages because its resize arrives through the queue; the other
    // steps are checked directly after the call.
    const std::function<void()> steps[] = {
        [] {},
        [&] { commands.invokeDirectly (GuiManager::cmdZoomIn, false); },
        [&] { commands.invokeDirectly (GuiManager::cmdMidiMapping, false); TestSupport::PumpMessages (50); },
        [&] { commands.invokeDirectly (GuiManager::cmdZoomDefault, false); },
        [&] { e.setSize (900, 500); },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const int before = EngineCounters().dispatchCounts[(int) KxModuleOpcode::EditorResized];
        steps[i]();
        const auto counters = EngineCounters();
        // Compared with the editor's actual size, so the check holds for each step without
        // repeating the zoom arithmetic.
        EXPECT_EQ (counters.lastEditorWidth, e.getWidth()) << "step " << i;
        EXPECT_EQ (counters.lastEditorHeight, e.getHeight()) << "step " << i;
        // Step 0 does nothing and so cannot raise the count. For the others the count must rise,
        // which shows that a new message was sent and that the engine is not merely holding an
        // older matching size.
        EXPECT_TRUE (i == 0 || counters.dispatchCounts[(int) KxModuleOpcode::EditorResized] > before) << "step " << i;
    }

    // The loop compares the engine with the editor, and both could be wrong alike; this ties the
    // last step to the 900 that was asked for.
    EXPECT_EQ (EngineCounters().lastEditorWidth, 900);
}

TEST_F (EditorTest, ZoomCommandsStepFromTheShownZoomAndAreRemembered)
{
    struct Step { juce::CommandID command; double zoom; };
    const Step steps[] = {
        { GuiManager::cmdZoomIn, 1.1 },  { GuiManager::cmdZoomIn, 1.2 },  { GuiManager::cmdZoomOut, 1.1 },
        { GuiManager::cmdZoomOut, 1.0 }, { GuiManager::cmdZoomOut, 0.9 }, { GuiManager::cmdZoomOut, 0.8 },
        { GuiManager::cmdZoomDefault, 1.0 }, { GuiManager::cmdZoomIn, 1.1 }, { GuiManager::cmdZoomDefault, 1.0 },
    };

    auto& e = OpenEditor();

    // The steps build on each other, starting from 1.0 in the newly opened editor, so their order
    // matters.
    for (const auto& step : steps)
    {
        EXPECT_TRUE (root->GetCommandManager().invokeDirectly (step.command, false));
        const auto expected = step.zoom == 1.0 ? juce::Point<int> (panelW, panelH + GuiManager::toolbarHeight)
                                               : ScaledWindowSize (panelW, panelH, step.zoom);
        EXPECT_EQ (SizeOf (e), expected) << "zoom " << step.zoom;
        // The shown zoom follows a window of whole pixels and may be slightly off, hence the
        // tolerance. The stored zoom must be the exact step, so small errors do not add up over
        // several steps.
        EXPECT_NEAR (root->GetZoom(), step.zoom, 0.01);
        EXPECT_DOUBLE_EQ (KxPrefs::GetInstance()->lastPluginZoom, step.zoom);
    }
}

TEST_F (EditorTest, PluginEditorOpensAtTheZoomStoredInTheSettings)
{
    struct Case { double stored; double opensAt; };
    const Case cases[] = {
        { 1.5, 1.5 },
        { 0.75, 0.75 },
        { 1.0, 1.0 },
        { EditorLimits::maxZoom + 5.0, 1.0 },   // refused when the settings are read
    };

    for (const auto& c : cases)
    {
        KxPrefs::GetInstance()->lastPluginZoom = c.stored;
        // The stored zoom takes effect when an instance starts, so the instance is replaced after
        // the setting is written.
        RestartInstance();

        auto& e = OpenEditor();
        // Opening cuts the scaled size to whole pixels, whereas SetZoom rounds it: a height of 397
        // at 0.75 is 297.75, which opens as 297 but would be 298 after SetZoom.
        EXPECT_EQ (SizeOf (e), juce::Point<int> ((int) (panelW * c.opensAt), (int) ((panelH + 37) * c.opensAt)))
            << "stored " << c.stored;
        EXPECT_NEAR (root->GetZoom(), c.opensAt, 0.01) << "the root is scaled to the editor";
    }
}

TEST_F (EditorTest, ZoomChosenInOneInstanceOpensTheNextOne)
{
    OpenEditor();
    root->GetCommandManager().invokeDirectly (GuiManager::cmdZoomOut, false);
    root->GetCommandManager().invokeDirectly (GuiManager::cmdZoomOut, false);
    RestartInstance();

    auto& e = OpenEditor();
    // Two steps down from 1.0 give 0.8, and the size is again cut and not rounded.
    EXPECT_EQ (SizeOf (e), juce::Point<int> ((int) (panelW * 0.8), (int) ((panelH + 37) * 0.8)));
}

TEST_F (EditorTest, ApplicationWindowSettingsOnOpenAndClose)
{
    struct Case
    {
        const char* what;
        int storedWidth;            // "WindowWidth"; -1 on the first start
        double storedZoom;          // "WindowZoom"
        bool storedShowTab;         // "bLastStandaloneShowTab"
        juce::Point<int> opensAt;
        bool tabShown;
    };

    // On the first start the stored zoom is neither used nor replaced.
    const Case cases[] = {
        { "first start: the panel's size", -1, 1.5, true, { panelW, panelH + 37 }, false },
        { "the stored zoom", 900, 1.5, false, { (int) (panelW * 1.5), (int) ((panelH + 37) * 1.5) }, false },
        { "the stored zoom with the tab window", 900, 1.2, true, { (int) ((panelW + 390) * 1.2), (int) ((panelH + 37) * 1.2) }, true },
        { "the stored exact size with the tab window", 900, 1.0, true, { panelW + 390, panelH + 37 }, true },
    };

    // Lives until the end of the test, so all cases run as the application, where the size comes
    // from WindowZoom and not from lastPluginZoom.
    const TestSupport::ScopedApplication application;
    auto* prefs = KxPrefs::GetInstance();

    for (const auto& c : cases)
    {
        // The root is kept between the cases, so the tab window of the previous one has to be
        // hidden first.
        root->ShowTabWindow (false, 0, false);
        // The width serves to tell a first start, -1, from a later one. The stored 900 x 700
        // appears in none of the expected sizes, which come from the panel, the tab window and the
        // zoom.
        prefs->WindowWidth = c.storedWidth;
        prefs->WindowHeight = 700;
        prefs->WindowZoom = c.storedZoom;
        prefs->bLastStandaloneShowTab = c.storedShowTab;
        prefs->bShowingTab = false;

        auto& e = OpenEditor();
        EXPECT_EQ (SizeOf (e), c.opensAt) << c.what;
        EXPECT_EQ (root->IsTabWindowShowing(), c.tabShown) << c.what;
        EXPECT_NEAR (prefs->WindowZoom, c.storedZoom, 0.01) << c.what;

        // Changes the size so that it differs from both the opening size and the stored one;
        // otherwise closing without saving could go unnoticed.
        e.setSize (e.getWidth() + 20, e.getHeight() + 10);
        // Noted before closing, because e refers to an editor that is gone after CloseEditor.
        const auto closedAt = SizeOf (e);
        CloseEditor();
        EXPECT_EQ (juce::Point<int> (prefs->WindowWidth, prefs->WindowHeight), closedAt) << c.what;
        // Closing stores what was really shown. In the first case the setting was true but the tab
        // window stayed hidden, so false is written back.
        EXPECT_EQ (prefs->bLastStandaloneShowTab, c.tabShown) << c.what;
        EXPECT_EQ (prefs->bShowingTab, c.tabShown) << c.what;
    }
}

TEST_F (EditorTest, ResizeContentChangesPanelRootAndEditorAlike)
{
    auto& e = OpenEditor();
    const auto editorBefore = SizeOf (e);

    root->ResizeContent (800, 500);
    auto* container = root->GetContainer();
    EXPECT_EQ (container->contentSize, juce::Rectangle<int> (0, 0, 800, 500));
    EXPECT_EQ (SizeOf (*container), juce::Point<int> (800, 500));
    // At zoom 1 the toolbar's height is in both sizes and cancels out, so the editor changes by
    // exactly the panel's difference.
    EXPECT_EQ (SizeOf (e), editorBefore + juce::Point<int> (800 - panelW, 500 - panelH));

    TestSupport::CapturingLogger log;
    root->ResizeContent (0, 500);
    EXPECT_TRUE (log.Contains ("GuiManager::ResizeContent() refused 0 x 500"));
    EXPECT_EQ (container->contentSize, juce::Rectangle<int> (0, 0, 800, 500));

    // Without an editor only the panel and the root change.
    CloseEditor();
    const auto rootBefore = SizeOf (*root);
    root->ResizeContent (700, 450);
    EXPECT_EQ (SizeOf (*container), juce::Point<int> (700, 450));
    // The root changes by 700 - 800 = -100 and 450 - 500 = -50, again without needing to know what
    // surrounds the panel.
    EXPECT_EQ (SizeOf (*root), rootBefore + juce::Point<int> (-100, -50));
}

TEST_F (EditorTest, OpeningAndClosingTheEditorFiftyTimes)
{
    for (int i = 0; i < 50; ++i)
    {
        auto& e = OpenEditor();
        // The open editor holds the root as a child. The root itself stays with the processor's
        // core, so closing has to detach it and must not delete it.
        EXPECT_EQ (root->getParentComponent(), &e);
        CloseEditor();
        EXPECT_EQ (root->getParentComponent(), nullptr) << "the root survives, detached";

        // Messages to the closed editor's listeners must find nothing left behind.
        root->GetContainer()->SetInitialSize (panelW, panelH, false);
        // Alternates between showing and hiding, so that the state changes from pass to pass while
        // no editor is open.
        root->ShowTabWindow (i % 2 == 0, 0, true);
        // Delivers the queued messages now, before the next pass opens a new editor that could
        // receive them instead.
        TestSupport::PumpMessages (5);
    }

    EXPECT_NE (processor->GetCore()->guiManager, nullptr);
}

TEST (EditorWithoutEngine, OpensAt700By450AndSendsNoResize)
{
    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_EQ (processor->GetCore()->module, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    // With no panel to measure, the editor falls back to a fixed size that has no toolbar height
    // added.
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 450);
    processor->editorBeingDeleted (editor.get());
    editor.reset();
}
