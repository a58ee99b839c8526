/*
 * Shared test helpers put engine data files and settings under one data folder, start processors
 * and child programs, read ELF files, drive JUCE's message loop and mouse input, and capture log
 * lines. The start-up binds the engine from the installed data file, so a test installs that file
 * before it creates a processor; the probe functions then talk to the bound module. The scoped
 * helpers save a piece of process-wide state when made and put it back when destroyed, so nested
 * ones must end in reverse order. The allocation hooks have to be installed before counting or a
 * callback has any effect.
 */
#include "TestPaths.h"
#include "TestSupport.h"
#include "TestElf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "KxHost.h"
#include "KxModule.h"
#include "core/KxCore.h"
#include "core/KxPrefs.h"
#include "core/KxpluginAudioProcessor.h"
#include <cstdlib>
#include "core/ProductDataFile.h"
#include "core/SharedHelpers.h"
#include "core/StartProduct.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Weak, so the program also links without a sanitizer runtime; the function's address is then
// null, which InstallAllocationHooks tests before calling it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*)) __attribute__ ((weak));

namespace TestSupport
{
namespace
{
juce::File testRoot;

// The switch belongs to one thread but the counter is shared: threads that did not switch counting
// on add nothing, and those that did add to one total.
thread_local bool countingAllocations = false;
std::atomic<int> allocationCount { 0 };

// Thread-local, so a callback armed on one thread cannot fire in another's allocation, and arming
// it needs no lock.
thread_local void (*nextAllocationCallback) (void*) = nullptr;
thread_local void* nextAllocationContext = nullptr;

// Runs inside the allocator, so its own steps must not allocate. An allocation made by the
// callback re-enters here once, finds the pointer already null and is merely counted if counting
// is on.
void OnMalloc (const volatile void*, std::size_t)
{
    if (countingAllocations)
        ++allocationCount;

    // Once: taken before the call, so an allocation inside it does not call it again.
    if (auto* callback = std::exchange (nextAllocationCallback, nullptr))
        callback (nextAllocationContext);
}

// The runtime takes its hooks as a pair, so one for frees is passed as well.
void OnFree (const volatile void*) {}
}

// The static's initialiser runs once even when threads call this together. Its result is kept, so
// a failed installation is not tried again.
bool InstallAllocationHooks()
{
    if (__sanitizer_install_malloc_and_free_hooks == nullptr)
        return false;

    // The runtime keeps hooks for the life of the process and has room for only a few.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks (OnMalloc, OnFree) != 0;
    return installed;
}

void CountAllocationsOnThisThread (bool on) { countingAllocations = on; }

// OnMalloc looks only at the callback pointer, so the context is stored first and the pointer arms
// it. Passing a null callback disarms one that has not fired yet.
void CallOnNextAllocationOnThisThread (void (*callback) (void*), void* context)
{
    nextAllocationContext = context;
    nextAllocationCallback = callback;
}
int GetAllocationCount() { return allocationCount.load(); }
void ResetAllocationCount() { allocationCount = 0; }

void SetTestRoot (const juce::File& root) { testRoot = root; }
juce::File GetTestRoot() { return testRoot; }

juce::File GetPluginDataFile()
{
    return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Plugin/plugindatafile");
}

juce::File GetRunLogsFolder()
{
    return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Logs");
}

// Rereads every .txt file directly in the folder on each call. The whole file is searched as one
// string, so the text may also span a line break.
bool RunLogsContain (const juce::String& text)
{
    for (const auto& log : GetRunLogsFolder().findChildFiles (juce::File::findFiles, false, "*.txt"))
        if (log.loadFileAsString().contains (text))
            return true;

    return false;
}

// The logs are searched before the clock is read, so a line that is already there counts even with
// a timeout of 0. The wait can overrun by a search and a 20 ms sleep.
bool WaitForRunLogLine (const juce::String& text, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! RunLogsContain (text))
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

namespace
{
// An ELF64 file's sections, read with every offset checked against the file.
class ElfImage
{
public:
    // A file that cannot be mapped, is too short or is not ELF64 gets a section count of 0.
    // Section then refuses every index and ForEach visits nothing, so callers get empty results
    // without checking for an error.
    explicit ElfImage (const juce::File& file) : image (file, juce::MemoryMappedFile::readOnly)
    {
        if (image.getData() == nullptr || ! Read (header, 0)
            || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
            header.e_shnum = 0;
    }

    template <typename Record>
    bool Read (Record& record, std::uint64_t offset) const
    {
        // The offset is compared first so that the unsigned subtraction cannot wrap. With 100
        // bytes in the file, a 64-byte record at offset 90 is refused because only 10 bytes
        // remain.
        if (offset > image.getSize() || image.getSize() - offset < sizeof (Record))
            return false;

        // Copied out rather than cast in place, since an offset taken from the file need not be
        // aligned for Record.
        std::memcpy (&record, static_cast<const char*> (image.getData()) + offset, sizeof (Record));
        return true;
    }

    bool Section (std::uint64_t index, Elf64_Shdr& section) const
    {
        return index < header.e_shnum && Read (section, header.e_shoff + index * sizeof (Elf64_Shdr));
    }

    /** Calls visit (record, stringTable) for each record of every section of this type. */
    template <typename Record, typename Visitor>
    void ForEach (std::uint32_t type, Visitor visit) const
    {
        for (std::uint64_t i = 0; i < header.e_shnum; ++i)
        {
            // For the section types asked for here, sh_link is the index of the string table that
            // the records' name offsets refer to. A section whose link is out of range is skipped.
            Elf64_Shdr records {}, strings {};

            if (! Section (i, records) || records.sh_type != type || ! Section (records.sh_link, strings))
                continue;

            // A partial record at the end is left out: 24-byte symbols in a 60-byte section give
            // offsets 0 and 24, as 48 + 24 exceeds 60.
            for (std::uint64_t offset = 0; offset + sizeof (Record) <= records.sh_size; offset += sizeof (Record))
            {
                Record record {};

                if (Read (record, records.sh_offset + offset))
                    visit (record, strings);
            }
        }
    }

    /** The NUL-terminated text at this offset of a string table; empty when it lies outside. */
    std::string Text (const Elf64_Shdr& strings, std::uint64_t offset) const
    {
        // The offset must lie inside the table, and the table's start and end inside the file.
        // With that, strnlen can run at most to the table's end, even when the closing NUL is
        // missing.
        if (offset >= strings.sh_size || strings.sh_offset > image.getSize()
            || image.getSize() - strings.sh_offset < strings.sh_size)
            return {};

        const auto* text = static_cast<const char*> (image.getData()) + strings.sh_offset + offset;
        return { text, strnlen (text, strings.sh_size - offset) };
    }

private:
    juce::MemoryMappedFile image;
    Elf64_Ehdr header {};
};
}

std::vector<std::string> GetDefinedDynamicSymbols (const juce::File& file)
{
    const ElfImage elf (file);
    std::vector<std::string> names;

    elf.ForEach<Elf64_Sym> (SHT_DYNSYM, [&] (const Elf64_Sym& symbol, const Elf64_Shdr& strings)
    {
        // Undefined entries are imports from other objects, and a name offset of 0 means the
        // symbol has no name, as in the table's reserved first entry.
        if (symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0)
            names.push_back (elf.Text (strings, symbol.st_name));
    });

    return names;
}

std::vector<std::string> GetProcessWideSymbols (const juce::File& file)
{
    const ElfImage elf (file);
    std::vector<std::string> names;

    elf.ForEach<Elf64_Sym> (SHT_DYNSYM, [&] (const Elf64_Sym& symbol, const Elf64_Shdr& strings)
    {
        // With this binding the dynamic linker uses a single definition for the whole process,
        // even across libraries loaded with RTLD_LOCAL.
        if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_BIND (symbol.st_info) == STB_GNU_UNIQUE)
            names.push_back (elf.Text (strings, symbol.st_name));
    });

