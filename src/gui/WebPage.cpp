/*
 * Checks a web address and hands it to the desktop's opener in a child process. OpenWebPage stops
 * at what IsOpenableWebAddress rejects, then calls the launcher set by SetWebPageLauncher or, when
 * that is empty, StartProcess.
 */
#include "WebPage.h"

#include <mutex>

namespace
{
    // The desktop's opener takes the address as its own argument: no shell sees it.
    const char* const desktopOpener = "xdg-open";

    bool StartProcess (const juce::StringArray& arguments)
    {
        static std::mutex lock;
        static std::vector<std::unique_ptr<juce::ChildProcess>> running;

        const std::lock_guard<std::mutex> guard (lock);

        // isRunning reaps the ones that have finished, so no zombie outlives the next call.
        running.erase (std::remove_if (running.begin(), running.end(),
                                       [] (auto& p) { return ! p->isRunning(); }),
                       running.end());

        auto process = std::make_unique<juce::ChildProcess>();

        // Flags 0 capture neither output stream, so nothing here has to read it.
        if (! process->start (arguments, 0))
            return false;

        running.push_back (std::move (process));
        return true;
    }

    std::mutex launcherLock;
    WebPageLauncher launcher;
}

bool IsOpenableWebAddress (const juce::String& address)
{
    const bool http = address.startsWithIgnoreCase ("http://");
    const bool https = address.startsWithIgnoreCase ("https://");

    if (! http && ! https)
        return false;

    const auto rest = address.substring (http ? 7 : 8);

    if (rest.isEmpty() || rest.startsWithChar ('/'))
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 0x21 || c == 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\'
            || juce::CharacterFunctions::isWhitespace (c))
            return false;
    }

    return true;
}

bool OpenWebPage (const juce::String& address)
{
    if (! IsOpenableWebAddress (address))
    {
        // Line breaks and tabs become spaces, so the refused address stays on one log line.
        juce::Logger::writeToLog ("Web page refused: '" + address.replaceCharacters ("\r\n\t", "   ").substring (0, 200) + "'");
        return false;
    }

    // Copied under the lock but called outside it, so a launcher may call SetWebPageLauncher
    // without deadlock.
    WebPageLauncher start;
    {
        const std::lock_guard<std::mutex> guard (launcherLock);
        start = launcher;
    }

    const auto arguments = juce::StringArray { desktopOpener, address };
    const bool started = start ? start (arguments) : StartProcess (arguments);

    if (! started)
        juce::Logger::writeToLog ("Could not start the browser for " + address);

    return started;
}

// Returns the previous launcher so the caller can put it back; an empty one restores StartProcess.
WebPageLauncher SetWebPageLauncher (WebPageLauncher replacement)
{
    const std::lock_guard<std::mutex> guard (launcherLock);
    std::swap (launcher, replacement);
    return replacement;
}
