#include "Platform.h"
#include "PlatformXkb.h"
#include <cerrno>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
    std::mutex& overrideLock()
    {
        static std::mutex m;
        return m;
    }

    juce::File& overrideFolder()
    {
        static juce::File folder;
        return folder;
    }

    juce::File getOverrideFolder()
    {
        const std::lock_guard<std::mutex> lock (overrideLock());
        return overrideFolder();
    }

    struct KeyName
    {
        juce::uint32 scanCode;
        const char* name;
    };

    // US layout, set-1 scan codes without the 0xE0 prefix.
    constexpr KeyName plainKeys[] =
    {
        { 0x01, "Esc" },
        { 0x02, "1" }, { 0x03, "2" }, { 0x04, "3" }, { 0x05, "4" }, { 0x06, "5" },
        { 0x07, "6" }, { 0x08, "7" }, { 0x09, "8" }, { 0x0A, "9" }, { 0x0B, "0" },
        { 0x0C, "-" }, { 0x0D, "=" },
        { 0x0E, "Backspace" },
        { 0x0F, "Tab" },
        { 0x10, "Q" }, { 0x11, "W" }, { 0x12, "E" }, { 0x13, "R" }, { 0x14, "T" },
        { 0x15, "Y" }, { 0x16, "U" }, { 0x17, "I" }, { 0x18, "O" }, { 0x19, "P" },
        { 0x1A, "[" }, { 0x1B, "]" },
        { 0x1C, "Enter" },
        { 0x1D, "Ctrl" },
        { 0x1E, "A" }, { 0x1F, "S" }, { 0x20, "D" }, { 0x21, "F" }, { 0x22, "G" },
        { 0x23, "H" }, { 0x24, "J" }, { 0x25, "K" }, { 0x26, "L" },
        { 0x27, ";" }, { 0x28, "'" }, { 0x29, "`" },
        { 0x2A, "Shift" },
        { 0x2B, "\\" },
        { 0x2C, "Z" }, { 0x2D, "X" }, { 0x2E, "C" }, { 0x2F, "V" }, { 0x30, "B" },
        { 0x31, "N" }, { 0x32, "M" },
        { 0x33, "," }, { 0x34, "." }, { 0x35, "/" },
        { 0x36, "Right Shift" },
        { 0x37, "Num *" },
        { 0x38, "Alt" },
        { 0x39, "Space" },
        { 0x3A, "Caps Lock" },
        { 0x3B, "F1" }, { 0x3C, "F2" }, { 0x3D, "F3" }, { 0x3E, "F4" }, { 0x3F, "F5" },
        { 0x40, "F6" }, { 0x41, "F7" }, { 0x42, "F8" }, { 0x43, "F9" }, { 0x44, "F10" },
        { 0x45, "Pause" },
        { 0x46, "Scroll Lock" },
        { 0x47, "Num 7" }, { 0x48, "Num 8" }, { 0x49, "Num 9" }, { 0x4A, "Num -" },
        { 0x4B, "Num 4" }, { 0x4C, "Num 5" }, { 0x4D, "Num 6" }, { 0x4E, "Num +" },
        { 0x4F, "Num 1" }, { 0x50, "Num 2" }, { 0x51, "Num 3" }, { 0x52, "Num 0" },
        { 0x53, "Num Del" },
        { 0x54, "Sys Req" },
        { 0x56, "\\" },
        { 0x57, "F11" }, { 0x58, "F12" },
    };

    // Codes that come after an 0xE0 prefix.
    constexpr KeyName extendedKeys[] =
    {
        { 0x1C, "Num Enter" },
        { 0x1D, "Right Ctrl" },
        { 0x35, "Num /" },
        { 0x37, "Prnt Scrn" },
        { 0x38, "Right Alt" },
        { 0x45, "Num Lock" },
        { 0x46, "Break" },
        { 0x47, "Home" }, { 0x48, "Up" }, { 0x49, "Page Up" },
        { 0x4B, "Left" }, { 0x4D, "Right" },
        { 0x4F, "End" }, { 0x50, "Down" }, { 0x51, "Page Down" },
        { 0x52, "Insert" }, { 0x53, "Delete" },
        { 0x5B, "Left Windows" }, { 0x5C, "Right Windows" }, { 0x5D, "Application" },
    };

    template <size_t N>
    const char* findKeyName (const KeyName (&table)[N], juce::uint32 scanCode)
    {
        for (const auto& k : table)
            if (k.scanCode == scanCode)
                return k.name;

        return nullptr;
    }
}

