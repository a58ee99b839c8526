#pragma once

#include <csignal>
#include <functional>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "DemoEngineProbe.h"
#include "core/DataFileFormat.h"

class KxpluginAudioProcessor;
class KxCore;
class KxModule;

namespace TestSupport
{
/** The messages an action broadcaster sent, in the order the message thread heard them. */
struct HeardMessages : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** The process's temporary root (HOME); set once by the test main. */
void SetTestRoot (const juce::File& root);
juce::File GetTestRoot();

/** Where the product start-up looks for the engine. */
juce::File GetPluginDataFile();

/** Where the product writes its run logs (the test's user data folder). */
juce::File GetRunLogsFolder();

/** Whether any run log holds a line containing text. */
bool RunLogsContain (const juce::String& text);

/** Waits up to timeoutMs, without running the message loop, until a run log holds text. */
bool WaitForRunLogLine (const juce::String& text, int timeoutMs);

/** The names of the symbols an ELF shared object or program defines in its dynamic symbol table
    (what other objects can bind to), mangled. Empty when the file is not a readable ELF64 file. */
std::vector<std::string> GetDefinedDynamicSymbols (const juce::File& file);

/** The run path (DT_RUNPATH) an ELF file names for its libraries; empty when it has none. */
juce::String GetRunPath (const juce::File& file);

/** What a program run to its end left behind. */
struct ProgramRun
{
    bool exitedNormally = false;   // false when it could not start or a signal ended it
    int exitCode = -1;
    juce::String output;           // its standard output
};

/** Runs a program (arguments[0]) in this process's environment and waits for it to end. Its
    standard error goes to this process's. */
ProgramRun RunProgram (const juce::StringArray& arguments);

/** Puts the built demo engine, packed and signed with the build's development key, where the
    product start-up binds it from. */
juce::File InstallDemoEngine();
/** Puts a product data file there. */
juce::File InstallDataFile (const juce::File& source);
void RemoveDemoEngine();

/** A packed lifecycle test engine: "lifecycle-engine", "lifecycle-engine-api0",
    "lifecycle-engine-no-get", "lifecycle-engine-no-free". */
juce::File GetLifecycleDataFile (const juce::String& name);

/** A signing key this process trusts, made on first use. */
const DataFileFormat::SecretKey& GetTestSigningKey();

/** A product data file of the lifecycle test engine with that resource tree, signed with the
    test signing key. */
juce::MemoryBlock MakeDataFile (const juce::ValueTree& rez, int buildNumber = 7);

/** The build's development public key, which the test main trusts in this process. */
juce::String GetDevelopmentPublicKey();

/** The settings file of the test's data folder, where the product keeps it. */
juce::File GetSettingsFile();

/** Writes one value into the settings file of the test's data folder, as a user's earlier run
    left it; the other values stay. */
void SetStoredSetting (const juce::String& key, const juce::String& value);

/** Writes the development key into the settings file's "TrustedEngineKeys", for plug-ins loaded
    from their own binaries (they keep their own copy of the trusted keys). */
void TrustDevelopmentKeyInSettings();

/** A processor made the way every deliverable makes one: the factory and the start-up. */
std::unique_ptr<KxpluginAudioProcessor> CreateProcessor();

/** The demo engine's counters, read through its probe opcode (the processor has it bound). */
DemoEngineProbe::Counters ReadEngineCounters (KxpluginAudioProcessor& processor);

/** The value the demo engine holds for one of its controls, read through its probe opcode. */
double ReadEngineControl (KxpluginAudioProcessor& processor, DemoEngineProbe::Control control);

/** Gives the demo engine a saved state holding this output volume (its whole state). */
void SetEngineVolume (KxpluginAudioProcessor& processor, double volume);

/** A processor made by the factory with the demo engine bound; removed again afterwards. */
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<KxpluginAudioProcessor> processor;
};

/** Runs another engine object in place of the bound one while it lives; swapped under the host
    lock, as the binding does. */
class ScopedEngineSwap
{
public:
    ScopedEngineSwap (KxCore& core, KxModule& replacement);
    ~ScopedEngineSwap();

    /** The engine that was bound before. */
    KxModule* GetPrevious() const noexcept { return previous; }

private:
    KxCore& core;
    KxModule* previous = nullptr;
};

/** While it lives, the process counts as the standalone application (no application object
    exists, though: code that asks for one gets null). */
class ScopedApplication
{
public:
    ScopedApplication();
    ~ScopedApplication();

private:
    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};

/** Switches the patch cables on, which this product ships without, for the life of the object:
    for the processors started meanwhile (through the start-up's seam) and for the settings
    object that exists now (for panels built without a start-up). */
class ScopedCablesFeature
{
public:
    ScopedCablesFeature();
    ~ScopedCablesFeature();

private:
    bool saved = false;
};

