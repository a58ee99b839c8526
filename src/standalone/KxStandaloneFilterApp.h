#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class KxStandaloneFilterWindow;
class SingleInstance;

/** The application object of the standalone deliverable: one running instance per user, whose
    later starts hand over their command lines; the main window and its title and position. */
class KxStandaloneFilterApp : public juce::JUCEApplication,
                              public juce::ActionBroadcaster,
                              private juce::Timer
{
public:
    KxStandaloneFilterApp();
    ~KxStandaloneFilterApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    virtual KxStandaloneFilterWindow* createWindow();

    /** Recomputes the main window's title: name, version, installed engine build, test server. */
    void UpdateWindowTitle();

    /** The title: the display name (or else the product name), the version, the installed
        engine build when there is one and a warning while the test server is in use. */
    static juce::String MakeWindowTitle (const juce::String& productName, const juce::String& version, int build,
                                         bool testServer);

    /** The words of a command line: split at blanks, tabs and line ends; a quoted part stays one
        word, quotes included. */
    static juce::StringArray TokeniseCommandLine (const juce::String& commandLine);

    /** Words of the last non-empty command line, this start's or a later start's. */
    juce::StringArray commandLineTokens;

    /** The instrument's full name, the main window's title. */
    static constexpr const char* displayName = "Velmar";

private:
    void HandleCommandLine (const juce::String& commandLine);
    void timerCallback() override;

    std::unique_ptr<SingleInstance> singleInstance;
    std::unique_ptr<KxStandaloneFilterWindow> mainWindow;
};

/** The running application object; null in the plug-ins, where no application object exists. */
KxStandaloneFilterApp* GetStandaloneApp();
