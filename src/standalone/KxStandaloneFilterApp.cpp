/*
 * Runs the standalone program from start to quit: it settles which process is the running
 * instance, opens and places the main window and notes its position for the settings. A command
 * line, this start's or one handed over by a later start, ends in commandLineTokens, followed by a
 * broadcast message. A termination signal merely leaves its number behind; the timer picks it up
 * on the message thread, writes the settings and asks for an orderly quit. The instance question
 * is settled before the window is made, and shutdown drops the window before the instance.
 */
#include "KxStandaloneFilterApp.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <juce_audio_processors/juce_audio_processors.h>

#include "KxStandaloneFilterWindow.h"
#include "SingleInstance.h"
#include "core/SharedHelpers.h"
#include "core/KxPrefs.h"
#include "gui/KxLookAndFeel.h"
#include "online/Catalog.h"
#include "online/KxInternet.h"

namespace
{
bool HasGraphicalDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// Set by the signal handler, read on the message thread: only a lock-free atomic is safe there.
std::atomic<int> terminationSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

// Does nothing but store the number: logging or saving here could interrupt the same work half
// done and lock up. Two signals before the next timer tick count as one.
extern "C" void NoteTerminationSignal (int number)
{
    terminationSignal.store (number);
}

void CatchTerminationSignals()
{
    // Zeroed flags keep the handler installed after its first use, so a second Ctrl+C is noted as
    // well instead of ending the process at once.
    struct sigaction action {};
    action.sa_handler = NoteTerminationSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}

// The primary display goes first because PlaceMainWindow centres on the first entry and lets it
// win ties.
juce::Array<juce::Rectangle<int>> DisplayAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (const auto* main = displays.getPrimaryDisplay())
        areas.add (main->userArea);

    for (const auto& display : displays.displays)
        if (! display.isMain)
            areas.add (display.userArea);

    return areas;
}
}

KxStandaloneFilterApp::KxStandaloneFilterApp()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
}

KxStandaloneFilterApp::~KxStandaloneFilterApp() = default;

const juce::String KxStandaloneFilterApp::getApplicationName() { return "Velmar"; }
const juce::String KxStandaloneFilterApp::getApplicationVersion() { return VELMAR_PRODUCT_VERSION; }

// JUCE's own hand-over has no Linux form (its broadcast does nothing there): SingleInstance keeps
// the instance single and delivers later command lines.
bool KxStandaloneFilterApp::moreThanOneInstanceAllowed() { return true; }

void KxStandaloneFilterApp::anotherInstanceStarted (const juce::String& commandLine)
{
    juce::Logger::writeToLog ("Command line from a later start: " + commandLine);
    HandleCommandLine (commandLine);
}

juce::StringArray KxStandaloneFilterApp::TokeniseCommandLine (const juce::String& commandLine)
{
    juce::StringArray tokens;
    // The line a "b c"  d gives three words: a, "b c" with its quotes, and d.
    tokens.addTokens (commandLine, " \n\r\t", "\"");
    // Repeated blanks are no words.
    tokens.removeEmptyStrings();
    return tokens;
}

void KxStandaloneFilterApp::HandleCommandLine (const juce::String& commandLine)
{
    auto tokens = TokeniseCommandLine (commandLine);

    // A line of blanks is as empty as none.
    if (tokens.isEmpty())
        return;

    // Stored before the message goes out, so a listener that reacts to it reads the new words. A
    // blank line leaves the earlier words alone and sends nothing.
    commandLineTokens = std::move (tokens);
    sendActionMessage ("APP_NEW_COMMAND_LINE");
}

