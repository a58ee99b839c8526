// The editor in a real window (under Xvfb in the test command), photographed. Set
// VELMAR_SCREENSHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include "DemoEngineProbe.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "gui/KxLookAndFeel.h"

namespace EditorScreenshotTests
{
namespace
{
void KeepPicture (const juce::Image& image, const juce::String& name)
{
    // An unset variable gives the empty default, and the picture then goes to the test root
    // instead.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELMAR_SCREENSHOT_DIR", {});
    const auto target = (folder.isNotEmpty() ? juce::File (folder) : TestSupport::GetTestRoot()).getChildFile (name + ".png");
    target.getParentDirectory().createDirectory();
    juce::FileOutputStream out (target);
    // A juce::FileOutputStream opens an existing file at its end. Going back to the start and
    // truncating there replaces the picture of an earlier run; without both steps the new PNG
    // would be appended to the old one.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image PhotographEditorWindow (KxpluginAudioProcessor& processor, const juce::String& name)
{
    // createEditorIfNeeded hands over a raw pointer that the caller has to delete, hence the
    // unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    // Runs the message loop for a while so that queued callbacks, timers and repaints of the new
    // window are handled before the picture is taken.
    TestSupport::PumpMessages (300);

    // The snapshot is painted by the component itself into an image and is not read back from the
    // screen, so other windows cannot cover it.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    KeepPicture (image, name);

    editor->removeFromDesktop();
    // The processor has to drop its pointer to the active editor while the editor still exists;
    // the unique_ptr deletes it just after, on return.
    processor.editorBeingDeleted (editor.get());
    return image;
}

}

TEST (EditorScreenshot, EditorWindowShowsTheEnginePanel)
{
    // Checked before anything is installed or created, so a skipped test leaves nothing to undo.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // The engine has to be in place before the processor is created: the module is expected to be
    // loaded as soon as CreateProcessor returns.
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr);

    const auto image = PhotographEditorWindow (*processor, "editor-demo-engine");
    EXPECT_EQ (image.getWidth(), DemoEngineProbe::panelWidth);
    // The toolbar takes the top 37 rows and the panel starts at y = 37, which is also the offset
    // used for the tile's pixel below.
    EXPECT_EQ (image.getHeight(), DemoEngineProbe::panelHeight + 37);
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff2e2438u) << "the toolbar's first item";
    // Below the badge, which holds the engine's about button at the panel's corner.
    EXPECT_EQ (image.getPixelAt (5, 37 + DemoEngineProbe::badgeSize + 5).getARGB(), 0xff1c1f22u) << "the panel's built-in tile";

    // The processor goes first, as it holds the module that was loaded from the demo engine.
    processor.reset();
    TestSupport::RemoveDemoEngine();
}

TEST (EditorScreenshot, ApplicationWindowDrawsThroughTheLookAndFeel)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_NE (KxLookAndFeel::GetInstanceIfExists(), nullptr) << "the editor root's start-up installs it";

    // The application's main window: a document window with the editor as its content.
    juce::DocumentWindow window ("Velmar", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    // With JUCE's own title bar the look and feel draws the bar and its buttons, and they become
    // part of the component snapshot. A native bar would be missing from it.
    window.setUsingNativeTitleBar (false);
    // The window takes ownership of the editor, and the true makes it resize itself to fit the
    // editor.
    window.setContentOwned (processor->createEditorIfNeeded(), true);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    TestSupport::PumpMessages (300);

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    KeepPicture (image, "application-window");

    EXPECT_NE (window.getCloseButton(), nullptr);
    // The window asked for all three buttons, so the two null pointers show that the look and feel
    // supplied just the close button.
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);
    const auto titleBar = image.getPixelAt (3, 3).getARGB();
    // Whether the window gets the focus depends on the display it runs on, so either title bar
    // colour passes.
    EXPECT_TRUE (titleBar == 0xff896aa8u || titleBar == 0xff56566bu) << "active or inactive title bar: " << juce::String::toHexString ((int) titleBar);

    // The window owns the editor and deletes it in clearContentComponent, so the processor must be
    // told before that call.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent()))
        processor->editorBeingDeleted (editor);

    window.clearContentComponent();
    window.removeFromDesktop();
    processor.reset();
    EXPECT_EQ (KxLookAndFeel::GetInstanceIfExists(), nullptr) << "the last instance takes it down";
    TestSupport::RemoveDemoEngine();
}

