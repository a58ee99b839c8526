// The built application run as users run it, each start a process of its own with its own HOME:
// one running instance per settings folder that takes the command lines of later starts with the
// same settings, its settings saved on SIGTERM and SIGINT, and a clear word when no audio device
// opens.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestPaths.h"
#include "TestSupport.h"
#include "XWindows.h"
#include "online/AccessTokenFile.h"
#include "online/StoreTestServer.h"
#include "presets/PresetFileReader.h"
#include "standalone/KxStandalonePluginHolder.h"

extern char** environ;

namespace
{
/** The built application run as a process of its own, with its own HOME and settings. */
class AppProcess
{
public:
    /** outputName: the file in the home folder that takes its standard output and error. */
    AppProcess (const juce::File& homeFolder, const juce::File& runtimeFolder, const juce::StringArray& arguments,
                const juce::String& outputName = "output.txt")
        : home (homeFolder), outputFile (homeFolder.getChildFile (outputName))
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

        std::vector<std::string> args { TestPaths::application };

        for (const auto& argument : arguments)
            args.push_back (argument.toStdString());

        std::vector<char*> argv, envp;

        for (auto& a : args) argv.push_back (a.data());
        for (auto& e : env) envp.push_back (e.data());

        argv.push_back (nullptr);
        envp.push_back (nullptr);
        const auto output = outputFile.getFullPathName().toStdString();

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
    long GetProcessId() const noexcept { return (long) pid; }

    /** Ends it at once, as a shutdown that never finishes would leave it. */
    void Kill()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            exited = true;
        }
    }

    juce::File DataFolder() const { return home.getChildFile ("UserData/ZembraAudio/Velmar"); }
    juce::File SettingsFile() const { return DataFolder().getChildFile ("Settings/Velmar.settings"); }

    juce::String Log() const
    {
        juce::String text;

        for (const auto& log : DataFolder().getChildFile ("Logs").findChildFiles (juce::File::findFiles, false, "*.txt"))
            text << log.loadFileAsString();

        return text;
    }

    bool WaitForLog (const juce::String& line, int limitMs = 60000, int pollMs = 50)
    {
        for (int waited = 0; waited < limitMs; waited += pollMs)
        {
            if (Log().contains (line))
                return true;

            if (! IsRunning())
                return Log().contains (line);

            juce::Thread::sleep (pollMs);
        }

        return false;
    }

    juce::String Output() const { return outputFile.loadFileAsString(); }

private:
    juce::File home, outputFile;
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
    AppProcess second (Home ("first"), runtime, { preset }, "second-output.txt");
    EXPECT_EQ (second.WaitForExit(), 0) << second.Output();

    EXPECT_TRUE (first.WaitForLog ("Command line from a later start: \"" + preset + "\"")) << first.Log();
    EXPECT_TRUE (first.IsRunning());
    // The second start opened no window and no devices of its own: the one start line in the
    // shared data folder is the first's.
    const auto log = second.Log();
    EXPECT_EQ (log.indexOf ("Standalone audio init"), log.lastIndexOf ("Standalone audio init")) << log;

    first.Signal (SIGTERM);
    EXPECT_EQ (first.WaitForExit(), 0) << first.Output();
    EXPECT_FALSE (first.Output().contains ("JUCE Assertion failure")) << first.Output();
}

TEST_F (StandaloneAppTest, StartsWithOtherSettingsRunAsInstancesOfTheirOwn)
{
    // One runtime folder, two profiles: each start keeps its own settings and its own window.
    AppProcess first (Home ("profile-a"), runtime, {});
    ASSERT_TRUE (first.WaitForLog ("Standalone audio init")) << first.Output();

    AppProcess second (Home ("profile-b"), runtime, { "/tmp/other.vlm" });
    EXPECT_TRUE (second.WaitForLog ("Standalone audio init")) << second.Output();
    EXPECT_TRUE (second.IsRunning());
    EXPECT_TRUE (first.IsRunning());
    EXPECT_FALSE (first.Log().contains ("Command line from a later start")) << first.Log();

    // A third start with the first profile's settings still reaches the first.
    AppProcess third (Home ("profile-a"), runtime, { "/tmp/third.vlm" }, "third-output.txt");
    EXPECT_EQ (third.WaitForExit(), 0) << third.Output();
    EXPECT_TRUE (first.WaitForLog ("Command line from a later start: /tmp/third.vlm")) << first.Log();
    EXPECT_FALSE (second.Log().contains ("/tmp/third.vlm"));

    for (auto* app : { &first, &second })
    {
        app->Signal (SIGTERM);
        EXPECT_EQ (app->WaitForExit(), 0) << app->Output();
    }
}

