// A plug-in host the way a DAW is one: it has no JUCE of ours, opens plug-ins with local symbol
// scope, and exports symbols of its own under JUCE's ordinary names. It loads one of our plug-ins,
// reads its buses, plays a note, changes the engine's volume through MIDI and plays again,
// round-trips the state into a second instance and plays that, keeps both open until a line
// appears in the run log, and prints what it saw as key=value lines for the test to judge.
//
//   velmar_foreign_host vst2|vst3 <plug-in binary> <run-log folder> <line to wait for>
//
// With --parameters it only opens one instance and lists the parameters a user could automate
// (those the host may automate, without bypass and program change), in the host's order:
//
//   velmar_foreign_host vst3 <plug-in binary> --parameters
//
// With --version it only opens one instance and prints the version the plug-in reports, as a
// host's scanner reads it:
//
//   velmar_foreign_host vst2|vst3 <plug-in binary> --version
//
// With --values it only opens one instance, prints what the host reads of every parameter right
// after the plug-in opened (its value, and for the VST3 its step count), sets one parameter to 0
// as an automation lane at its bottom does, and prints the peak of a note played then:
//
//   velmar_foreign_host vst2|vst3 <plug-in binary> --values <parameter index>
//
// With --restore it restores, from its own thread, a state saved right after one parameter was
// set, and at once reads every parameter and plays a note (see RestoreAndPlay):
//
//   velmar_foreign_host vst2|vst3 <plug-in binary> --restore <parameter index>
//
// With --render-after-restore it bounces offline right after a restore, or that many
// milliseconds after it (see RenderAfterRestore):
//
//   velmar_foreign_host vst2 <plug-in binary> --render-after-restore <gap in ms>
//
// With --set-after-restore it sets a parameter right after a restore and reads, plays and saves it
// once the restore's work on the plug-in's message thread has ended (see SetAfterRestore):
//
//   velmar_foreign_host vst2|vst3 <plug-in binary> --set-after-restore <parameter index> <run-log folder>
//
// With --session it runs both formats side by side in one process, cycle after cycle (see
// RunSession):
//
//   velmar_foreign_host --session <cycles> <VST2 binary> <VST3 binary>

#include "ForeignHost.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

//==============================================================================
// The host's own JUCE: definitions with the exact names (and mangling) JUCE's String, message
// manager and timer have, plus the C name of JUCE's X11 error handler. The program exports them,
// so they come first in every symbol lookup a plug-in makes; a plug-in that referred to such names
// would end up here, and each call is counted.
std::atomic<int> hostJuceCalls { 0 };

namespace juce
{
    class String
    {
    public:
        String() noexcept;
        ~String() noexcept;

    private:
        void* text;
    };

    class MessageManager
    {
    public:
        static MessageManager* getInstance();
    };

    class Timer
    {
    public:
        void startTimer (int intervalMilliseconds) noexcept;
    };

    String::String() noexcept : text (nullptr) { ++hostJuceCalls; }
    String::~String() noexcept { ++hostJuceCalls; }
    MessageManager* MessageManager::getInstance() { ++hostJuceCalls; return nullptr; }
    void Timer::startTimer (int) noexcept { ++hostJuceCalls; }
}

extern "C" int errorTrapHandler (void*, void*)
{
    ++hostJuceCalls;
    return 0;
}

//==============================================================================
namespace ForeignHost
{
// The report goes to the original standard output alone: everything else that writes to it, such
// as JUCE's debug output from the plug-in's threads, is sent to standard error.
FILE* report = nullptr;

void Print (const char* key, const std::string& value)
{
    std::fprintf (report, "%s=%s\n", key, value.c_str());
    std::fflush (report);
}

std::string Number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

float Peak (const std::vector<std::vector<float>>& channels)
{
    float peak = 0.0f;

    for (const auto& channel : channels)
        for (auto sample : channel)
            peak = std::max (peak, std::abs (sample));

    return peak;
}

Module::~Module()
{
    if (handle != nullptr)
        dlclose (handle);
}

bool Module::Open (const char* path)
{
    handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        Print ("error", dlerror());

    return handle != nullptr;
}
}

using namespace ForeignHost;

namespace
{

// The files the dynamic loader opened for JUCE libraries of ours, in load order.
std::vector<std::string> LoadedJuceLibraries()
{
    std::vector<std::string> paths;

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* result)
                     {
                         if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "/libvelmar_juce") != nullptr)
                             static_cast<std::vector<std::string>*> (result)->push_back (info->dlpi_name);

                         return 0;
                     },
                     &paths);
    return paths;
}

