#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

/** Keeps the application to one running instance per settings folder: a lock file and a
    listening local socket in the user's private runtime folder, named after the settings folder
    (NameFor). A later start that would use the same settings finds the lock taken, hands its
    command line to the running instance over the socket and ends; a start with other settings (a
    second profile, another HOME) runs as an instance of its own. */
class SingleInstance
{
public:
    /** name: the file names' stem; folder: where the lock and socket live (RuntimeFolder()). */
    SingleInstance (const juce::String& name, const juce::File& folder);
    ~SingleInstance();

    enum class Start { first, handedOver, failed };

    /** Takes the lock and listens, or hands the command line to the instance that holds the
        lock. onCommandLine runs on the listening thread for each command line a later start sends. */
    Start Begin (const juce::String& commandLine, std::function<void (const juce::String&)> onCommandLine);

    /** The lock's and socket's file stem for starts that use the settings in settingsFolder: the
        stem, '-' and a short hash of the folder's real path, so every spelling that reaches one
        folder (symbolic links, "..") gives one name. */
    static juce::String NameFor (const juce::String& stem, const juce::File& settingsFolder);

    /** $XDG_RUNTIME_DIR when it is a folder that only this user may enter, else a folder of this
        user's own under the temporary folder (created 0700). Invalid when neither is safe. */
    static juce::File RuntimeFolder();

    /** Command lines longer than this are cut off; more is nothing any start could mean. */
    static constexpr int maxCommandLineBytes = 64 * 1024;

private:
    bool Listen();
    bool SendToRunningInstance (const juce::String& commandLine);

    class Listener;
    const juce::File lockFile, socketFile;
    int lockFd = -1;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};