void KxStandaloneFilterApp::initialise (const juce::String& commandLine)
{
    if (! HasGraphicalDisplay())
    {
        std::cerr << "Velmar needs a graphical display, but DISPLAY is not set." << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    if (const auto folder = SingleInstance::RuntimeFolder(); folder != juce::File())
    {
        // Starts that would share the settings share one instance; other settings, other instance.
        const auto settings = juce::File (GetMakerDataFolder (false, true)).getChildFile (getApplicationName());
        singleInstance = std::make_unique<SingleInstance> (SingleInstance::NameFor (getApplicationName(), settings), folder);
        const auto start = singleInstance->Begin (commandLine, [] (const juce::String& handedOver)
        {
            // The listener thread calls this, so the work moves to the message thread. The text is
            // captured by value and the application is looked up again there, since it may be gone
            // by then.
            juce::MessageManager::callAsync ([handedOver]
            {
                if (auto* app = GetStandaloneApp())
                    app->anotherInstanceStarted (handedOver);
            });
        });

        if (start != SingleInstance::Start::first)
        {
            if (start == SingleInstance::Start::failed)
                std::cerr << "Velmar is running already but could not be reached." << std::endl;

            setApplicationReturnValue (start == SingleInstance::Start::handedOver ? 0 : 1);
            // This object does not hold the lock here, so its destructor leaves the running
            // instance's socket in place.
            singleInstance = nullptr;
            quit();
            return;
        }
    }
    else
    {
        std::cerr << "No private runtime folder: other starts of Velmar cannot be noticed." << std::endl;
    }

    HandleCommandLine (commandLine);
    CatchTerminationSignals();
    startTimer (100);

    // Installed before the main window so that its title bar and buttons are the program's.
    KxLookAndFeel::GetInstance();
    mainWindow.reset (createWindow());

    const auto* prefs = KxPrefs::GetInstanceIfExists();
    // Missing settings pass -1 for both coordinates, which stands for no stored position.
    mainWindow->setBounds (PlaceMainWindow (prefs != nullptr ? prefs->WindowX : -1, prefs != nullptr ? prefs->WindowY : -1,
                                            mainWindow->getBounds(), DisplayAreas()));
    mainWindow->setVisible (true);
    UpdateWindowTitle();
}

KxStandaloneFilterWindow* KxStandaloneFilterApp::createWindow()
{
    return new KxStandaloneFilterWindow (getApplicationName(),
                                         juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// With version 1.2, build 34 and the test server on, the title is "Velmar 1.2 (B34) (TEST
// SERVER!)"; an empty version or a build of 0 leaves its part out.
juce::String KxStandaloneFilterApp::MakeWindowTitle (const juce::String& productName, const juce::String& version,
                                                     int build, bool testServer)
{
    juce::String title (displayName);

    if (title.isEmpty())
        title = productName;

    if (version.isNotEmpty())
        title << " " << version;

    if (build > 0)
        title << " (B" << build << ")";

    if (testServer)
        title << " (TEST SERVER!)";

    return title;
}

void KxStandaloneFilterApp::UpdateWindowTitle()
{
    if (mainWindow == nullptr)
        return;

    const auto* prefs = KxPrefs::GetInstanceIfExists();
    const int build = KxInternet::GetInstance()->GetCatalog().GetPluginProduct().revisionNumber;
    mainWindow->setName (MakeWindowTitle (prefs != nullptr ? prefs->productName : juce::String(),
                                          prefs != nullptr ? prefs->productVersion : juce::String(), build,
                                          prefs != nullptr && prefs->UseTestServer));
}

void KxStandaloneFilterApp::timerCallback()
{
    // Read and cleared in one step, so a signal that arrives between the two is not lost and none
    // is handled twice.
    const int number = terminationSignal.exchange (0);

    if (number == 0)
        return;

    juce::Logger::writeToLog ("Quitting on signal " + juce::String (number));

    // Saved now, so nothing is lost when the shutdown that follows does not finish.
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
    {
        if (mainWindow != nullptr)
        {
            prefs->WindowX = mainWindow->getX();
            prefs->WindowY = mainWindow->getY();
        }

        prefs->SavePrefs();
        juce::Logger::writeToLog ("Settings written on signal " + juce::String (number));
    }

    systemRequestedQuit();
}

void KxStandaloneFilterApp::shutdown()
{
    stopTimer();

    if (mainWindow != nullptr)
    {
        if (auto* prefs = KxPrefs::GetInstanceIfExists())
        {
            prefs->WindowX = mainWindow->getX();
            prefs->WindowY = mainWindow->getY();
        }
    }

    // The instance lock goes last: a new start cannot become the first instance while this one
    // still holds its window and audio device.
    mainWindow = nullptr;
    singleInstance = nullptr;
}

// Open dialogs are dismissed with result 0 and the request repeats itself after 100 ms, until no
// modal component is left; a dialog opened by another one's closing is caught in the next round.
void KxStandaloneFilterApp::systemRequestedQuit()
{
    auto& modals = *juce::ModalComponentManager::getInstance();

    if (modals.getNumModalComponents() > 0)
    {
        // Newest first; taken before any of them goes.
        juce::Array<juce::Component::SafePointer<juce::Component>> open;

        for (int i = 0; i < modals.getNumModalComponents(); ++i)
            open.add (modals.getModalComponent (i));

        for (auto& modal : open)
            if (modal != nullptr)
                modal->exitModalState (0);

        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

KxStandaloneFilterApp* GetStandaloneApp()
{
    // Null as well when the application object is of another type.
    return dynamic_cast<KxStandaloneFilterApp*> (juce::JUCEApplicationBase::getInstance());
}

// The standalone wrapper builds its application through this factory.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KxStandaloneFilterApp();
}