std::string LoadedJuceLibrary()
{
    const auto paths = LoadedJuceLibraries();
    return paths.empty() ? std::string() : paths.back();
}

// The JUCE libraries that the loaded engine copies (mapped from memory files or private folders,
// not from an installed file) name as needed, in load order.
std::vector<std::string> EngineJuceLibraries()
{
    std::vector<std::string> names;

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* result)
                     {
                         const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";

                         if (path.rfind ("/proc/self/fd/", 0) != 0 && path.find ("/velmar-engine-") == std::string::npos)
                             return 0;

                         for (int i = 0; i < info->dlpi_phnum; ++i)
                         {
                             if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                                 continue;

                             const auto* entries = reinterpret_cast<const ElfW (Dyn)*> (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                             uintptr_t strings = 0;

                             for (auto* entry = entries; entry->d_tag != DT_NULL; ++entry)
                                 if (entry->d_tag == DT_STRTAB)
                                     strings = entry->d_un.d_ptr < info->dlpi_addr ? info->dlpi_addr + entry->d_un.d_ptr : entry->d_un.d_ptr;

                             for (auto* entry = entries; entry->d_tag != DT_NULL; ++entry)
                                 if (entry->d_tag == DT_NEEDED && strings != 0)
                                 {
                                     const std::string needed = reinterpret_cast<const char*> (strings + entry->d_un.d_val);

                                     if (needed.rfind ("libvelmar_juce", 0) == 0)
                                         static_cast<std::vector<std::string>*> (result)->push_back (needed);
                                 }
                         }

                         return 0;
                     },
                     &names);
    return names;
}

std::string Joined (const std::vector<std::string>& items)
{
    std::string text;

    for (const auto& item : items)
        text += (text.empty() ? "" : ",") + item;

    return text;
}

bool LogsContain (const std::filesystem::path& folder, const std::string& text)
{
    std::error_code error;

    for (const auto& entry : std::filesystem::directory_iterator (folder, error))
    {
        std::ifstream in (entry.path());
        const std::string content ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        if (content.find (text) != std::string::npos)
            return true;
    }

    return false;
}

// Asks done() every 20 ms until it holds; false after 20 s, a bound that only catches a hang.
bool WaitUntil (const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return true;
}

bool WaitForLogLine (const std::filesystem::path& folder, const std::string& text)
{
    return WaitUntil ([&] { return LogsContain (folder, text); });
}

// Universal real-time SysEx master volume (14 bits) without its F0 and F7: the demo engine's
// volume, part of its state.
std::vector<unsigned char> MasterVolumeBody (int value)
{
    return { 0x7f, 0x7f, 0x04, 0x01, (unsigned char) (value & 0x7f), (unsigned char) ((value >> 7) & 0x7f) };
}

// The double that follows pattern in a saved state, as JUCE's binary value tree writes it.
bool FindDouble (const std::vector<char>& state, const std::string& pattern, double& value)
{
    const auto found = std::search (state.begin(), state.end(), pattern.begin(), pattern.end());

    if (state.end() - found < (std::ptrdiff_t) (pattern.size() + sizeof (double)))
        return false;

    std::memcpy (&value, &*(found + (std::ptrdiff_t) pattern.size()), sizeof (double));
    return true;
}

// The state saved once the demo engine's toolbar knob shows the engine's volume. The knob follows a
// volume set by MIDI at the engine's next panel tick, on the plug-in's message thread: a state
// saved before that holds the knob's old value beside the engine's new one, and the knob of an
// instance restored from it follows in its turn. Without an engine there is neither. Prints
// "volume-not-shown" when the knob never shows it.
std::vector<char> StateWithVolumeShown (Plugin& plugin)
{
    // The knob's property ("volume", a double) and the engine's part ("ModuleStateData", binary:
    // its version byte, then the volume).
    const std::string knob ("volume\0\x01\x09\x04", 10), engine ("ModuleStateData\0\x01\x0a\x08\x01", 20);
    std::vector<char> state;
    double shown = 0.0, played = 0.0;

    if (! WaitUntil ([&]
                     {
                         state = plugin.GetState();
                         return ! FindDouble (state, knob, shown) || ! FindDouble (state, engine, played) || shown == played;
                     }))
        Print ("volume-not-shown", Number ((float) shown) + " on the knob, " + Number ((float) played) + " in the engine");

    return state;
}


