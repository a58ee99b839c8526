// The application shell: command-line words, where the main window opens, the quit question
// while downloads run, and the running application itself (single instance, signals, no audio).
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gui/RecordingPresenter.h"
#include "TestSupport.h"
#include "core/KxCore.h"
#include "core/KxpluginAudioProcessor.h"
#include "gui/GuiManager.h"
#include "online/KxInternet.h"
#include "standalone/KxStandaloneFilterApp.h"
#include "standalone/KxStandaloneFilterWindow.h"
#include "standalone/KxStandalonePluginHolder.h"

extern char** environ;

namespace
{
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
    const juce::Rectangle<int> main (0, 0, 1920, 1040), second (1920, 0, 1280, 1024);
    const juce::Array<juce::Rectangle<int>> displays { main, second };
    const juce::Rectangle<int> window (0, 0, 800, 600);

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
    auto processor = TestSupport::CreateProcessor();
    KxStandaloneFilterWindow::MainContentComponent content (*processor);
    juce::DocumentWindow window ("Velmar", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setContentNonOwned (&content, true);
    auto* editor = processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (content.getChildComponent (0), editor);

    editor->setSize (500, 400);
    EXPECT_EQ (content.getBounds().getWidth(), 500);
    EXPECT_EQ (content.getBounds().getHeight(), 400);
    EXPECT_EQ (window.getContentComponentBorder().addedTo (content.getBounds()).getWidth(), window.getWidth());

    // Zooming resizes the editor; the window follows.
    processor->GetCore()->guiManager->SetZoom (1.5, false);
    ASSERT_NE (editor->getWidth(), 500);
    EXPECT_EQ (content.getLocalBounds(), editor->getBounds());
    EXPECT_EQ (window.getContentComponentBorder().addedTo (content.getBounds()).getHeight(), window.getHeight());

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
    int quits = 0;
};

TEST_F (StandaloneQuitTest, QuitsAtOnceWithoutAsking)
{
    gui->CanQuit ([this] { ++quits; });

    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (presenter->shown.empty());
}

TEST_F (StandaloneQuitTest, AsksWhileDownloadingAndQuitsOnlyOnYes)
{
    KxInternet::GetInstance()->DownloadImage ("cover_1");
    ASSERT_TRUE (KxInternet::GetInstance()->IsDownloading());

    for (const int answer : { (int) DialogPresenter::no, (int) DialogPresenter::yes })
    {
        presenter->shown.clear();
        gui->CanQuit ([this] { ++quits; });

        // The question does not wait: nothing has happened until it is answered.
        const auto* question = presenter->Find ("quitWhileDownloading");
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->request.title, "Downloads In Progress");
        EXPECT_EQ (quits, 0);

        question->onClosed (answer, {});
        EXPECT_EQ (quits, answer == DialogPresenter::yes ? 1 : 0);
    }
}

//==============================================================================
/** The built application run as a process of its own, with its own HOME and settings. */
class AppProcess
{
public:
    AppProcess (const juce::File& homeFolder, const juce::File& runtimeFolder, const juce::StringArray& arguments)
        : home (homeFolder)
    {
        home.getChildFile ("UserData").createDirectory();
        const auto noSound = home.getChildFile ("empty-alsa.conf");
        noSound.replaceWithText ({});

        // Xvfb machines have no sound card; an empty sound configuration makes sure of it, so
        // no test ever waits on a real audio device.
        std::vector<std::string> env;
        const juce::StringArray replaced { "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "ALSA_CONFIG_PATH" };

        for (char** entry = environ; *entry != nullptr; ++entry)
            if (! replaced.contains (juce::String (*entry).upToFirstOccurrenceOf ("=", false, false)))
                env.push_back (*entry);

        env.push_back ("HOME=" + home.getFullPathName().toStdString());
        env.push_back ("XDG_CONFIG_HOME=" + home.getChildFile ("UserData").getFullPathName().toStdString());
        env.push_back ("XDG_RUNTIME_DIR=" + runtimeFolder.getFullPathName().toStdString());
        env.push_back ("ALSA_CONFIG_PATH=" + noSound.getFullPathName().toStdString());

        std::vector<std::string> args { VELMAR_TEST_APP_PATH };

        for (const auto& argument : arguments)
            args.push_back (argument.toStdString());

        std::vector<char*> argv, envp;

        for (auto& a : args) argv.push_back (a.data());
        for (auto& e : env) envp.push_back (e.data());

        argv.push_back (nullptr);
        envp.push_back (nullptr);
        const auto output = home.getChildFile ("output.txt").getFullPathName().toStdString();

        pid = ::fork();

        if (pid == 0)
        {
            const int fd = ::open (output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2 (fd, 1);
            ::dup2 (fd, 2);
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }
    }

    ~AppProcess()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** The exit code, or -1 when it has not ended within the limit (or ended by a signal). */
    int WaitForExit (int limitMs = 60000)
    {
        for (int waited = 0; waited < limitMs && ! exited; waited += 20)
        {
            int status = 0;

            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                break;
            }

            juce::Thread::sleep (20);
        }

        return exited ? exitCode : -1;
    }

    bool IsRunning()
    {
        int status = 0;
        return ! exited && ::waitpid (pid, &status, WNOHANG) == 0;
    }

    void Signal (int number) { ::kill (pid, number); }

    juce::File DataFolder() const { return home.getChildFile ("UserData/ZembraAudio/Velmar"); }
    juce::File SettingsFile() const { return DataFolder().getChildFile ("Settings/Velmar.settings"); }

    juce::String Log() const
    {
        juce::String text;

        for (const auto& log : DataFolder().getChildFile ("Logs").findChildFiles (juce::File::findFiles, false, "*.txt"))
            text << log.loadFileAsString();

        return text;
    }

    bool WaitForLog (const juce::String& line, int limitMs = 60000)
    {
        for (int waited = 0; waited < limitMs; waited += 50)
        {
            if (Log().contains (line))
                return true;

            if (! IsRunning())
                return Log().contains (line);

            juce::Thread::sleep (50);
        }

        return false;
    }

    juce::String Output() const { return home.getChildFile ("output.txt").loadFileAsString(); }

private:
    juce::File home;
    pid_t pid = -1;
    bool exited = false;
    int exitCode = -1;
};

class StandaloneAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "the application needs a display";