/** Switches the MPE feature on, which this product ships without, and sets the "bMPEMode"
    setting, for the life of the object, on the settings object (made when none exists, and
    deleted again afterwards). */
class ScopedMPEFeature
{
public:
    explicit ScopedMPEFeature (bool mpeMode = true);
    ~ScopedMPEFeature();

private:
    bool ownsPrefs = false;
    bool savedFeature = false, savedMode = false;
};

/** Sets an environment variable for the life of the object, then restores it. */
class ScopedEnv
{
public:
    ScopedEnv (const char* name, const juce::String& value);
    ~ScopedEnv();

private:
    const char* name;
    std::unique_ptr<std::string> previous;
};

/** Hands the object's address to the lifecycle test engine (as hexadecimal text in the variable
    it reads) for the life of the scope. */
class ScopedAddressInEnv
{
public:
    ScopedAddressInEnv (const char* name, const void* object);

private:
    std::unique_ptr<ScopedEnv> variable;
};

/** How long a wait for a state may take before it counts as hung. */
constexpr int pumpHangBoundMs = 120000;

/** Runs the message loop for a while, so timers and asynchronous updates fire; then on until
    every timer due by then has been called and every message posted by then has been handled,
    however long a loaded machine makes them wait. */
void PumpMessages (int milliseconds);

/** Runs the message loop until done() holds, for at most limitMilliseconds (by default a bound
    that only catches a hang): what a timer brings arrives late on a loaded machine. Returns
    done()'s last answer. */
bool PumpMessagesUntil (const std::function<bool()>& done, int limitMilliseconds = pumpHangBoundMs);

/** Presses and releases the mouse in a window of its own through its peer, as the display does,
    so that global mouse listeners of the desktop see the press. */
void PressInAnotherWindow();

/** What a mouse event handed to a peer is to the clicks before it. */
enum class MouseEventKind
{
    other,            // a move, a drag, a release
    press,            // a button pressed as a click of its own
    pressInQuickly    // a button pressed again at once: the next click of a double click
};

/** The time of the next mouse event a test hands to a peer: every test's events share one clock,
    strictly rising, on which a press of its own comes past the double-click time of the press
    before, however quickly the machine runs the test's steps. Only a pressInQuickly counts on
    with the press before as a multiple click. */
juce::int64 NextMouseEventTime (MouseEventKind kind);

/** One mouse event through a window's peer, as the display sends it: a move without buttons, a
    press or a drag with them. A press is a click of its own (NextMouseEventTime). */
void SendMouse (juce::Component& window, juce::Point<float> at, juce::ModifierKeys mods);
/** A move to a point of a window, a press of the button there and its release, through the peer. */
void ClickInWindow (juce::Component& window, juce::Point<float> at, juce::ModifierKeys button);

/** Heap allocations seen by the sanitizer runtime's hooks (sanitizer builds only): installs
    the hooks once per process; false where there are none. */
bool InstallAllocationHooks();
/** Counts, from now on, the allocations made on the calling thread (until switched off). */
void CountAllocationsOnThisThread (bool on);
int GetAllocationCount();
void ResetAllocationCount();
/** Runs callback (context) inside the next heap allocation the calling thread makes, once
    (sanitizer builds, after InstallAllocationHooks): a way to hold a thread at a point where it
    allocates, such as inside a lock. The callback must not wait for anything that allocates. */
void CallOnNextAllocationOnThisThread (void (*callback) (void*), void* context);

/** Makes writes past a size stop short, as on a full disk (the stream itself reports nothing):
    a file size limit with its signal ignored. Lifted again at the latest when it goes. */
class FileSizeLimit
{
public:
    ~FileSizeLimit() { Lift(); }

    void Set (long bytes);
    void Lift();

private:
    bool active = false, set = false;
    long previousCurrent = 0;
    void (*previousSignal) (int) = SIG_DFL;
};

/** A Logger that keeps every line, installed while it lives. Other threads (the preset scanner,
    the store client's worker) may be logging as it goes: JUCE's logger holds a process-wide
    forwarder that never goes, and the forwarder leaves a capturing logger under a lock. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger();
    ~CapturingLogger() override;

    juce::StringArray GetLines() const;
    /** The lines the calling thread logged: other threads (the preset scanner) log meanwhile. */
    juce::StringArray GetLinesOfThisThread() const;
    bool Contains (const juce::String& text) const;
    int Count (const juce::String& text) const;

protected:
    void logMessage (const juce::String& message) override;

private:
    friend struct LogForwarder;
    CapturingLogger* previous = nullptr;
    mutable juce::CriticalSection lock;
    juce::StringArray lines;
    std::vector<std::thread::id> threads;   // of each line
};
}