namespace Platform
{
    juce::File getUserDataFolder()
    {
        const auto redirected = getOverrideFolder();

        if (redirected != juce::File())
            return redirected.getChildFile ("UserData");

        // JUCE 7.0.5 only looks for XDG_CONFIG_HOME in user-dirs.dirs, not in
        // the environment, where the XDG rules put it.
        if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
        {
            const juce::String path { juce::CharPointer_UTF8 (xdg) };

            if (juce::File::isAbsolutePath (path))
                return juce::File (path);
        }

        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }

    juce::File getSharedDataFolder()
    {
        const auto redirected = getOverrideFolder();

        if (redirected != juce::File())
            return redirected.getChildFile ("SharedData");

        return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
    }

    void setDataFolderOverrideForTests (const juce::File& folder)
    {
        folder.getChildFile ("UserData").createDirectory();
        folder.getChildFile ("SharedData").createDirectory();

        const std::lock_guard<std::mutex> lock (overrideLock());
        overrideFolder() = folder;
    }

    void clearDataFolderOverrideForTests()
    {
        const std::lock_guard<std::mutex> lock (overrideLock());
        overrideFolder() = juce::File();
    }

    juce::File getModuleFile()
    {
        // Asked with dladdr on this very function, which is linked into every deliverable:
        // JUCE's own answer would name the shared JUCE library. Inside a plug-in this is the
        // plug-in's .so, not the host.
        Dl_info info {};
        link_map* object = nullptr;

        if (dladdr1 (reinterpret_cast<const void*> (&getModuleFile), &info, reinterpret_cast<void**> (&object),
                     RTLD_DL_LINKMAP) == 0 || object == nullptr)
            return {};

        // The main program has no name of its own in the loader's list.
        if (object->l_name == nullptr || object->l_name[0] == 0)
            return getProcessExecutable();

        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (object->l_name)));
        return file.isSymbolicLink() ? file.getLinkedTarget() : file;
    }

    juce::File getProcessExecutable()
    {
        const juce::File self ("/proc/self/exe");
        return self.isSymbolicLink() ? self.getLinkedTarget() : juce::File();
    }

    bool revealInFileBrowser (const juce::File& file)
    {
        const auto folder = file.isDirectory() ? file : file.getParentDirectory();

        if (! folder.isDirectory())
            return false;

        // An argument list, never a shell command line (JUCE's own reveal goes through "sh -c"
        // with only blanks escaped): no character of a folder name means anything.
        auto process = std::make_shared<juce::ChildProcess>();

        if (! process->start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
            return false;

        // Waited for elsewhere, so it leaves no zombie behind.
        juce::Thread::launch ([process] { process->waitForProcessToFinish (-1); });
        return true;
    }

    juce::String getKeyNameText (juce::uint32 keyData)
    {
        auto scanCode = (keyData >> 16) & 0xFFu;
        auto extended = ((keyData >> 24) & 1u) != 0;

        if (((keyData >> 25) & 1u) != 0)
        {
            if (scanCode == 0x36 && ! extended)
                scanCode = 0x2A;
            else if (scanCode == 0x1D || scanCode == 0x38)
                extended = false;
        }

        const auto* name = extended ? findKeyName (extendedKeys, scanCode)
                                    : findKeyName (plainKeys, scanCode);
        return name != nullptr ? juce::String (name) : juce::String();
    }

    int getUSLayoutKeyCode (int scanCode)
    {
        if (scanCode <= 0 || scanCode > 0xFF)
            return 0;

        const auto* name = findKeyName (plainKeys, (juce::uint32) scanCode);

        // Only one-character names are characters; "Tab", "Enter" and the like are not.
        if (name == nullptr || name[0] == 0 || name[1] != 0)
            return 0;

        const auto c = (unsigned char) name[0];
        return (c > 0x20 && c < 0x7F) ? (int) c : 0;
    }

    juce::Array<int> getLayoutKeyCodes (const juce::Array<int>& scanCodes)
    {
        juce::Array<int> codes;
        std::vector<unsigned long> keysyms ((size_t) scanCodes.size(), 0);

        if (! scanCodes.isEmpty() && PlatformXkb::ReadLayoutKeysyms (scanCodes.begin(), keysyms.data(), scanCodes.size()))
        {
            // Keysyms of printable ASCII are the characters themselves; anything else (dead keys,
            // letters beyond ASCII, other scripts) has no key code that matches a key press.
            for (const auto sym : keysyms)
            {
                int code = (sym > 0x20 && sym < 0x7F) ? (int) sym : 0;

                if (code >= 'a' && code <= 'z')
                    code += 'A' - 'a';

                codes.add (code);
            }

            return codes;
        }

        for (const auto scanCode : scanCodes)
            codes.add (getUSLayoutKeyCode (scanCode));

        return codes;
    }
}