    return names;
}

// Works only for tags whose value is a string table offset, such as DT_NEEDED or DT_RUNPATH. A tag
// that occurs several times gives one text for each entry, in file order.
juce::StringArray GetDynamicTexts (const juce::File& file, std::int64_t tag)
{
    const ElfImage elf (file);
    juce::StringArray texts;

    elf.ForEach<Elf64_Dyn> (SHT_DYNAMIC, [&] (const Elf64_Dyn& entry, const Elf64_Shdr& strings)
    {
        if (entry.d_tag == tag)
            texts.add (elf.Text (strings, entry.d_un.d_val));
    });

    return texts;
}

juce::String GetRunPath (const juce::File& file)
{
    return GetDynamicTexts (file, DT_RUNPATH).joinIntoString (":");
}

// Collects the output through a pipe while the child runs, because a child that fills the pipe
// would block if it were only waited for. When nothing could be started, the result keeps its
// defaults: no normal exit, code -1.
ProgramRun RunProgram (const juce::StringArray& arguments)
{
    ProgramRun run;
    int fds[2];

    // The empty list is tested first, so no pipe is opened for it. O_CLOEXEC keeps both ends out
    // of started programs; the copy that adddup2 makes on standard output does not carry the flag.
    if (arguments.isEmpty() || pipe2 (fds, O_CLOEXEC) != 0)
        return run;

    std::vector<std::string> strings;
    std::vector<char*> argv;

    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());

