#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/*  Everything that stands in for an operating-system call the rest of the code
    would otherwise make directly lives here, so a port only has to replace this
    one module. Free functions in a namespace: there is no state to own apart
    from the test override of the data folders.
*/
namespace Platform
{
    /** The user's per-application data folder: $XDG_CONFIG_HOME when it is set to
        an absolute path, else JUCE's userApplicationDataDirectory (~/.config).
        Returns an empty File when the system gives no such folder. */
    juce::File getUserDataFolder();

    /** The folder shared by every user of the machine (JUCE's
        commonDocumentsDirectory). Returns an empty File when there is none. */
    juce::File getSharedDataFolder();

    /** Test hook, process-wide: while set, the user data folder is
        folder/"UserData" and the shared data folder is folder/"SharedData"
        (both are created). Tests set it so nothing touches the real home
        folder, and clear it when they are done. Not for production code. */
    void setDataFolderOverrideForTests (const juce::File& folder);
    void clearDataFolderOverrideForTests();

    /** The binary that contains this code: the plug-in's .so inside a host,
        the executable itself when linked statically into one. */
    juce::File getModuleFile();

    /** The executable of the running process (the host for a plug-in). */
    juce::File getProcessExecutable();

    /** A folder in the system's temporary folder that only this user can reach: created with
        owner-only rights when missing, and refused (empty File) when it exists but is a link,
        belongs to someone else or is open to others, so nothing written there can be redirected. */
    juce::File getPrivateTempFolder (const juce::String& name);

    /** Opens the folder that holds the file (or the folder itself) in the desktop's file
        browser through "xdg-open" found on the PATH, started with the path as its one argument.
        False when there is no such folder or the program cannot be started. */
    bool revealInFileBrowser (const juce::File& file);

    /** Name of a key on a US PC keyboard, from the same key-data word a key
        message carries: bits 16-23 the set-1 scan code, bit 24 the extended
        (0xE0-prefixed) flag, bit 25 "do not tell left from right". Empty for a
        code the table does not know. */
    juce::String getKeyNameText (juce::uint32 keyData);

    /** The key codes the typing keyboard binds to keys named by their set-1 scan code (the keys
        keep their places whatever the layout): each key's unshifted character on the layout in
        use, read through the X keyboard extension when an X display can be reached, else from
        the US table of getKeyNameText. A letter gives its upper-case letter, as the key's name
        does; a character that is not printable ASCII, and an unknown code, give 0 (unbound).
        Message thread. */
    juce::Array<int> getLayoutKeyCodes (const juce::Array<int>& scanCodes);

    /** The key code of getLayoutKeyCodes from the US table alone, whatever the display. */
    int getUSLayoutKeyCode (int scanCode);
}

/** A shared library opened by path; closes it when destroyed. */
class PlatformLibrary
{
public:
    PlatformLibrary() = default;
    ~PlatformLibrary() = default;

    /** Closes any open library first. An empty path is refused: it would
        give the main program's own symbols, never what a caller means. */
    bool open (const juce::String& path);
    void close();
    bool isOpen() const noexcept;

    /** Null when no library is open or the symbol is missing. */
    void* getFunction (const juce::String& name);

    /** The system's text for the last failed open or lookup, for the log. */
    juce::String getLastError() const;

private:
    juce::DynamicLibrary library;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (PlatformLibrary)
};

/** A wake-up of the message loop's own, beside JUCE's message queue. Signalled from any thread,
    it calls its handler on the message thread at a later turn of the loop, once per turn while it
    stays signalled; the handler takes the signal back (acknowledge) before it does the work.
    JUCE's queue on Linux runs every message it holds before the loop turns again, so a thread
    posting there as fast as the message thread works keeps the loop from turning; a wake of its
    own lets it turn (timers, repaints, the window system's events) between one call and the next.
    Where the loop serves one message per turn anyway, a message stands in for it. */
class PlatformLoopWake
{
public:
    /** Message thread. Not open when there is no message loop to join. */
    explicit PlatformLoopWake (std::function<void()> handler);
    /** Message thread. A handler already under way finishes; none starts afterwards. */
    ~PlatformLoopWake();

    bool isOpen() const noexcept;
    /** Any thread; call again only after the handler acknowledged the last signal. */
    void signal() noexcept;
    /** In the handler. */
    void acknowledge() noexcept;

private:
    struct State;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (PlatformLoopWake)
};