//==============================================================================

std::unique_ptr<Module> OpenModule (const std::string& format, const char* path)
{
    if (format == "vst2")
        return OpenVst2Module (path);

    if (format == "vst3")
        return OpenVst3Module (path);

    return nullptr;
}

std::string Hex (const std::vector<char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;

    for (const char c : bytes)
    {
        text += digits[((unsigned char) c) >> 4];
        text += digits[((unsigned char) c) & 15];
    }

    return text;
}

// Whether the plug-in's saved state comes to equal expected. A restore from a thread that is not
// the plug-in's message thread (the wrappers on Linux run their own) is applied there, after the
// call has returned. On a mismatch the last state read is printed as "state-last", in hex, for the
// test to show.
bool WaitForState (Plugin& plugin, const std::vector<char>& expected)
{
    std::vector<char> state;

    if (WaitUntil ([&] { state = plugin.GetState(); return state == expected; }))
        return true;

    Print ("state-expected", Hex (expected));
    Print ("state-last", Hex (state));
    return false;
}

// Lists one instance's parameters: "parameter-count", then "parameter-<index>" with each title.
int ListParameters (Module& module)
{
    auto plugin = module.Create();
    std::vector<std::string> names;

    if (plugin == nullptr || ! plugin->GetParameterNames (names))
    {
        Print ("error", plugin == nullptr ? "no instance" : "no parameter list");
        return 1;
    }

    Print ("parameter-count", std::to_string (names.size()));

    for (size_t i = 0; i < names.size(); ++i)
        Print (("parameter-" + std::to_string (i)).c_str(), names[i]);

    return 0;
}

//==============================================================================
// A session with both formats in one process, as a host that has the VST2 and the VST3 installed
// runs it. Each cycle opens one format and makes an instance, then the other while the first
// stays, plays both, saves and restores the state of each, and closes them in the order they
// came: even cycles start with the VST2, odd ones with the VST3. A watchdog ends the program when
// a step makes no progress for two minutes (a hang: a step takes seconds even on a loaded
// machine); what it was doing is reported as "hang".
class Watchdog
{
public:
    Watchdog() : thread ([this] { Watch(); }) {}

    ~Watchdog()
    {
        done = true;
        thread.join();
    }

    void Step (const std::string& what)
    {
        const std::lock_guard<std::mutex> lock (stepLock);
        step = what;
        ++steps;
    }

private:
    void Watch()
    {
        auto lastSteps = steps.load();
        auto lastChange = std::chrono::steady_clock::now();

        while (! done)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

            if (steps != lastSteps)
            {
                lastSteps = steps;
                lastChange = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - lastChange > std::chrono::seconds (120))
            {
                std::string what;
                {
                    const std::lock_guard<std::mutex> lock (stepLock);
                    what = step;
                }
                Print ("hang", what);
                std::_Exit (3);
            }
        }
    }

    std::atomic<bool> done { false };
    std::atomic<int> steps { 0 };
    std::mutex stepLock;
    std::string step;
    std::thread thread;
};

struct Opened
{
    const char* format;
    std::unique_ptr<Module> module;
    std::unique_ptr<Plugin> plugin;
};