    // A second loop, because the pointers are taken only once the vector has stopped growing; a
    // reallocation would move the strings and leave earlier pointers dangling.
    for (auto& argument : strings)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    // In a group of its own, so that what it leaves behind can be ended with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t child = 0;
    // posix_spawn does not search PATH, so arguments[0] must be a path to the program.
    const bool started = posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    // This process must give up its write end, or the read below would never see the end of the
    // output.
    close (fds[1]);

    if (started)
    {
        juce::MemoryOutputStream output;
        char buffer[4096];
        int status = 0;
        bool exited = false;

        // Until the end of the output, or until the program has ended: a helper process that a
        // sanitizer's exit left behind may hold the output open for good.
        for (;;)
        {
            pollfd ready { fds[0], POLLIN, 0 };
            // Waits at most 100 ms at a time, so that a quiet pipe regularly leads to the check
            // whether the child has ended.
            const int polled = poll (&ready, 1, 100);

            if (polled > 0)
            {
                const auto n = read (fds[0], buffer, sizeof (buffer));

                if (n == 0)
                    break;

                if (n > 0)
                    output.write (buffer, (size_t) n);
                else if (errno != EINTR)
                    break;
            }
            else if (polled == 0 && waitpid (child, &status, WNOHANG) == child)
            {
                // The child's status has now been collected, and a second waitpid for it would
                // fail. The pipe is made non-blocking so that what is already in it can be drained
                // without waiting for a process that still holds it open.
                exited = true;
                fcntl (fds[0], F_SETFL, O_NONBLOCK);

                for (ssize_t n; (n = read (fds[0], buffer, sizeof (buffer))) > 0;)
                    output.write (buffer, (size_t) n);

                break;
            }
            else if (polled < 0 && errno != EINTR)
            {
                break;
            }
        }

        // The end of the output does not mean the end of the program: it may have closed its
        // standard output and still be running.
        if (! exited)
            while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}

        // The group's id equals the child's pid, because the group was set to 0 at the start.
        // Processes left in the group keep that id after the child has been reaped.
        killpg (child, SIGKILL);   // whatever is left of its group
        run.exitedNormally = WIFEXITED (status);
        run.exitCode = run.exitedNormally ? WEXITSTATUS (status) : -1;
        run.output = output.toString();
    }

    close (fds[0]);
    return run;
}