TEST_F (StandaloneAppTest, APresetFileHandedOverIsLoadedByTheRunningInstance)
{
    // The running instance lives in the test's own folder, where the signed demo engine is.
    TestSupport::InstallDemoEngine();
    TestSupport::TrustDevelopmentKeyInSettings();
    const auto preset = TestSupport::GetTestRoot().getChildFile ("my presets/Full.velmarpreset");
    preset.getParentDirectory().createDirectory();
    ASSERT_TRUE (juce::File (TestPaths::demoFactoryPresets).getChildFile ("Demo Basics/Loud/Full.velmarpreset").copyFileTo (preset));

    AppProcess first (TestSupport::GetTestRoot(), runtime, {});
    ASSERT_TRUE (first.WaitForLog ("Standalone audio init")) << first.Output();
    ASSERT_TRUE (first.Log().contains ("Module Velmar Build: ")) << first.Log();

    AppProcess second (TestSupport::GetTestRoot(), runtime, { preset.getFullPathName() }, "second-output.txt");
    EXPECT_EQ (second.WaitForExit(), 0) << second.Output();

    EXPECT_TRUE (first.WaitForLog ("Loading preset file " + preset.getFullPathName())) << first.Log();
    EXPECT_TRUE (first.WaitForLog ("Loading preset with name Full")) << first.Log();

    first.Signal (SIGTERM);
    EXPECT_EQ (first.WaitForExit(), 0) << first.Output();
    TestSupport::RemoveDemoEngine();
}

/** The main window's title; empty while there is none. */
juce::String MainWindowTitle (long processId)
{
    for (const auto& title : XWindows::TitlesOf (processId))
        if (juce::String (title).startsWith ("Velmar"))
            return title;

    return {};
}

/** Waits until the main window's title passes the check; the title last read, either way. Only a
    hang runs out the limit. */
juce::String WaitForTitle (AppProcess& app, std::function<bool (const juce::String&)> check)
{
    juce::String title;

    for (int waited = 0; waited < 120000 && app.IsRunning(); waited += 50)
    {
        if (check (title = MainWindowTitle (app.GetProcessId())))
            break;

        juce::Thread::sleep (50);
    }

    return title;
}

// The main window's title names the build of the engine that runs, as soon as its data is in:
// what the user reads to tell which build they have.
TEST_F (StandaloneAppTest, TheWindowTitleNamesTheBuildOfTheEngineThatRuns)
{
    TestSupport::InstallDemoEngine();
    TestSupport::TrustDevelopmentKeyInSettings();

    AppProcess app (TestSupport::GetTestRoot(), runtime, {});
    ASSERT_TRUE (app.WaitForLog ("Module Velmar Build: 1")) << app.Log();

    const auto title = WaitForTitle (app, [] (const juce::String& t) { return t.contains (" (B1)"); });
    EXPECT_TRUE (title.contains (" (B1)")) << "title: \"" << title << "\"";

    app.Signal (SIGTERM);
    EXPECT_EQ (app.WaitForExit(), 0) << app.Output();
    TestSupport::RemoveDemoEngine();
}

/** The store as the application meets it on 127.0.0.1: an account, a catalog and a library that
    list the engine with the build offered, and that build's engine data to download. One reply
    (the library's or the download's) is held back until the test lets it go, so the title can
    be read before and after what it brings. */
class StoreForTheApp
{
public:
    enum class Held { library, download };

    StoreForTheApp (int offeredBuild, Held heldReply) : build (offeredBuild), held (heldReply)
    {
        server.SetHandler ([this] (const StoreTestServer::Request& r) { return ReplyFor (r); });
    }

    ~StoreForTheApp()
    {
        Release();
        server.Stop();
    }

    juce::String GetAddress() const { return server.GetAddress(); }

