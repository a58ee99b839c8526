// The editor in a real window (under Xvfb in the test command), photographed. Set
// VELMAR_SCREENSHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include "DemoEngineProbe.h"
#include "TestSupport.h"
#include "core/KxpluginAudioProcessor.h"

namespace
{
juce::Image PhotographEditorWindow (KxpluginAudioProcessor& processor, const juce::String& name)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    TestSupport::PumpMessages (300);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELMAR_SCREENSHOT_DIR", {});
    const auto target = (folder.isNotEmpty() ? juce::File (folder) : TestSupport::GetTestRoot()).getChildFile (name + ".png");
    target.getParentDirectory().createDirectory();
    juce::FileOutputStream out (target);
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);

    editor->removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
    return image;
}

}

TEST (EditorScreenshot, EditorWindowShowsTheEnginePanel)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr);

    const auto image = PhotographEditorWindow (*processor, "editor-demo-engine");
    EXPECT_EQ (image.getWidth(), DemoEngineProbe::panelWidth);
    EXPECT_EQ (image.getHeight(), DemoEngineProbe::panelHeight + 37);
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff2b2f33u) << "the toolbar strip";
    EXPECT_EQ (image.getPixelAt (5, 37 + 5).getARGB(), 0xff1c1f22u) << "the panel's built-in tile";

    processor.reset();
    TestSupport::RemoveDemoEngine();
}

TEST (EditorScreenshot, WithoutEngineTheWindowIsTheBarePanel)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();

    const auto image = PhotographEditorWindow (*processor, "editor-no-engine");
    EXPECT_EQ (image.getWidth(), 700);
    EXPECT_EQ (image.getHeight(), 450);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff1c1f22u) << "no toolbar without an engine";
}