// Replaces a data file that is already there. A failed copy marks the test as failed but does not
// stop it, and the target path is returned either way.
juce::File InstallDataFile (const juce::File& source)
{
    const auto target = GetPluginDataFile();
    target.getParentDirectory().createDirectory();
    EXPECT_TRUE (source.copyFileTo (target)) << source.getFullPathName();
    return target;
}

juce::File InstallDemoEngine()
{
    return InstallDataFile (juce::File (TestPaths::demoDataFile));
}

juce::File GetLifecycleDataFile (const juce::String& name)
{
    return juce::File (TestPaths::lifecycleDataFolder).getChildFile (name + ".datafile");
}

// The pair is made and its public half trusted inside one static initialiser, so no caller can get
// the key before this process trusts it. Each process makes its own pair.
const DataFileFormat::SecretKey& GetTestSigningKey()
{
    static const DataFileFormat::SecretKey key = []
    {
        DataFileFormat::PublicKey publicKey {};
        DataFileFormat::SecretKey secretKey {};
        DataFileFormat::MakeKeyPair (publicKey, secretKey);
        TrustEngineKeyForTests (publicKey);
        return secretKey;
    }();

    return key;
}

// Packs the lifecycle engine's binary with the given tree. If the binary cannot be read, the test
// is marked as failed and packing goes on with what was loaded.
juce::MemoryBlock MakeDataFile (const juce::ValueTree& rez, int buildNumber)
{
    juce::MemoryBlock image;
    EXPECT_TRUE (juce::File (TestPaths::lifecycleEngine).loadFileAsData (image));
    return DataFileFormat::WriteDataFile (image, rez, buildNumber, GetTestSigningKey());
}

juce::String GetDevelopmentPublicKey()
{
    return juce::File (TestPaths::devPublicKey).loadFileAsString().trim();
}

juce::File GetSettingsFile()
{
    return juce::File (GetMakerDataFolder (false, true)).getChildFile ("Velmar/Settings/Velmar.settings");
}

void SetStoredSetting (const juce::String& key, const juce::String& value)
{
    const auto file = GetSettingsFile();
    // A missing file and one that does not parse both end as null and are replaced by an empty
    // document. The element and attribute names are those of JUCE's PropertiesFile, for example
    // VALUE with name="bMPEMode" and val="1".
    std::unique_ptr<juce::XmlElement> doc = file.existsAsFile() ? juce::parseXML (file) : nullptr;

    if (doc == nullptr)
        doc = std::make_unique<juce::XmlElement> ("PROPERTIES");

    auto* entry = doc->getChildByAttribute ("name", key);

    if (entry == nullptr)
    {
        entry = doc->createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);
    }

    entry->setAttribute ("val", value);
    file.getParentDirectory().createDirectory();
    // A failed ASSERT returns from this function only; the calling test goes on, marked as failed.
    ASSERT_TRUE (doc->writeTo (file));
}

void TrustDevelopmentKeyInSettings()
{
    SetStoredSetting ("TrustedEngineKeys", GetDevelopmentPublicKey());
}

void RemoveDemoEngine()
{
    GetPluginDataFile().deleteFile();
}

// The cast is unchecked, so it relies on the factory making this very type. The caller owns the
// result.
std::unique_ptr<KxpluginAudioProcessor> CreateProcessor()
{
    return std::unique_ptr<KxpluginAudioProcessor> (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
}

// Needs a bound module, which is used without a null check. The counters start at zero, so an
// opcode the engine ignores reads as all zeros.
DemoEngineProbe::Counters ReadEngineCounters (KxpluginAudioProcessor& processor)
{
    DemoEngineProbe::Counters counters {};
    processor.GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readCounters, 0.0, 0, 0, 0, &counters);
    return counters;
}