int RunSession (int cycles, const char* vst2Path, const char* vst3Path)
{
    Watchdog watchdog;
    int silentPlays = 0, failedRestores = 0;
    std::vector<std::string> juceLibraries, engineJuce;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto where = [cycle] (const char* format, const char* what)
        {
            return "cycle " + std::to_string (cycle) + ": " + format + " " + what;
        };

        std::vector<Opened> opened;

        for (const auto* format : cycle % 2 == 0 ? std::vector<const char*> { "vst2", "vst3" }
                                                 : std::vector<const char*> { "vst3", "vst2" })
        {
            watchdog.Step (where (format, "open"));
            Opened next { format, OpenModule (format, std::strcmp (format, "vst2") == 0 ? vst2Path : vst3Path), nullptr };

            if (next.module != nullptr)
                next.plugin = next.module->Create();

            if (next.plugin == nullptr)
            {
                Print ("error", where (format, "made no instance"));
                return 1;
            }

            opened.push_back (std::move (next));
        }

        if (cycle == 0)
        {
            juceLibraries = LoadedJuceLibraries();
            engineJuce = EngineJuceLibraries();
        }

        for (auto& o : opened)
        {
            watchdog.Step (where (o.format, "play"));
            silentPlays += o.plugin->PlayNote() > 0.01f ? 0 : 1;

            // The state saved at a quarter of the volume comes back after the volume changed again.
            watchdog.Step (where (o.format, "save and restore"));
            o.plugin->PlayNote (MasterVolumeBody (4096));
            const auto state = StateWithVolumeShown (*o.plugin);
            o.plugin->PlayNote (MasterVolumeBody (16383));
            o.plugin->SetState (state);
            failedRestores += WaitForState (*o.plugin, state) ? 0 : 1;
        }

        for (auto& o : opened)
        {
            watchdog.Step (where (o.format, "close"));
            o.plugin.reset();
        }

        for (auto& o : opened)
        {
            watchdog.Step (where (o.format, "unload"));
            o.module.reset();
        }
    }

    watchdog.Step ("report");
    Print ("cycles", std::to_string (cycles));
    Print ("juce-libraries", Joined (juceLibraries));
    Print ("engine-juce-libraries", Joined (engineJuce));
    Print ("silent-plays", std::to_string (silentPlays));
    Print ("failed-restores", std::to_string (failedRestores));
    Print ("global-juce", dlsym (RTLD_DEFAULT, "_ZN11velmar_juce14MessageManager11getInstanceEv") != nullptr ? "1" : "0");
    Print ("host-juce-calls", std::to_string (hostJuceCalls.load()));
    return 0;
}

// Prints what the host reads of one instance's parameters, zeroes one and plays a note: "peak".
int ReadValues (Module& module, int zeroed)
{
    auto plugin = module.Create();

    if (plugin == nullptr)
    {
        Print ("error", "no instance");
        return 1;
    }

    plugin->ReadValuesAndZero (zeroed);
    Print ("peak", std::to_string (plugin->PlayNote()));
    return 0;
}

// A renderer's restore, from the host's own thread: one instance sets one parameter and saves at
// once, a second restores that state and at once reads every parameter and plays a note. Prints
// "full-peak" (the second instance before the restore), "set-peak" (the first at the value set),
// "restored-peak", "saved-value-<i>" and "restored-value-<i>"; then the same without pause for
// 100 values of that parameter: "wrong-restores" counts the restores that read another value at
// once, the first as "first-wrong".
int RestoreAndPlay (Module& module, int changed)
{
    auto saving = module.Create();
    auto restoring = module.Create();

    if (saving == nullptr || restoring == nullptr)
    {
        Print ("error", "no instance");
        return 1;
    }

    Print ("full-peak", Number (restoring->PlayNote()));
    saving->SetValue (changed, 0.5f);
    const auto state = saving->GetState();
    const auto saved = saving->ReadValues();
    Print ("set-peak", Number (saving->PlayNote()));

    restoring->SetState (state);
    const auto restored = restoring->ReadValues();
    Print ("restored-peak", Number (restoring->PlayNote()));

    for (size_t i = 0; i < saved.size(); ++i)
        Print (("saved-value-" + std::to_string (i)).c_str(), Number (saved[i]));

    for (size_t i = 0; i < restored.size(); ++i)
        Print (("restored-value-" + std::to_string (i)).c_str(), Number (restored[i]));

    int wrong = 0;

    for (int i = 0; i < 100; ++i)
    {
        const float value = (float) (i + 1) / 101.0f;
        saving->SetValue (changed, value);
        restoring->SetState (saving->GetState());
        const auto values = restoring->ReadValues();
        const float read = changed < (int) values.size() ? values[(size_t) changed] : -1.0f;

        if (std::abs (read - value) > 1e-3f && wrong++ == 0)
            Print ("first-wrong", std::to_string (i) + ": set " + Number (value) + ", read " + Number (read));
    }

    Print ("wrong-restores", std::to_string (wrong));
    return 0;
}

