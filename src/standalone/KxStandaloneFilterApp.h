#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace juce { class StandaloneFilterWindow; }

/** The application object of the standalone deliverable. */
class KxStandaloneFilterApp : public juce::JUCEApplication
{
public:
    KxStandaloneFilterApp();
    ~KxStandaloneFilterApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String&) override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

/** The running application object; null in the plug-ins, where no application object exists. */
KxStandaloneFilterApp* GetStandaloneApp();
