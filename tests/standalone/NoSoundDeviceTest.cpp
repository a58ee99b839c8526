// The application's main window on a machine where no audio device opens (Xvfb, and an empty
// sound configuration to make sure of it): the notice says so and closes with Return, and the
// settings' Audio/MIDI page still lists this build's device types and their devices, and the
// type chosen there becomes the devices' type and is kept for the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include "TestSupport.h"
#include "UserInput.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/DialogPresenter.h"
#include "gui/GuiManager.h"
#include "standalone/KxStandaloneFilterWindow.h"
#include "standalone/KxStandalonePluginHolder.h"
#include "windows/SafeDialog.h"
#include "windows/SafeMsgDialog.h"
#include "windows/SettingsPage.h"
#include "windows/prefs/KxPreferencePanel.h"

namespace
{
class NoSoundDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "the main window needs a display (the test command runs Xvfb)";

        // Read once per process, before the first device scan.
        const auto noSound = TestSupport::GetTestRoot().getChildFile ("empty-alsa.conf");
        noSound.replaceWithText ({});
        ::setenv ("ALSA_CONFIG_PATH", noSound.getFullPathName().toRawUTF8(), 1);

        TestSupport::InstallDemoEngine();
        application.emplace();
        window = std::make_unique<KxStandaloneFilterWindow> ("Velmar", juce::Colours::black);
        window->setVisible (true);
        // As a window manager does with a new main window: the user's keys go to it.
        window->toFront (true);
        TestSupport::PumpMessagesUntil ([] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; });
        TestSupport::PumpMessages (300);
    }

    void TearDown() override
    {
        if (window == nullptr)
            return;

        const auto settingsFile = KxPrefs::GetInstance()->GetSettingsFile()->getFile();
        window.reset();
        application.reset();
        settingsFile.deleteFile();
        TestSupport::RemoveDemoEngine();
    }

    KxStandalonePluginHolder& Holder() { return *window->getPluginHolder(); }
    GuiManager& Root() { return *Holder().processor->GetCore()->guiManager; }

    SafeMsgDialog& Notice()
    {
        return dynamic_cast<EditorDialogPresenter&> (Root().GetDialogPresenter()).GetMessageDialog();
    }

    static juce::ComboBox* FindTypeBox (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->indexOfItemId (1) >= 0
                && box->getItemText (0) == "ALSA")
                return box;

            if (auto* found = FindTypeBox (*child))
                return found;
        }

        return nullptr;
    }

    std::optional<TestSupport::ScopedApplication> application;
    std::unique_ptr<KxStandaloneFilterWindow> window;
};
}

TEST_F (NoSoundDevice, TheNoticeClosesWithReturn)
{
    ASSERT_FALSE (Holder().HasAudioDevice());
    ASSERT_TRUE (Notice().IsShowing());
    ASSERT_EQ (Notice().GetDialog()->GetTitle(), "No Audio Device");

    UserInput::PressKey (*window, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (Notice().IsShowing());
}

TEST_F (NoSoundDevice, TheAudioPageListsTheTypesAndKeepsTheOneChosen)
{
    ASSERT_FALSE (Holder().HasAudioDevice());
    UserInput::PressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_FALSE (Notice().IsShowing()) << "Escape closes the notice too";

    auto& panel = *Root().GetPreferencePanel();
    auto* page = TestSupport::ShowSettingsPage (Root(), "Audio/MIDI");
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (page->isShowing());

    auto* types = FindTypeBox (*page);
    ASSERT_NE (types, nullptr) << "no device type box on the page";
    juce::StringArray listed;

    for (int i = 0; i < types->getNumItems(); ++i)
        listed.add (types->getItemText (i));

    EXPECT_EQ (listed, juce::StringArray ({ "ALSA", "JACK" }));
    EXPECT_EQ (types->getText(), "ALSA") << "the first type is current when none opened";
    EXPECT_EQ (Holder().deviceManager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (KxPrefs::GetInstance()->GetStoredAudioDeviceSettings(), nullptr) << "showing the page chose nothing";

    // The selector lays itself out again on the device manager's change message: click after it.
    TestSupport::PumpMessages (300);
    UserInput::Click (*types);
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return UserInput::OpenMenu() != nullptr; }));
    ASSERT_TRUE (UserInput::ChooseMenuItem (*UserInput::OpenMenu(), "JACK"));
    ASSERT_TRUE (TestSupport::PumpMessagesUntil ([] { return UserInput::OpenMenu() == nullptr; }));
    TestSupport::PumpMessages (100);

    EXPECT_EQ (Holder().deviceManager.getCurrentAudioDeviceType(), "JACK");
    const auto* stored = KxPrefs::GetInstance()->GetStoredAudioDeviceSettings();
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("deviceType"), "JACK");

    panel.GetDialog()->buttonClicked (panel.GetDialog()->GetCloseButton());
}