double ReadEngineControl (KxpluginAudioProcessor& processor, DemoEngineProbe::Control control)
{
    DemoEngineProbe::ControlState state {};
    processor.GetCore()->module->Dispatch (nullptr, DemoEngineProbe::readControls, 0.0, 0, 0, 0, &state);
    return state.values[control];
}

// The state is 9 bytes: a version byte of 1, then the 8 raw bytes of the double in native order.
// They are appended separately so that no struct padding gets between them.
void SetEngineVolume (KxpluginAudioProcessor& processor, double volume)
{
    const juce::uint8 version = 1;
    juce::MemoryBlock blob;
    blob.append (&version, 1);
    blob.append (&volume, sizeof (volume));
    processor.GetCore()->module->SetState (blob.getData(), (int) blob.getSize());
}

// The file must be in place before the processor is made, since the start-up binds the engine from
// it. If the ASSERT fails, GoogleTest skips the test body but still calls TearDown.
void EngineTest::SetUp()
{
    InstallDemoEngine();
    processor = CreateProcessor();
    ASSERT_NE (processor->GetCore()->module, nullptr) << "demo engine did not bind";
}

void EngineTest::TearDown()
{
    // The reverse of SetUp: the processor goes before the data file its engine came from.
    processor.reset();
    RemoveDemoEngine();
}

// Only pointers are exchanged and nothing is owned, so the replacement must outlive this object.
// The destructor puts the saved module back whatever is bound by then.
ScopedEngineSwap::ScopedEngineSwap (KxCore& c, KxModule& replacement) : core (c)
{
    const juce::ScopedLock lock (core.host->lock);
    previous = std::exchange (core.module, &replacement);
}

ScopedEngineSwap::~ScopedEngineSwap()
{
    const juce::ScopedLock lock (core.host->lock);
    core.module = previous;
}

namespace
{
juce::JUCEApplicationBase* NoApplication() { return nullptr; }
}

ScopedApplication::ScopedApplication() : previous (juce::JUCEApplicationBase::createInstance)
{
    // JUCE decides whether it runs as a standalone application by whether this pointer is set, not
    // by what the function returns, so a function that returns null is enough.
    juce::JUCEApplicationBase::createInstance = &NoApplication;
}

ScopedApplication::~ScopedApplication()
{
    juce::JUCEApplicationBase::createInstance = previous;
}

// An existing settings object is changed directly, and the override reaches those set up later.
// When none exists yet, saved stays false, and that is what the destructor writes into one made
// meanwhile.
ScopedCablesFeature::ScopedCablesFeature()
{
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
    {
        saved = prefs->bCablesFeature;
        prefs->bCablesFeature = true;
    }

    SetFeatureFlagsOverride ([] (KxPrefs& prefs) { prefs.bCablesFeature = true; });
}

ScopedCablesFeature::~ScopedCablesFeature()
{
    SetFeatureFlagsOverride ({});

    if (auto* prefs = KxPrefs::GetInstanceIfExists())
        prefs->bCablesFeature = saved;
}

ScopedMPEFeature::ScopedMPEFeature (bool mpeMode)
{
    // Must be asked before GetInstance, which creates the object; afterwards it would no longer
    // show who made it.
    ownsPrefs = KxPrefs::GetInstanceIfExists() == nullptr;
    auto* prefs = KxPrefs::GetInstance();
    savedFeature = prefs->bMPEFeature;
    savedMode = prefs->bMPEMode;
    prefs->bMPEFeature = true;
    prefs->bMPEMode = mpeMode;
}

ScopedMPEFeature::~ScopedMPEFeature()
{
    if (auto* prefs = KxPrefs::GetInstanceIfExists())
    {
        prefs->bMPEFeature = savedFeature;
        prefs->bMPEMode = savedMode;
    }

    if (ownsPrefs)
        KxPrefs::DeleteInstance();
}