TEST (EditorScreenshot, WithoutEngineTheWindowShowsTheDecoration)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    // An engine left installed by an earlier test would be loaded by the new processor, so it is
    // removed first.
    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();

    const auto image = PhotographEditorWindow (*processor, "editor-no-engine");
    EXPECT_EQ (image.getWidth(), 700);
    EXPECT_EQ (image.getHeight(), 450);
    EXPECT_NE (image.getPixelAt (5, 5).getARGB(), 0xff2e2438u) << "no toolbar without an engine";
    EXPECT_NE (image.getPixelAt (5, 5).getARGB(), 0xff1c1f22u) << "the decoration covers the tile";
    // The horizon lies at half the height, 450 / 2 = 225, and the line there has the darkest red
    // of the grid.
    EXPECT_EQ (image.getPixelAt (5, 225).getARGB(), 0xff8b0000u) << "the decoration's grid line on the horizon";
}

//==============================================================================
// JUCE's VST2 wrapper (and hosts) treat the editor as opaque: whatever the editor leaves
// unpainted shows garbage. Every pixel of its snapshot must come out fully opaque, whatever the
// size the host gives it and whatever the editor root shows.
namespace
{
/** The first pixel that is not fully opaque, as "x,y alpha a"; empty when there is none. */
juce::String FirstSeeThroughPixel (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    // Scans row by row, so the pixel reported is the leftmost one of the topmost faulty row.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto alpha = pixels.getPixelColour (x, y).getAlpha(); alpha != 0xff)
                return juce::String (x) + "," + juce::String (y) + " alpha " + juce::String (alpha);

    return {};
}
}

TEST (EditorPaint, EveryPixelOfTheEditorIsPaintedOpaque)
{
    struct Case
    {
        const char* name;
        bool engine;
        int width, height;      // 0: the size the editor picks itself
        bool tabWindow;
    };

    const Case cases[] =
    {
        { "no engine", false, 0, 0, false },
        { "no engine, resized by the host", false, 901, 577, false },
        { "engine at its own size", true, 0, 0, false },
        { "engine with the tab window", true, 0, 0, true },
        { "engine scaled up to an odd size", true, 1001, 623, false },
        { "engine scaled down to an odd size", true, 333, 211, false },
        { "engine with the tab window, odd size", true, 1237, 457, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Both branches are needed because the previous case may have left the engine in either
        // state.
        if (c.engine)
            TestSupport::InstallDemoEngine();
        else
            TestSupport::RemoveDemoEngine();

        auto processor = TestSupport::CreateProcessor();
        ASSERT_EQ (processor->GetCore()->module != nullptr, c.engine);

        // Shown before the editor is created, so the editor already opens with the tab window.
        if (c.tabWindow)
            processor->GetCore()->guiManager->ShowTabWindow (true, 0, false);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());

        if (c.width > 0)
            editor->setSize (c.width, c.height);

        // Drawn into a transparent ARGB image: createComponentSnapshot would take an opaque RGB
        // image for an editor that declares itself opaque, which no missing paint could show in.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            // The inner block ends the Graphics object before the pixels are read.
            juce::Graphics g (image);
            // Paints the editor with its children; the true ignores the component's own alpha, so
            // a see-through pixel comes from missing paint.
            editor->paintEntireComponent (g, true);
        }
        EXPECT_EQ (FirstSeeThroughPixel (image), juce::String()) << editor->getWidth() << " x " << editor->getHeight();

        processor->editorBeingDeleted (editor.get());
        // The editor refers to its processor and therefore has to be deleted before it.
        editor.reset();
        processor.reset();
    }

    // The last case leaves the engine installed, so it is removed for the tests that follow.
    TestSupport::RemoveDemoEngine();
}
}
