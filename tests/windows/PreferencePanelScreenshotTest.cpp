// The settings panel opened from the toolbar of the application's window on the display (Xvfb in
// the test command). Set VELMAR_SCREENSHOT_DIR to keep the picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "windows/KxToolbar.h"
#include "windows/KxToolbarItemFactory.h"
#include "windows/prefs/KxPreferencePanel.h"

// Goes the whole way from a mouse click on the toolbar to the pixels on screen, so it needs a real
// window. Processor, editor and window are built by hand here and must be taken down in the order
// used at the end.
TEST (PreferencePanelScreenshot, TheApplicationWindowShowsTheSettingsPanel)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs Xvfb)";

    TestSupport::ScopedApplication application;
    TestSupport::InstallDemoEngine();
    auto processor = TestSupport::CreateProcessor();
    auto* root = processor->GetCore()->guiManager.get();

    juce::DocumentWindow window ("Velmar", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setUsingNativeTitleBar (false);
    // The window takes ownership of the editor and fits its own size to it.
    window.setContentOwned (processor->createEditorIfNeeded(), true);
    window.addToDesktop();
    window.setVisible (true);
    TestSupport::PumpMessages (200);

    // A click on the toolbar's Settings item, as the window system delivers it.
    auto* settingsItem = root->GetToolbar().FindItem (KxToolbarItemFactory::settingsId);
    ASSERT_NE (settingsItem, nullptr);
    ASSERT_NE (window.getPeer(), nullptr);
    // The click is delivered to the window, so the item's centre has to be converted from the
    // item's coordinates to the window's.
    const auto at = window.getLocalPoint (settingsItem, settingsItem->getLocalBounds().getCentre()).toFloat();
    TestSupport::ClickInWindow (window, at, juce::ModifierKeys::leftButtonModifier);
    TestSupport::PumpMessages (300);

    auto& panel = *root->GetPreferencePanel();

    EXPECT_TRUE (panel.isShowing());
    // "Audio/MIDI" is there because of the application scope above; the demo engine's page comes
    // last.
    EXPECT_EQ (panel.GetTabNames(), juce::StringArray ({ "General", "Interface", "Account", "Audio/MIDI", "Demo" }));
    ASSERT_NE (panel.GetCurrentPage(), nullptr);
    EXPECT_EQ (panel.GetCurrentPage()->getName(), "General");

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    // A point near the bottom right of the page. The snapshot covers the whole window, so the
    // point is converted before the pixel is read.
    const auto corner = window.getLocalPoint (&panel, juce::Point<int> (480, 380));
    EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getARGB(), 0xff282828u) << "the page's own colour, not dimmed";
    const auto outside = window.getLocalPoint (root, juce::Point<int> (3, 40));
    EXPECT_NE (image.getPixelAt (outside.x, outside.y).getARGB(), image.getPixelAt (corner.x, corner.y).getARGB());

    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("VELMAR_SCREENSHOT_DIR", {}); folder.isNotEmpty())
    {
        const auto target = juce::File (folder).getChildFile ("settings-panel.png");
        target.getParentDirectory().createDirectory();
        // A JUCE file stream appends to an existing file, so an old picture has to go first.
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    panel.GetDialog()->buttonClicked (panel.GetDialog()->GetCloseButton());

    // The processor must drop its pointer to the editor before the window deletes it below.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent()))
        processor->editorBeingDeleted (editor);

    window.clearContentComponent();
    window.removeFromDesktop();
    // The path is read while the settings still have their file, and the file is deleted only
    // after the processor, so a write during its destruction is removed too.
    const auto settingsFile = KxPrefs::GetInstance()->GetSettingsFile()->getFile();
    processor.reset();
    settingsFile.deleteFile();
    TestSupport::RemoveDemoEngine();
}