        runtime = TestSupport::GetTestRoot().getChildFile ("runtime");
        runtime.createDirectory();
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    }

    juce::File Home (const char* name) const { return TestSupport::GetTestRoot().getChildFile (name); }

    juce::File runtime;
};

TEST_F (StandaloneAppTest, ASecondStartHandsItsCommandLineToTheFirstAndEnds)
{
    AppProcess first (Home ("first"), runtime, {});
    ASSERT_TRUE (first.WaitForLog ("Standalone audio init")) << first.Output();

    const juce::String preset = "/tmp/my presets/Lead.vlm";
    AppProcess second (Home ("second"), runtime, { preset });
    EXPECT_EQ (second.WaitForExit(), 0) << second.Output();

    EXPECT_TRUE (first.WaitForLog ("Command line from a later start: \"" + preset + "\"")) << first.Log();
    EXPECT_TRUE (first.IsRunning());
    // The second start opened no window and no devices of its own.
    EXPECT_FALSE (second.Log().contains ("Standalone audio init"));

    first.Signal (SIGTERM);
    EXPECT_EQ (first.WaitForExit(), 0) << first.Output();
    EXPECT_FALSE (first.Output().contains ("JUCE Assertion failure")) << first.Output();
}

TEST_F (StandaloneAppTest, APresetFileHandedOverIsLoadedByTheRunningInstance)
{
    // The running instance lives in the test's own folder, where the signed demo engine is.
    TestSupport::InstallDemoEngine();
    TestSupport::TrustDevelopmentKeyInSettings();
    const auto preset = TestSupport::GetTestRoot().getChildFile ("my presets/Full.velmarpreset");
    preset.getParentDirectory().createDirectory();
    ASSERT_TRUE (juce::File (VELMAR_TEST_DEMO_FACTORY_PRESETS).getChildFile ("Demo Basics/Loud/Full.velmarpreset").copyFileTo (preset));

    AppProcess first (TestSupport::GetTestRoot(), runtime, {});
    ASSERT_TRUE (first.WaitForLog ("Standalone audio init")) << first.Output();
    ASSERT_TRUE (first.Log().contains ("Module Velmar Build: ")) << first.Log();

    AppProcess second (Home ("second"), runtime, { preset.getFullPathName() });
    EXPECT_EQ (second.WaitForExit(), 0) << second.Output();

    EXPECT_TRUE (first.WaitForLog ("Loading preset file " + preset.getFullPathName())) << first.Log();
    EXPECT_TRUE (first.WaitForLog ("Loading preset with name Full")) << first.Log();

    first.Signal (SIGTERM);
    EXPECT_EQ (first.WaitForExit(), 0) << first.Output();
    TestSupport::RemoveDemoEngine();
}

TEST_F (StandaloneAppTest, WithoutAnAudioDeviceSaysSoOnceAndRunsOnThenSavesOnSignals)
{
    for (const int signal : { SIGTERM, SIGINT })
    {
        AppProcess app (Home (signal == SIGTERM ? "term" : "int"), runtime, {});
        ASSERT_TRUE (app.WaitForLog ("Standalone audio init")) << app.Output();

        const auto log = app.Log();
        EXPECT_EQ (log.indexOf (KxStandalonePluginHolder::noAudioDeviceLine),
                   log.lastIndexOf (KxStandalonePluginHolder::noAudioDeviceLine));
        EXPECT_TRUE (log.contains (KxStandalonePluginHolder::noAudioDeviceLine)) << log;
        // The notice on screen, in the editor.
        EXPECT_TRUE (app.WaitForLog ("MsgDlg: No Audio Device.")) << app.Log();
        EXPECT_TRUE (app.IsRunning());

        // Whatever start-up wrote goes: the signal must write it again.
        ASSERT_TRUE (app.SettingsFile().deleteFile());
        app.Signal (signal);
        EXPECT_EQ (app.WaitForExit(), 0) << app.Output();
        EXPECT_TRUE (app.SettingsFile().loadFileAsString().contains ("WindowX")) << "signal " << signal;
        EXPECT_FALSE (app.Output().contains ("JUCE Assertion failure")) << app.Output();
    }
}
}