//==============================================================================
bool PlatformLibrary::open (const juce::String& path)
{
    close();
    lastError.clear();

    if (path.isEmpty())
    {
        lastError = "no library path given";
        return false;
    }

    dlerror();

    if (library.open (path))
        return true;

    const char* err = dlerror();
    lastError = err != nullptr ? juce::String (juce::CharPointer_UTF8 (err))
                               : juce::String ("cannot open " + path);
    return false;
}

void PlatformLibrary::close()
{
    library.close();
}

bool PlatformLibrary::isOpen() const noexcept
{
    return library.getNativeHandle() != nullptr;
}

void* PlatformLibrary::getFunction (const juce::String& name)
{
    if (! isOpen())
    {
        lastError = "no library open";
        return nullptr;
    }

    dlerror();

    if (auto* fn = library.getFunction (name))
        return fn;

    const char* err = dlerror();
    lastError = err != nullptr ? juce::String (juce::CharPointer_UTF8 (err))
                               : juce::String (name + " not found");
    return nullptr;
}

juce::String PlatformLibrary::getLastError() const
{
    return lastError;
}

juce::File Platform::getPrivateTempFolder (const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (name + "-" + juce::String ((int) ::geteuid()));
    const auto path = folder.getFullPathName().toRawUTF8();

    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return {};

    struct stat info {};

    if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) != 0)
        return {};

    return folder;
}

//==============================================================================
#if JUCE_LINUX || JUCE_BSD
// A pipe the run loop polls: JUCE calls the handler once per turn while a byte waits in it. The
// run loop's callback keeps the state, so the pipe is never closed (and its number reused) under
// a call still under way. The run loop's lock is held while the message thread sleeps in poll:
// another thread (a host's, making or ending an instance) hands the registration over to the
// message thread instead of waiting for that sleep to end. A byte written before the
// registration is served once it is made.
struct PlatformLoopWake::State
{
    int readEnd = -1, writeEnd = -1;
    std::function<void()> handler;
    std::atomic<bool> closed { false };
    bool registered = false;   // message thread

    ~State()
    {
        if (readEnd >= 0)
            ::close (readEnd);

        if (writeEnd >= 0)
            ::close (writeEnd);
    }

    static void Register (const std::shared_ptr<State>& state)
    {
        if (state->closed || std::exchange (state->registered, true))
            return;

        juce::LinuxEventLoop::registerFdCallback (state->readEnd, [keep = state] (int)
        {
            if (! keep->closed)
                keep->handler();
        });
    }

    static void Unregister (const std::shared_ptr<State>& state)
    {
        if (std::exchange (state->registered, false))
            juce::LinuxEventLoop::unregisterFdCallback (state->readEnd);
    }

    /** On the message thread: at once there, else carried there. */
    static void OnMessageThread (const std::shared_ptr<State>& state, void (*action) (const std::shared_ptr<State>&))
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            action (state);
        else
            juce::MessageManager::callAsync ([state, action] { action (state); });
    }
};

PlatformLoopWake::PlatformLoopWake (std::function<void()> handler) : state (std::make_shared<State>())
{
    // Without a message manager there is no run loop to join.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    int ends[2] = { -1, -1 };

    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    state->readEnd = ends[0];
    state->writeEnd = ends[1];
    state->handler = std::move (handler);
    State::OnMessageThread (state, State::Register);
}

PlatformLoopWake::~PlatformLoopWake()
{
    if (! isOpen())
        return;

    state->closed = true;
    State::OnMessageThread (state, State::Unregister);
}

bool PlatformLoopWake::isOpen() const noexcept
{
    return state->readEnd >= 0;
}

void PlatformLoopWake::signal() noexcept
{
    const char byte = 1;

    if (isOpen())
    {
        [[maybe_unused]] const auto written = ::write (state->writeEnd, &byte, 1);
    }
}

void PlatformLoopWake::acknowledge() noexcept
{
    char bytes[16];

    if (isOpen())
        while (::read (state->readEnd, bytes, sizeof (bytes)) > 0) {}
}
#else
// The loop serves one message per turn: a message per signal is the wake.
struct PlatformLoopWake::State
{
    std::function<void()> handler;
    std::atomic<bool> open { true };
};

PlatformLoopWake::PlatformLoopWake (std::function<void()> handler) : state (std::make_shared<State>())
{
    state->handler = std::move (handler);
}

PlatformLoopWake::~PlatformLoopWake()
{
    state->open = false;
}

bool PlatformLoopWake::isOpen() const noexcept
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

void PlatformLoopWake::signal() noexcept
{
    juce::MessageManager::callAsync ([keep = state]
    {
        if (keep->open)
            keep->handler();
    });
}

void PlatformLoopWake::acknowledge() noexcept {}
#endif
