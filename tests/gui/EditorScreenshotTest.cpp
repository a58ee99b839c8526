// The editor in a real window (under Xvfb in the test command), photographed. Set
// VELMAR_SCREENSHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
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

int CountDistinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return (int) colours.size();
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
    EXPECT_GT (CountDistinctColours (image), 2) << "toolbar strip and panel background are drawn";

    processor.reset();
    TestSupport::RemoveDemoEngine();
}

TEST (EditorScreenshot, WithoutEngineTheWindowExplainsWhy)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    TestSupport::RemoveDemoEngine();
    auto processor = TestSupport::CreateProcessor();

    const auto image = PhotographEditorWindow (*processor, "editor-no-engine");
    EXPECT_EQ (image.getWidth(), 700);
    EXPECT_EQ (image.getHeight(), 450);
    EXPECT_GT (CountDistinctColours (image), 2) << "the message text is drawn";
}
