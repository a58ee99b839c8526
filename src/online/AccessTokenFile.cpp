#include "AccessTokenFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool IsUsableToken (const juce::String& token)
{
    for (auto p = token.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p >= 0x7f)
            return false;

    return true;
}
}

juce::File AccessTokenFile::GetFileFor (const juce::File& settingsFile)
{
    if (settingsFile == juce::File())
        return {};

    return settingsFile.getSiblingFile (settingsFile.getFileNameWithoutExtension() + ".token");
}

juce::String AccessTokenFile::Read (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    // Others who can read it hold the account; others who can write it choose the account and
    // what goes into our request header.
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0
        || (info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
    {
        juce::Logger::writeToLog ("The access token file " + file.getFullPathName()
                                  + " can be read or written by others and is not used (it must be readable by its owner only: chmod 600)");
        return {};
    }

    if (file.getSize() > maxBytes)
    {
        juce::Logger::writeToLog ("The access token file " + file.getFullPathName() + " is too large and is not used");
        return {};
    }

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    const auto token = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()).trim();

    if (! IsUsableToken (token))
    {
        juce::Logger::writeToLog ("The access token file " + file.getFullPathName() + " holds characters a token cannot have and is not used");
        return {};
    }

    return token;
}

bool AccessTokenFile::Write (const juce::File& file, const juce::String& token)
{
    if (file == juce::File())
        return false;

    if (token.isEmpty())
        return ! file.exists() || file.deleteFile();

    if (! IsUsableToken (token) || ! file.getParentDirectory().createDirectory())
        return false;

    // Created owner-only from the start, so the token is never readable by others, not even
    // for a moment; renamed over the old file so a crash leaves the old token or the new one.
    auto pattern = file.getSiblingFile ("." + file.getFileName() + ".XXXXXX").getFullPathName().toStdString();
    const int fd = mkstemp (pattern.data());

    if (fd < 0)
        return false;

    fchmod (fd, S_IRUSR | S_IWUSR);
    const auto text = token.toStdString();
    size_t written = 0;

    while (written < text.size())
    {
        const auto n = ::write (fd, text.data() + written, text.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        written += (size_t) n;
    }

    const bool ok = written == text.size() && fsync (fd) == 0;

    if (::close (fd) != 0 || ! ok || std::rename (pattern.c_str(), file.getFullPathName().toRawUTF8()) != 0)
    {
        unlink (pattern.c_str());
        return false;
    }

    return true;
}