    /** Whether the held reply has been asked for. */
    bool WasHeldAskedFor() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return asked;
    }

    void Release()
    {
        const std::lock_guard<std::mutex> l (mutex);
        released = true;
        changed.notify_all();
    }

private:
    StoreTestServer::Reply ReplyFor (const StoreTestServer::Request& r)
    {
        const bool isLibrary = r.path == "/api/library";
        const bool isDownload = r.path == "/api/products/7093/builds/latest/download";

        if ((isLibrary && held == Held::library) || (isDownload && held == Held::download))
        {
            std::unique_lock<std::mutex> l (mutex);
            asked = true;
            changed.wait_for (l, std::chrono::minutes (2), [this] { return released; });
        }

        if (r.path == "/api/me")
            return ReplyWithBody (R"({"data": {"id": 7, "name": "Ann", "username": "ann", "roles": ["user"]}})");

        if (r.path == "/api/products")
            return ReplyWithBody (R"({"data": [{"id": 7093, "name": "Velmar engine", "type": "plugins", "current_build": )"
                                  + juce::String (build) + R"(}], "meta": {"current_page": 1, "last_page": 1}})");

        if (isLibrary)
            return ReplyWithBody (R"({"data": [{"id": 7093, "type": "plugins", "compatible_build": )" + juce::String (build)
                                  + R"(}], "meta": {"current_page": 1, "last_page": 1}})");

        if (isDownload)
        {
            juce::MemoryBlock data;
            juce::File (build == 2 ? TestPaths::demoBuild2DataFile : TestPaths::demoDataFile).loadFileAsData (data);
            return StoreTestServer::Download (data);
        }

        return ReplyWithBody ("{}");
    }

    const int build;
    const Held held;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, released = false;
    StoreTestServer server;
};

// The title names the build the store records as installed, and follows what the store brings
// while the application runs: the first engine data, an update that replaces the running engine,
// and a library that offers the user no build of it.
TEST_F (StandaloneAppTest, TheWindowTitleFollowsTheBuildTheStoreBrings)
{
    struct Case
    {
        const char* name;
        bool installed;                 // build 1 is there at the start
        int offered;                    // the build the catalog and the library list
        StoreForTheApp::Held held;
        const char* before;             // the build the title names before the held reply; "" = none
        const char* after;
    };

    const Case cases[] = {
        { "first engine data", false, 1, StoreForTheApp::Held::download, "", " (B1)" },
        { "replacement", true, 2, StoreForTheApp::Held::download, " (B1)", " (B2)" },
        { "library without a build", true, 0, StoreForTheApp::Held::library, " (B1)", "" },
    };

    auto names = [] (const char* build) {
        return [build = juce::String (build)] (const juce::String& title) {
            return title.isNotEmpty() && (build.isEmpty() ? ! title.contains (" (B") : title.contains (build));
        };
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSupport::GetTestRoot().getChildFile ("UserData").deleteRecursively();
        StoreForTheApp store (c.offered, c.held);

        if (c.installed)
            TestSupport::InstallDemoEngine();

        TestSupport::TrustDevelopmentKeyInSettings();
        TestSupport::SetStoredSetting ("StoreServerAddress", store.GetAddress());
        TestSupport::SetStoredSetting ("UpdateMode", "0");
        ASSERT_TRUE (AccessTokenFile::Write (AccessTokenFile::GetFileFor (TestSupport::GetSettingsFile()), "tok-app"));

        AppProcess app (TestSupport::GetTestRoot(), runtime, {});
        auto title = WaitForTitle (app, names (c.before));
        ASSERT_TRUE (names (c.before) (title)) << "title: \"" << title << "\"\n" << app.Log();

        for (int waited = 0; waited < 120000 && ! store.WasHeldAskedFor() && app.IsRunning(); waited += 50)
            juce::Thread::sleep (50);

        ASSERT_TRUE (store.WasHeldAskedFor()) << app.Log();
        EXPECT_TRUE (names (c.before) (MainWindowTitle (app.GetProcessId()))) << "nothing came yet";
        store.Release();

        title = WaitForTitle (app, names (c.after));
        EXPECT_TRUE (names (c.after) (title)) << "title: \"" << title << "\"\n" << app.Log();

        app.Signal (SIGTERM);
        EXPECT_EQ (app.WaitForExit(), 0) << app.Output();
    }

    TestSupport::RemoveDemoEngine();
}