// A bounce that starts right after a restore, or gapMs after it: 9,000 blocks offline with a note
// every 8 blocks. A block the engine did not render is silent (the instrument has no input), and
// with the note's release every block the engine renders sounds. A note sounded when its second
// block is louder than the release of the note before it. Prints "blocks", "engine-blocks",
// "notes", "sounded-notes", and the first block and note that fell short.
int RenderAfterRestore (Module& module, int gapMs)
{
    constexpr int blocks = 9000, noteEvery = 8;
    auto saving = module.Create();
    auto rendering = module.Create();

    if (saving == nullptr || rendering == nullptr)
    {
        Print ("error", "no instance");
        return 1;
    }

    // The state differs from the instance's own: its engine volume is half.
    saving->PlayNote (MasterVolumeBody (8192));
    const auto state = saving->GetState();
    std::vector<float> peaks;

    if (! rendering->RenderAfterRestore (state, gapMs, blocks, noteEvery, peaks))
    {
        Print ("error", "no offline render");
        return 2;
    }

    int engineBlocks = 0, notes = 0, sounded = 0;

    for (int block = 0; block < (int) peaks.size(); ++block)
    {
        if (peaks[(size_t) block] > 1e-5f)
            ++engineBlocks;
        else if (engineBlocks == block)
            Print ("first-silent-block", std::to_string (block));
    }

    for (int start = 0; start + 1 < (int) peaks.size(); start += noteEvery)
    {
        ++notes;
        const float before = start > 0 ? peaks[(size_t) start - 1] : 0.0f;

        if (peaks[(size_t) start + 1] > 1e-3f && peaks[(size_t) start + 1] > 1.5f * before)
            ++sounded;
        else if (sounded == notes - 1)
            Print ("first-unsounded-note", std::to_string (start / noteEvery) + ": " + Number (before) + " then "
                                           + Number (peaks[(size_t) start + 1]));
    }

    Print ("blocks", std::to_string (peaks.size()));
    Print ("engine-blocks", std::to_string (engineBlocks));
    Print ("notes", std::to_string (notes));
    Print ("sounded-notes", std::to_string (sounded));
    return 0;
}

int CountLogLines (const std::filesystem::path& folder, const std::string& text)
{
    std::error_code error;
    int count = 0;

    for (const auto& entry : std::filesystem::directory_iterator (folder, error))
    {
        std::ifstream in (entry.path());

        for (std::string line; std::getline (in, line);)
            count += line.find (text) != std::string::npos ? 1 : 0;
    }

    return count;
}

// A host that sets a parameter right after restoring, from its own thread: the restore leaves
// part of its work to the plug-in's message thread. Once that has run (its last line is in the run
// log), prints what the host reads of the parameter ("value-after"), the peak it plays
// ("played-peak"), the peak of an instance set to that value directly ("set-peak") and what a
// third instance reads after restoring the state saved then ("saved-value").
int SetAfterRestore (Module& module, int changed, const std::filesystem::path& logs)
{
    constexpr float restoredValue = 0.25f, setValue = 0.75f;
    const std::string restoreEnd = "GuiManager::LoadPluginStateFromValueTree() Exit";
    auto saving = module.Create();
    auto restoring = module.Create();
    auto checking = module.Create();

    if (saving == nullptr || restoring == nullptr || checking == nullptr)
    {
        Print ("error", "no instance");
        return 1;
    }

    saving->SetValue (changed, restoredValue);
    const auto state = saving->GetState();
    saving->SetValue (changed, setValue);
    Print ("set-peak", Number (saving->PlayNote()));

    const int restoresBefore = CountLogLines (logs, restoreEnd);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    bool finished = false;
    float read = -1.0f, peak = -1.0f;

    restoring->SetRightAfterRestore (state, changed, setValue,
                                     [&]
                                     {
                                         finished = CountLogLines (logs, restoreEnd) > restoresBefore;
                                         return finished || std::chrono::steady_clock::now() > end;
                                     },
                                     read, peak);

    Print ("restore-finished", finished ? "1" : "0");
    Print ("value-after", Number (read));
    Print ("played-peak", Number (peak));

    checking->SetState (restoring->GetState());
    const auto saved = checking->ReadValues();
    Print ("saved-value", Number (changed < (int) saved.size() ? saved[(size_t) changed] : -1.0f));
    return 0;
}

// Prints the version one instance reports.
int PrintBypassAnswers (Module& module)
{
    auto plugin = module.Create();

    if (plugin == nullptr)
    {
        Print ("error", "no instance");
        return 1;
    }

    return plugin->PrintBypassAnswers() ? 0 : 2;
}

int PrintVersion (Module& module)
{
    auto plugin = module.Create();

    if (plugin == nullptr)
    {
        Print ("error", "no instance");
        return 1;
    }

    plugin->PrintVersion();
    return 0;
}
}