// Keeps the name's pointer, not a copy, so the text must outlive this object; a literal does. The
// old value is copied because setenv may overwrite what getenv returned. A null previous means the
// variable was unset, which differs from empty.
ScopedEnv::ScopedEnv (const char* nameIn, const juce::String& value) : name (nameIn)
{
    if (const char* old = std::getenv (name))
        previous = std::make_unique<std::string> (old);

    ::setenv (name, value.toRawUTF8(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (previous != nullptr)
        ::setenv (name, previous->c_str(), 1);
    else
        ::unsetenv (name);
}

ScopedAddressInEnv::ScopedAddressInEnv (const char* name, const void* object)
    : variable (std::make_unique<ScopedEnv> (name, juce::String::toHexString ((juce::pointer_sized_int) object)))
{
}

namespace
{
// Gives up silently at the bound: it neither fails the test nor tells its caller.
void RunLoopUntil (const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) pumpHangBoundMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
}

void PumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);

    // The timer thread calls due timers in the order they fell due: once a timer started now has
    // been called, so has every one due before it. A message posted after that comes back only
    // once those posted before it have been handled.
    struct Marker : juce::Timer
    {
        void timerCallback() override { stopTimer(); fired = true; }
        bool fired = false;
    } marker;

    marker.startTimer (1);
    RunLoopUntil ([&] { return marker.fired; });

    // Shared with the message rather than a local variable: if the wait gives up, the message may
    // still run after this function has returned.
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    RunLoopUntil ([&] { return *handled; });
}

void SendMouse (juce::Component& window, juce::Point<float> at, juce::ModifierKeys mods)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
    {
        ADD_FAILURE() << "the window has no peer";
        return;
    }

    // Kept across calls and windows, so a press is a change from no button to some button. In
    // ClickInWindow the three calls give other, press, other; a further event with the button
    // still down is a drag, not a new press.
    static bool held = false;
    const bool pressed = mods.isAnyMouseButtonDown() && ! held;
    held = mods.isAnyMouseButtonDown();
    const auto time = NextMouseEventTime (pressed ? MouseEventKind::press : MouseEventKind::other);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, mods.isAnyMouseButtonDown() ? 1.0f : 0.0f,
                            0.0f, time);
}

juce::int64 NextMouseEventTime (MouseEventKind kind)
{
    // The peer tells clicks and double clicks apart by these times alone.
    static juce::int64 last = 0, lastPress = 0;
    // Times may run ahead of the real clock. With a double-click timeout of 400 ms and a press at
    // 1000, the next press is stamped 1801 or later (1000 + 800 + 1), while a pressInQuickly after
    // a release at 1001 gets 1002.
    auto time = kind == MouseEventKind::pressInQuickly ? last + 1 : juce::jmax (last + 1, juce::Time::currentTimeMillis());

    if (kind == MouseEventKind::press)
        time = juce::jmax (time, lastPress + 2 * juce::MouseEvent::getDoubleClickTimeout() + 1);

    if (kind != MouseEventKind::other)
        lastPress = time;

    return last = time;
}

void ClickInWindow (juce::Component& window, juce::Point<float> at, juce::ModifierKeys button)
{
    SendMouse (window, at, {});
    SendMouse (window, at, button);
    SendMouse (window, at, {});
}