// A quit never waits on the store: whatever the server is sending when the user quits (a reply
// that takes JUCE's parser minutes, a reply that stops coming), the application ends as a plain
// run does.
TEST_F (StandaloneAppTest, QuitsSoonWhateverTheStoreIsSending)
{
    juce::MemoryOutputStream manyKeys;
    manyKeys << "{\"data\": {";

    for (int i = 0; i < 600000; ++i)
        manyKeys << (i > 0 ? "," : "") << "\"k" << i << "\":0";

    manyKeys << "}}";

    StoreTestServer::Reply stalled;
    stalled.stallAfterHeaders = true;

    struct Case
    {
        const char* name;
        StoreTestServer::Reply reply;
    };

    const Case cases[] = {
        { "one object of many keys", ReplyWithBody (manyKeys.toString()) },
        { "a reply that stops coming", stalled },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSupport::GetTestRoot().getChildFile ("UserData").deleteRecursively();
        StoreTestServer server;
        server.Script ("/api/me", c.reply);
        TestSupport::SetStoredSetting ("StoreServerAddress", server.GetAddress());
        ASSERT_TRUE (AccessTokenFile::Write (AccessTokenFile::GetFileFor (TestSupport::GetSettingsFile()), "tok-app"));

        AppProcess app (TestSupport::GetTestRoot(), runtime, {});
        ASSERT_TRUE (app.WaitForLog ("Get User info Status Code = 200")) << app.Log();

        // The worker is reading or parsing the reply: the quit cancels it and does not wait.
        app.Signal (SIGTERM);
        EXPECT_EQ (app.WaitForExit(), 0) << app.Log();
        server.Stop();
    }
}

/** A value of the settings file as it is on disk; empty when the key is not there. */
juce::String StoredValue (const juce::File& settings, const juce::String& key)
{
    if (auto xml = juce::XmlDocument::parse (settings))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");

    return {};
}

TEST_F (StandaloneAppTest, ATempoTheUserOpenedIsOnDiskAsSoonAsASignalIsHandled)
{
    // A preset of the application's at 150 BPM, which the user opens with the running application.
    TestSupport::InstallDemoEngine();
    TestSupport::TrustDevelopmentKeyInSettings();
    const auto preset = TestSupport::GetTestRoot().getChildFile ("my presets/Fast.velmarpreset");
    preset.getParentDirectory().createDirectory();
    auto read = ReadPresetFile (juce::File (TestPaths::demoFactoryPresets).getChildFile ("Demo Basics/Loud/Full.velmarpreset"));
    ASSERT_TRUE (read.IsValid()) << read.error;
    read.tree.setProperty ("standaloneTempo", 150.0, nullptr);
    {
        preset.deleteFile();
        juce::FileOutputStream out (preset);
        read.tree.writeToStream (out);
    }

    // The test root's data folder may hold the logs of an earlier start: this start's lines only.
    TestSupport::GetTestRoot().getChildFile ("UserData/ZembraAudio/Velmar/Logs").deleteRecursively();
    AppProcess app (TestSupport::GetTestRoot(), runtime, {});
    ASSERT_TRUE (app.WaitForLog ("Standalone audio init")) << app.Output();
    ASSERT_TRUE (app.WaitForLog ("Module Velmar Build: ")) << app.Log();
    AppProcess opener (TestSupport::GetTestRoot(), runtime, { preset.getFullPathName() }, "opener-output.txt");
    EXPECT_EQ (opener.WaitForExit(), 0) << opener.Output();
    ASSERT_TRUE (app.WaitForLog ("Loading preset with name Full")) << app.Log();
    juce::Thread::sleep (500);

    // The signal's own save is on disk before anything else of the shutdown runs: the process is
    // ended for good the moment it says so, as a shutdown that never finishes would leave it.
    app.Signal (SIGTERM);
    ASSERT_TRUE (app.WaitForLog ("Settings written on signal 15", 60000, 2)) << app.Log();
    app.Kill();
    EXPECT_EQ (StoredValue (app.SettingsFile(), "LastStandaloneTempo").getDoubleValue(), 150.0)
        << app.SettingsFile().loadFileAsString();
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
