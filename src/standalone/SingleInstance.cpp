#include "SingleInstance.h"

#include "core/SharedHelpers.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
/** Only a folder this user owns, that is no link and that nobody else may enter. */
bool IsPrivateFolder (const juce::File& folder)
{
    struct stat info {};

    return folder.getFullPathName().isNotEmpty()
        && ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

/** folder with its links and ".." resolved; the parts not made yet are kept as given, below the
    deepest part that exists. */
juce::File ResolvedFolder (const juce::File& folder)
{
    juce::String rest;

    for (auto part = folder; part.getFullPathName().isNotEmpty(); part = part.getParentDirectory())
    {
        if (const auto real = RealPath (part); real.isNotEmpty())
            return rest.isEmpty() ? juce::File (real) : juce::File (real).getChildFile (rest);

        rest = rest.isEmpty() ? part.getFileName() : part.getFileName() + "/" + rest;

        if (part == part.getParentDirectory())
            break;
    }

    return folder;
}

bool MakeAddress (const juce::File& file, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();

    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.c_str(), path.size());
    return true;
}

bool PeerIsThisUser (int fd)
{
    ucred credentials {};
    socklen_t size = sizeof (credentials);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

void SetTimeouts (int fd, int seconds)
{
    timeval limit { seconds, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));
}

bool WriteAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::send (fd, data, size, MSG_NOSIGNAL);

        if (written <= 0)
            return false;

        data += written;
        size -= (size_t) written;
    }

    return true;
}
}

//==============================================================================
class SingleInstance::Listener : public juce::Thread
{
public:
    Listener (int socketFd, std::function<void (const juce::String&)> callback)
        : juce::Thread ("Instance Listener"), fd (socketFd), onCommandLine (std::move (callback)) {}

    ~Listener() override
    {
        stopThread (5000);
        ::close (fd);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd waiting { fd, POLLIN, 0 };

            // Wakes up now and then to see whether the application is going.
            if (::poll (&waiting, 1, 200) <= 0)
                continue;

            const int peer = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);

            if (peer < 0)
                continue;

            Serve (peer);
            ::close (peer);
        }
    }

private:
    void Serve (int peer)
    {
        if (! PeerIsThisUser (peer))
        {
            juce::Logger::writeToLog ("Ignored a command line from a process of another user");
            return;
        }

        SetTimeouts (peer, 2);
        juce::MemoryBlock received;
        char buffer[4096];

        for (;;)
        {
            const auto got = ::recv (peer, buffer, sizeof (buffer), 0);

            if (got <= 0)
                break;

            received.append (buffer, (size_t) got);

            if (received.getSize() > (size_t) maxCommandLineBytes)
            {
                juce::Logger::writeToLog ("Ignored a command line of more than " + juce::String (maxCommandLineBytes) + " bytes");
                return;
            }
        }

        // Taken before the reply, so the later start ends only once the line is in hand.
        onCommandLine (TextFromOutsideBytes (static_cast<const char*> (received.getData()), received.getSize()));
        WriteAll (peer, "ok", 2);
    }

    const int fd;
    std::function<void (const juce::String&)> onCommandLine;
};

//==============================================================================
SingleInstance::SingleInstance (const juce::String& name, const juce::File& folder)
    : lockFile (folder.getChildFile (name + ".lock")), socketFile (folder.getChildFile (name + ".socket"))
{
}

SingleInstance::~SingleInstance()
{
    listener = nullptr;

    if (lockFd >= 0)
    {
        // Removed while still locked, so a start that comes now finds no stale socket to call.
        // Unlinked directly: juce::File takes a socket for a folder and cannot delete it.
        ::unlink (socketFile.getFullPathName().toRawUTF8());
        ::close (lockFd);
    }
}

juce::String SingleInstance::NameFor (const juce::String& stem, const juce::File& settingsFolder)
{
    // A name, not a secret: the runtime folder is private, and the peer checks stay. Links in the
    // way (HOME or XDG_CONFIG_HOME through a symbolic link) reach the same settings, so one name.
    const auto hash = ResolvedFolder (settingsFolder).getFullPathName().hashCode64();
    return stem + "-" + juce::String::toHexString (hash).paddedLeft ('0', 16);
}

juce::File SingleInstance::RuntimeFolder()
{
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && juce::File::isAbsolutePath (runtime))
        if (const juce::File folder (runtime); IsPrivateFolder (folder))
            return folder;

    const auto own = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("velmar-" + juce::String ((int) ::getuid()));
    ::mkdir (own.getFullPathName().toRawUTF8(), 0700);
    return IsPrivateFolder (own) ? own : juce::File();
}

SingleInstance::Start SingleInstance::Begin (const juce::String& commandLine,
                                             std::function<void (const juce::String&)> onCommandLine)
{
    lockFd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (lockFd < 0)
    {
        juce::Logger::writeToLog ("Cannot open the instance lock " + lockFile.getFullPathName() + ": " + juce::String (std::strerror (errno)));
        return Start::failed;
    }

    if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (lockFd);
        lockFd = -1;
        return SendToRunningInstance (commandLine) ? Start::handedOver : Start::failed;
    }

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;

    if (fd < 0 || ! MakeAddress (socketFile, address))
    {
        if (fd >= 0)
            ::close (fd);

        juce::Logger::writeToLog ("Cannot make the instance socket " + socketFile.getFullPathName());
        return Start::first;
    }

    // A socket left by an instance that crashed; the lock says no instance uses it.
    ::unlink (socketFile.getFullPathName().toRawUTF8());

    if (::bind (fd, (const sockaddr*) &address, sizeof (address)) != 0 || ::listen (fd, 4) != 0)
    {
        juce::Logger::writeToLog ("Cannot listen on " + socketFile.getFullPathName() + ": " + juce::String (std::strerror (errno)));
        ::close (fd);
        return Start::first;
    }

    ::chmod (socketFile.getFullPathName().toRawUTF8(), 0600);
    listener = std::make_unique<Listener> (fd, std::move (onCommandLine));
    listener->startThread();
    return Start::first;
}

bool SingleInstance::SendToRunningInstance (const juce::String& commandLine)
{
    sockaddr_un address;

    if (! MakeAddress (socketFile, address))
        return false;

    // The running instance may still be starting: it takes the lock before it listens.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        if (::connect (fd, (const sockaddr*) &address, sizeof (address)) == 0)
        {
            bool delivered = false;

            if (PeerIsThisUser (fd))
            {
                SetTimeouts (fd, 10);
                const auto text = commandLine.toStdString();
                char reply[2] {};
                delivered = WriteAll (fd, text.data(), text.size()) && ::shutdown (fd, SHUT_WR) == 0
                         && ::recv (fd, reply, sizeof (reply), MSG_WAITALL) == 2;
            }

            ::close (fd);
            return delivered;
        }

        ::close (fd);
        juce::Thread::sleep (100);
    }

    return false;
}