void PressInAnotherWindow()
{
    juce::Component window;
    window.setBounds (700, 500, 40, 40);
    // Gives the component the peer that SendMouse needs. The window goes again when this function
    // returns.
    window.addToDesktop (0);
    window.setVisible (true);
    ClickInWindow (window, { 10.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

bool PumpMessagesUntil (const std::function<bool()>& done, int limitMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;

    while (! done())
    {
        // done() is asked before the clock, so a state already reached counts even with a limit of
        // 0. It is called repeatedly and must allow for that.
        if (juce::Time::getMillisecondCounter() >= end)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

void FileSizeLimit::Set (long bytes)
{
    // Lifted first, or a second Set would save the lowered limit and the ignored signal as the
    // previous state.
    Lift();
    rlimit limit {};
    getrlimit (RLIMIT_FSIZE, &limit);
    // An unlimited value, all bits set, becomes -1 as a long and turns back into the same value in
    // Lift.
    previousCurrent = (long) limit.rlim_cur;
    // By default this signal ends the process; ignored, it lets the write fail with an error
    // instead. Limit and signal both apply to the whole process, other threads included.
    previousSignal = std::signal (SIGXFSZ, SIG_IGN);
    active = true;
    limit.rlim_cur = (rlim_t) bytes;
    set = setrlimit (RLIMIT_FSIZE, &limit) == 0;
}

void FileSizeLimit::Lift()
{
    if (! active)
        return;

    // The limit goes back before the signal handling, so that no write in between meets the low
    // limit with the signal's default action. active covers the signal, set the limit, as
    // setrlimit may have failed.
    if (set)
    {
        rlimit limit {};
        getrlimit (RLIMIT_FSIZE, &limit);
        limit.rlim_cur = (rlim_t) previousCurrent;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    std::signal (SIGXFSZ, previousSignal);
    active = set = false;
}

struct LogForwarder : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // Held while the target stores the line, so a capturing logger's destructor waits until no
        // thread is inside it. The order is this lock, then the logger's own, which never calls
        // back here.
        const juce::ScopedLock sl (lock);

        // A line that arrives just as the last capturing logger goes is dropped.
        if (target != nullptr)
            target->logMessage (message);
    }

    juce::CriticalSection lock;
    CapturingLogger* target = nullptr;
    juce::Logger* outside = nullptr;    // the logger before the first capturing one
};

static LogForwarder& GetLogForwarder()
{
    // Never deleted: a thread may be inside it at any time.
    static auto* forwarder = new LogForwarder();
    return *forwarder;
}

CapturingLogger::CapturingLogger()
{
    auto& forwarder = GetLogForwarder();
    const juce::ScopedLock sl (forwarder.lock);
    previous = forwarder.target;

    // Only the first capturing logger records the outside one. If the forwarder were recorded as
    // its own outside logger, it would stay installed after the last one goes.
    if (previous == nullptr && juce::Logger::getCurrentLogger() != &forwarder)
        forwarder.outside = juce::Logger::getCurrentLogger();

    forwarder.target = this;
    juce::Logger::setCurrentLogger (&forwarder);
}

// With A made before B, B's end makes A the target again and keeps the forwarder installed; A's
// end clears the target and restores the outside logger. Any other order would leave a pointer to
// a destroyed logger.
CapturingLogger::~CapturingLogger()
{
    auto& forwarder = GetLogForwarder();
    const juce::ScopedLock sl (forwarder.lock);
    forwarder.target = previous;
    juce::Logger::setCurrentLogger (previous != nullptr ? &forwarder : forwarder.outside);
}

void CapturingLogger::logMessage (const juce::String& message)
{
    // Both lists grow under one lock, so index i means the same line in each; GetLinesOfThisThread
    // relies on that.
    const juce::ScopedLock sl (lock);
    lines.add (message);
    threads.push_back (std::this_thread::get_id());
}

juce::StringArray CapturingLogger::GetLines() const
{
    const juce::ScopedLock sl (lock);
    return lines;
}

juce::StringArray CapturingLogger::GetLinesOfThisThread() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray own;

    for (size_t i = 0; i < threads.size(); ++i)
        if (threads[i] == std::this_thread::get_id())
            own.add (lines[(int) i]);

    return own;
}

bool CapturingLogger::Contains (const juce::String& text) const
{
    return Count (text) > 0;
}

// Counts lines, not occurrences: a line that holds the text twice adds 1. Contains goes through
// here and so needs no lock of its own.
int CapturingLogger::Count (const juce::String& text) const
{
    const juce::ScopedLock sl (lock);
    int n = 0;

    for (const auto& line : lines)
        if (line.contains (text))
            ++n;

    return n;
}
}