//==============================================================================
int main (int argc, char** argv)
{
    if (argc == 5 && std::strcmp (argv[1], "--session") == 0)
    {
        report = fdopen (dup (STDOUT_FILENO), "w");
        dup2 (STDERR_FILENO, STDOUT_FILENO);
        return RunSession (std::atoi (argv[2]), argv[3], argv[4]);
    }

    const bool listParameters = argc == 4 && std::strcmp (argv[3], "--parameters") == 0;
    const bool printVersion = argc == 4 && std::strcmp (argv[3], "--version") == 0;
    const bool bypass = argc == 4 && std::strcmp (argv[3], "--bypass") == 0;
    const bool readValues = argc == 5 && std::strcmp (argv[3], "--values") == 0;
    const bool restoreAndPlay = argc == 5 && std::strcmp (argv[3], "--restore") == 0;
    const bool renderAfterRestore = argc == 5 && std::strcmp (argv[3], "--render-after-restore") == 0;
    const bool setAfterRestore = argc == 6 && std::strcmp (argv[3], "--set-after-restore") == 0;

    if (argc != 5 && ! listParameters && ! printVersion && ! bypass && ! setAfterRestore)
    {
        std::fprintf (stderr, "usage: %s vst2|vst3 <plug-in binary> <run-log folder> <line to wait for>\n"
                              "       %s vst3 <plug-in binary> --parameters\n"
                              "       %s vst2|vst3 <plug-in binary> --version\n"
                              "       %s vst2 <plug-in binary> --bypass\n"
                              "       %s vst2|vst3 <plug-in binary> --values <parameter index>\n"
                              "       %s vst2|vst3 <plug-in binary> --restore <parameter index>\n"
                              "       %s vst2 <plug-in binary> --render-after-restore <gap in ms>\n"
                              "       %s vst2|vst3 <plug-in binary> --set-after-restore <parameter index> <run-log folder>\n"
                              "       %s --session <cycles> <VST2 binary> <VST3 binary>\n", argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0],
                     argv[0], argv[0]);
        return 2;
    }

    report = fdopen (dup (STDOUT_FILENO), "w");
    dup2 (STDERR_FILENO, STDOUT_FILENO);

    auto module = OpenModule (argv[1], argv[2]);
    Print ("loaded", module != nullptr ? "1" : "0");

    if (module == nullptr)
        return 1;

    if (listParameters)
        return ListParameters (*module);

    if (printVersion)
        return PrintVersion (*module);

    if (bypass)
        return PrintBypassAnswers (*module);

    if (readValues)
        return ReadValues (*module, std::atoi (argv[4]));

    if (restoreAndPlay)
        return RestoreAndPlay (*module, std::atoi (argv[4]));

    if (renderAfterRestore)
        return RenderAfterRestore (*module, std::atoi (argv[4]));

    if (setAfterRestore)
        return SetAfterRestore (*module, std::atoi (argv[4]), argv[5]);

    Print ("juce-library", LoadedJuceLibrary());

    {
        auto first = module->Create();
        auto second = module->Create();

        if (first == nullptr || second == nullptr)
        {
            Print ("error", "no instance");
            return 1;
        }

        Print ("name", first->GetName());
        Print ("output-buses", first->GetOutputBuses());
        Print ("input-buses", std::to_string (first->GetNumInputBuses()));
        Print ("peak", Number (first->PlayNote()));

        // The engine's state (its volume) changes through the host's MIDI before saving, so a
        // restore that leaves the engine as it was cannot pass.
        Print ("quarter-volume-peak", Number (first->PlayNote (MasterVolumeBody (4096))));

        const auto state = StateWithVolumeShown (*first);
        second->SetState (state);
        Print ("state-bytes", std::to_string (state.size()));
        Print ("state-round-trip", WaitForState (*second, state) ? "1" : "0");
        // A state set off the message thread is saved back at once but applied later there:
        // play only once the restore has run.
        Print ("state-applied", WaitForLogLine (argv[3], "GuiManager::LoadPluginStateFromValueTree() Exit") ? "1" : "0");
        Print ("restored-peak", Number (second->PlayNote()));

        Print ("log-line", WaitForLogLine (argv[3], argv[4]) ? "1" : "0");

        // Everything the plug-in and its engine loaded stays out of the program's global scope.
        Print ("global-juce", dlsym (RTLD_DEFAULT, "_ZN11velmar_juce14MessageManager11getInstanceEv") != nullptr ? "1" : "0");
    }

    Print ("host-juce-calls", std::to_string (hostJuceCalls.load()));
    module.reset();
    return 0;
}
